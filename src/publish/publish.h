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
#include <string_view>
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
// The same three tables of each run's converged analysis (runs without one
// left out), and a row per run and analysis of the solutions.
std::string points_converged_csv(const Results& results);
std::string slots_converged_csv(const Results& results);
std::string sources_converged_csv(const Results& results);
std::string solutions_csv(const Results& results);
// Writes points.csv, slots.csv, sources.csv and theoretical.csv into `dir`,
// with the converged tables (points_converged.csv, ...) and solutions.csv,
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
  int point_type = 0;  // gnuplot's point type; 0: the filled circle
};

struct Marker {  // a vertical (or horizontal) line across the plot
  double at = 0;
  std::string label;  // its entry in the key; empty: none
  bool vertical = true;
  bool dotted = false;  // dotted rather than dashed
};

struct Figure {
  std::string name;  // file stem, e.g. "run1-source2-slot6"
  std::string title, xlabel, ylabel;
  std::vector<Series> series;
  std::vector<Marker> markers;
  bool integer_x = false;  // x is a count (source numbers): one tick per unit
  bool unit_square = false;  // x and y both from 0 to 1 (ratios and efficiencies)
  bool zero_y = false;       // y from 0 (counts)
  std::string key_title;     // above the key's entries (what they are, with the unit)
  bool key_beside = false;   // the key right of the plot rather than below it
  // Key entries for a line style alone (its meaning, dashed or not), in black.
  std::vector<std::pair<std::string, bool>> line_styles;
  int height = 320;          // of the drawing, 400 wide: a tall key needs more
};

// Every figure of the results, in the order of the report: per run and
// source the activity against TDCR at every listed kB and the zero-slope kB
// together, then at each slot alone, and the relative slope against kB with
// its interpolation line; per run the solution, and after the solution of the run the
// budget is of, the Monte Carlo distribution of its activity with the GUM and
// Monte Carlo coverage intervals and the GUM's distribution over it; for a theoretical table effD and effT
// against TDCR. A figure with no finite value to draw is left out.
std::vector<Figure> figures_of(const Results& results);

// The gnuplot script of a figure and its data file. The script draws SVG at
// 400 px wide with 13 px text, so that shown across a phone's 320 px its text
// is still 10 px high, and PNG at twice that, from `name`.dat in its folder.
std::string gnuplot_script(const Figure& figure);
std::string gnuplot_data(const Figure& figure);

// The gnuplot on PATH (an absolute path), or "" when there is none.
std::string find_gnuplot();

// True for the names this program gives the files of a figures folder
// ("run1-source2-slot6.svg", "theoretical1.gp", ...) and of a CSV folder.
bool is_figure_file(std::string_view name);
bool is_csv_file(std::string_view name);

// Every file a CSV folder may get.
inline constexpr std::string_view CSV_FILES[] = {
    "points.csv", "slots.csv", "sources.csv", "theoretical.csv", "points_converged.csv",
    "slots_converged.csv", "sources_converged.csv", "solutions.csv"};

struct FiguresWritten {
  std::vector<std::string> svg_files;  // moved into the folder, in figure order
  std::vector<std::pair<std::string, std::string>> svg;  // name and SVG text of each drawn
  std::vector<std::string> problems;   // one line per figure gnuplot could not draw
  bool gnuplot_found = false;
};

// Draws the figures in a private folder of this run (mode 0700): each
// figure's .gp and .dat, gnuplot run there on each script (a fixed argument
// list, no shell; at most four at once), and each SVG and PNG checked whole.
// When `dir` is not empty the figures folder is made when missing, emptied of
// this program's earlier figures, and given the scripts, data and checked
// drawings; otherwise the drawings are only returned. `notices` receives a
// line when TMPDIR cannot be used.
FiguresWritten write_figures(const Results& results, const std::string& dir,
                             const std::string& gnuplot);
// The same for figures already built by figures_of.
FiguresWritten write_figures(const std::vector<Figure>& figures, const std::string& dir,
                             const std::string& gnuplot, std::ostream* notices = nullptr);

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
// `text` safe inside HTML, in an element or an attribute (& < > " ' escaped).
std::string html_escape(const std::string& text);

// The page's style sheet, for other pages of the program to look the same.
std::string page_style();

// gnuplot's SVG text ready to inline in a page: without its XML
// declaration, its ids prefixed with `tag` so that figures on one page do not
// share them; "" when the text holds no SVG.
std::string inline_svg(std::string svg, const std::string& tag);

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
  // Where results "-" go (standard output); null: "-" is a file.
  std::ostream* standard_output = nullptr;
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
