// Helpers shared by the writers of this folder only: numbers at full
// precision, text escapes, and files that appear whole or not at all.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/results.h"
#include "publish/publish.h"

namespace orv::publish_detail {

// The index of the run the uncertainty budget is of (the last complete one),
// or runs.size() when there is no budget to show.
std::size_t budget_run(const Results& results);

// The file stems of the figures of run index `r`, by which the page finds
// them: a source's figure at one kB slot, at every kB together, and of its slope, the solution's,
// and the Monte Carlo one.
std::string slot_figure_name(std::size_t r, std::int32_t source, std::int32_t slot);
std::string every_kb_figure_name(std::size_t r, std::int32_t source);
std::string slope_figure_name(std::size_t r, std::int32_t source);
std::string solution_figure_name(std::size_t r);
std::string monte_carlo_figure_name(std::size_t r);
// The file stem of the figure of theoretical table index `t`.
// A new kind of figure is named here and known to is_figure_file
// (publish.h), which the figures folder is emptied and checked by.
std::string theoretical_figure_name(std::size_t t);

// The shortest decimal that reads back as `v`; "" when v is not finite.
std::string shortest(double v);
// The shortest decimal that reads back as the single value `v` (18.734, not
// 18.733999252319336); "" when v is not finite.
std::string shortest(float v);
// The double nearest to the shortest decimal of the single value `v`, so a
// mass of 18.734f is written 18.734, not 18.733999252319336.
double widen(float v);
// Fixed-point with `decimals` digits for the page ("-" when not finite).
std::string fixed(double v, int decimals);
// `digits` significant digits, for values of any size (an activity, a kB);
// "-" when not finite.
std::string significant(double v, int digits);

using orv::html_escape;  // publish.h

// The page's parts of the certified result (certify_html.cpp): a style
// block with the run's identification for the printed page's margin, the
// header of where the run came from, the result box, the measurement
// equation with the corrections and the model's alternatives, and the
// conclusions' lines on the sources' consistency. Empty where there is
// nothing to show.
std::string certified_style(const Results& r);
std::string certified_header(const Results& r);
std::string certified_result(const Results& r);
std::string certified_details(const Results& r);
std::string certified_conclusions(const Results& r);

// Writes `content` to `path` through a temporary file beside it and a
// rename, so a reader never sees half a file; its folder is made when
// missing. Raises PublishError.
void write_file(const std::string& path, const std::string& content);
// Makes folder `dir` and its parents when missing. Raises PublishError.
void make_folder(const std::string& dir);

// A drawing gnuplot finished: an SVG that parses, its elements closed, ending
// with </svg> and running nothing (no script, no event attribute); a PNG
// with its signature and its closing IEND chunk.
bool whole_svg(std::string_view svg);
bool whole_png(std::string_view png);

}  // namespace orv::publish_detail
