// Results published beside the report: the results file (JSON), the CSV
// tables, the figures (gnuplot) and the HTML page. Each is a layout of one
// `Results`; none of them changes the report or the screen.
//
// Numbers are written at full precision: a double as the shortest decimal that
// reads back as the same double, a single-precision quantity (a mass, a
// counting time, a photoelectron number) as the shortest decimal that reads
// back as the same single value. A value that is not a number is `null` in
// JSON, an empty field in CSV and "NaN" in the figures' data files.
//
// A writer raises PublishError, naming the path, when a file cannot be
// written; what it wrote before stays on disk.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/results.h"

namespace orv {

struct PublishError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The version the outputs name as the program's.
std::string program_version();

// ---- results file ----------------------------------------------------------

// The results as JSON text (indented, ending in a new line). The keys are
// documented in docs/results.md and checked by docs/results.schema.json.
std::string results_json(const Results& results);
void write_results_json(const Results& results, const std::string& path);

// ---- CSV tables ------------------------------------------------------------

// The three tables as RFC 4180 text (CR LF line ends, a header row, "."
// decimals): one row per run, source, slot and point; one per run, source and
// slot; one per run and source; one per theoretical table and row.
std::string points_csv(const Results& results);
std::string slots_csv(const Results& results);
std::string sources_csv(const Results& results);
std::string theoretical_csv(const Results& results);
// Writes points.csv, slots.csv, sources.csv and theoretical.csv into `dir`,
// made when missing. A table with nothing to list holds its header row only.
void write_csv(const Results& results, const std::string& dir);

// ---- figures ---------------------------------------------------------------

// One figure as data, before any rendering.
struct Series {
  enum class Kind {
    error_points,  // x, y, dy: points with vertical error bars
    points,        // x, y
    line,          // x, y joined in order
    band,          // x, y (lower), dy (upper): filled between
    bars,          // x (bin centre), y (count): a histogram of adjacent bins
  };
  Kind kind = Kind::points;
  std::string title;  // the key entry; empty: none
  int colour = 1;     // 1..8, the same colour for the same kB everywhere
  bool dashed = false;
  std::vector<double> x, y, dy;
};

struct Marker {  // a vertical (or horizontal) line across the plot
  double at = 0;
  std::string label;
  bool vertical = true;
};

struct Figure {
  std::string name;  // file stem, e.g. "run1-source2-slot6"
  std::string title, xlabel, ylabel;
  std::vector<Series> series;
  std::vector<Marker> markers;
  bool integer_x = false;  // x is a count (source numbers): one tick per unit
  bool unit_square = false;  // x and y both from 0 to 1 (ratios and efficiencies)
  bool zero_y = false;       // y from 0 (counts)
};

// Every figure of the results, in the order of the report: per run and
// source the activity against TDCR at each slot and the relative slope
// against kB; per run the solution, and after the solution of the run the
// budget is of, the Monte Carlo distribution of its activity with the GUM and
// Monte Carlo coverage intervals; for a theoretical table effD and effT
// against TDCR. A figure with no finite value to draw is left out.
std::vector<Figure> figures_of(const Results& results);

// The gnuplot script of a figure (drawing SVG and PNG at 800 x 500 from
// `name`.dat in its own folder) and its data file.
std::string gnuplot_script(const Figure& figure);
std::string gnuplot_data(const Figure& figure);

// The gnuplot on PATH (an absolute path), or "" when there is none.
std::string find_gnuplot();

struct FiguresWritten {
  std::vector<std::string> svg_files;  // rendered, in figure order
  std::vector<std::string> problems;   // one line per figure gnuplot could not draw
  bool gnuplot_found = false;
};

// Writes every figure's .gp and .dat into `dir` (made when missing) and, when
// `gnuplot` is not empty, runs it on each script with that folder as its
// working directory (a fixed argument list, no shell; at most four at once).
FiguresWritten write_figures(const Results& results, const std::string& dir,
                             const std::string& gnuplot);
// The same for figures already built by figures_of.
FiguresWritten write_figures(const std::vector<Figure>& figures, const std::string& dir,
                             const std::string& gnuplot);

// ---- HTML page -------------------------------------------------------------

// One figure drawn as SVG, to be inlined in the page.
struct InlineFigure {
  std::string name;
  std::string svg;  // the <svg> element and its content
};

// The page: one self-contained HTML document (inline CSS and SVG, nothing
// fetched) with the inputs and their hashes, the settings, per source the
// slot tables and figures, the solution, its uncertainty budget when one was
// computed, the conclusions, and the warnings;
// it prints on A4. `figures` are matched to their place by name; `note`,
// when not empty, is shown where figures are missing (why there are none).
std::string html_page(const Results& results, const std::vector<InlineFigure>& figures,
                      const std::string& note = "");
void write_html(const Results& results, const std::string& path,
                const std::vector<InlineFigure>& figures, const std::string& note = "");
// The page's style sheet, for other pages of the program to look the same.
std::string page_style();

// gnuplot's SVG file `svg_file` ready to inline in a page: without its XML
// declaration, its ids prefixed with `tag` so that figures on one page do not
// share them; "" when the file holds no SVG.
std::string inline_svg(const std::string& svg_file, const std::string& tag);

// Writes `content` to `path`, whole or not at all (see the results file).
// Raises PublishError.
void write_output(const std::string& path, const std::string& content);

// ---- all together ------------------------------------------------------------

// The outputs asked for; an empty path: not written.
struct Outputs {
  std::string results;  // results file (JSON)
  std::string csv;      // folder of the CSV tables
  std::string figures;  // folder of the figures
  std::string html;     // HTML page
  // Files the run read or wrote, each with what it is ("the report", "the
  // data table", ...): an output that would replace one of them is refused.
  std::vector<std::pair<std::string, std::string>> keep;
};

// Writes what `options` ask for. Figures for the page are rendered into the figures folder when
// one is asked for, otherwise into a temporary folder removed afterwards.
// Every problem is one line on `notices`, naming the file; a missing gnuplot
// is one line that says how to install it and is no failure. Returns false
// when a requested file could not be written or would replace a kept one.
bool publish(const Results& results, const Outputs& options, std::ostream& notices);

}  // namespace orv
