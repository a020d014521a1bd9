// Several measurements of one solution, compared and combined: each one's
// certified value as its results file states it, taken to one common
// reference date, the weighted and the unweighted mean, whether the values
// agree with their uncertainties, and how far each lies from the weighted
// mean. Then the layouts of the comparison: the screen table, a results file,
// CSV, a figure and a page.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/corrections.h"
#include "publish/publish.h"

namespace orv {

// A moment in UTC, in whole seconds since 1970-01-01T00:00:00Z.
using UtcSeconds = std::int64_t;

// "2026-03-01T12:00:00Z" or with an offset ("…+02:00", "…-0500"), seconds
// optional ("2026-03-01T12:00Z"), or a date alone ("2026-03-01", taken as
// 00:00 UTC), read as a measurement file's times are (a fraction of a second
// is dropped). Nothing when the text is not one of these or not a real date.
// utc_text (core/corrections.h) writes a moment back.
std::optional<UtcSeconds> parse_utc(const std::string& text);

// One measurement as its results file states it.
struct Measured {
  std::string path;              // the results file, as named
  std::string nuclide;           // as the data table names it
  std::string solution;          // the [solution] name; "" when the file has none
  double value = 0;              // kBq/g, at `reference` when there is one
  double u = 0;                  // its standard uncertainty, kBq/g
  double k = 0, p = 0;           // the coverage factor and probability it was stated with
  std::string method;            // "GUM" or "Monte Carlo"
  std::string estimate;          // "converged" or "classic"
  bool valid = true;             // the file's own verdict on its result
  std::optional<UtcSeconds> reference;  // none: the file has no decay data
  double half_life_s = 0, half_life_uncertainty_s = 0;  // 0: none given
  std::string page;              // the measurement's own page beside its file; "" when none
};

// Reads the results file `path` (already read into `text`). Refuses, with
// InputError naming the file and saying why, a file that is not a results
// file, of another format version or job, without a result (a run that did
// not complete) or without an uncertainty budget. `page` is looked for beside
// it: the same name with .html in place of .json.
Measured read_measured(const std::string& path, const std::string& text);

// One measurement at the common reference date.
struct Compared {
  Measured m;
  double decay_factor = 1;   // value at the common date / value at its own date
  double value = 0, u = 0;   // at the common date; u without the half-life's share
  double u_half_life = 0;    // the half-life's share of u at the common date (common to all)
  double zeta = 0;           // (value - weighted mean) / u of that difference
};

// The comparison of at least two measurements of one nuclide.
struct Comparison {
  std::vector<Compared> items;   // in the order given
  std::string nuclide, solution; // solution "" when the files name none or differ
  std::optional<UtcSeconds> reference;  // the common date; none: no file has decay data
  bool reference_given = false;  // --reference, not the latest of the files'
  double weighted = 0;           // weights 1/u^2
  double u_weighted_internal = 0;  // 1 / sqrt(sum of weights): from the stated u alone
  double u_weighted_half_life = 0; // the half-life's share, common to every measurement
  double u_weighted = 0;         // both together
  double birge = 0;              // sqrt(chi2 / (n - 1))
  double u_weighted_birge = 0;   // u_weighted with its internal part enlarged by the Birge ratio
  double unweighted = 0, sdom = 0;  // mean and standard deviation of the mean
  double chi2 = 0;
  std::int32_t dof = 0;
  double p_value = 1;            // of chi2 on dof degrees of freedom
  bool consistent = true;        // p_value >= CONSISTENCY_P
  std::vector<std::string> notes;  // said on the screen and in every output
  std::string advice;            // which uncertainty a laboratory would sign, and why
};

// Below this p-value the measurements disagree more than their uncertainties allow.
inline constexpr double CONSISTENCY_P = 0.01;
// A measurement whose |zeta| exceeds this stands out from the others.
inline constexpr double ZETA_LIMIT = 2.0;

// Compares `measured` (two or more; InputError otherwise, and when they name
// different nuclides, or some have a reference date and others not) at
// `reference`, or at the latest of their reference dates when none is given.
// Files naming different solutions are compared all the same, with a note.
Comparison compare(const std::vector<Measured>& measured, std::optional<UtcSeconds> reference);

// ---- layouts -------------------------------------------------------------------

// A field of a CSV table: as it is, or in double quotes (its quotes doubled)
// when it holds a comma, a quote or a line end.
std::string csv_field(const std::string& text);

// The table of the comparison for the screen.
void print_comparison(std::ostream& out, const Comparison& c);
// The comparison as JSON (docs/compare.schema.json checks it).
std::string comparison_json(const Comparison& c);
// One row a measurement, then the weighted and the unweighted mean (RFC 4180, CR LF).
std::string comparison_csv(const Comparison& c);
// The figure: each measurement with its expanded uncertainty, the weighted
// mean and its band (k as the measurements state theirs; 2 when they differ).
Figure comparison_figure(const Comparison& c);
// The page: every measurement with its link, the means and the verdict;
// `figure_svg` (may be empty) is inlined.
std::string comparison_page(const Comparison& c, const std::string& figure_svg);

}  // namespace orv
