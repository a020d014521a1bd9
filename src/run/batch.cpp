/*
 * Turns names from the command line into measurement files, runs them in order through a callback
 * and reduces each Results to one BatchLine, which the table and the CSV both print. Missing
 * figures travel as NaN, or 0 for k, and become a dash or an empty field only on output. The
 * comparison reads finished results files instead: until its table is printed an InputError ends
 * it, and after that a failed output is noted while the others are still tried.
 */
#include "run/batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "compare/compare.h"
#include "core/ending.h"
#include "publish/publish.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The regular files of `folder` whose names end in `extension`, in name order.
std::vector<std::string> files_in(const std::string& folder, const std::string& extension) {
  std::vector<std::string> out;
  std::error_code ec;
  // When the folder cannot be opened, ec is set and the iterator starts at its end, so the loop is
  // skipped and the check below throws.
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == extension && e.is_regular_file(ec)) out.push_back(e.path().string());
  if (ec) throw InputError(folder + ": the folder cannot be read (" + ec.message() + ")");
  // Directory iteration has no defined order. The paths are compared as strings, so run10.toml
  // comes before run2.toml.
  std::sort(out.begin(), out.end());
  return out;
}

// Empty text stands for NaN and infinity, which suits a CSV field; the table tests for them first
// and prints a dash. The longest %.17g text has 24 characters, well within the buffer.
std::string number(double v, const char* format) {
  if (!std::isfinite(v)) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// A results file is read whole; one far larger than any run writes is not one.
constexpr std::uintmax_t LARGEST_RESULTS = 64u << 20;

std::string read_results_text(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw InputError(path + ": the results file cannot be opened");
  // Checked before the file is opened, since opening a named pipe could block and reading a device
  // might never end.
  if (!S_ISREG(st.st_mode)) throw InputError(path + ": is not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > LARGEST_RESULTS)
    throw InputError(path + ": is larger than any results file (64 MiB)");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path + ": the results file cannot be opened");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder holds other files beside results files (a comparison's own, a
// schema): only the results files of activity runs are taken from it.
bool is_activity_results(const std::string& text) {
  // A plain text search, not a parse: the spacing must match exactly, so a file rewritten with
  // "job":"activity" is passed over.
  return text.find("\"job\": \"activity\"") != std::string::npos &&
         text.find("\"name\": \"orvantis\"") != std::string::npos;
}

}  // namespace

std::vector<std::string> measurement_files(const std::vector<std::string>& names) {
  std::vector<std::string> files;
  for (const std::string& name : names) {
    if (!is_folder(name)) {
      files.push_back(name);
      continue;
    }
    const std::vector<std::string> in = files_in(name, ".toml");
    if (in.empty()) throw InputError(name + ": the folder holds no measurement file (*.toml)");
    files.insert(files.end(), in.begin(), in.end());
  }
  return files;
}

BatchLine batch_line(const std::string& file, const Results& results, int status) {
  BatchLine line;
  line.file = file;
  line.nuclide = results.inputs.nuclide.name;
  line.status = status;
  line.warnings = results.warnings.size();
  // Stays NaN for a run without a stated result, so that it cannot be taken for an activity of
  // zero.
  line.activity = line.expanded = std::numeric_limits<double>::quiet_NaN();
  // The one value the run states: at its reference time, with its interval's method.
  if (results.result) {
    const Headline& h = *results.result;
    line.activity = h.value;
    line.expanded = h.expanded_uncertainty;
    line.k = h.coverage_factor;
    line.method = h.method;
    line.reference = h.reference_time.value_or("");
    // With 2 run warnings and 3 reasons the line shows 5.
    line.warnings += h.reasons.size();
  }
  return line;
}

void print_batch_summary(std::ostream& out, const std::vector<BatchLine>& lines) {
  std::size_t width = 4;
  for (const BatchLine& l : lines) width = std::max(width, l.file.size());
  char buf[1024];
  out << '\n';
  std::snprintf(buf, sizeof buf, " %-*s  %-8s  %-20s  %14s  %12s  %5s  %-11s  %6s  %8s\n", int(width), "file",
                "nuclide", "reference date", "activity", "U [kBq/g]", "k", "method", "status", "warnings");
  out << buf;
  for (const BatchLine& l : lines) {
    // The strings made by number() live until the end of this whole statement, so their c_str()
    // pointers are still valid while snprintf copies them.
    std::snprintf(buf, sizeof buf, " %-*s  %-8s  %-20s  %14s  %12s  %5s  %-11s  %6d  %8zu\n", int(width),
                  l.file.c_str(), l.nuclide.empty() ? "-" : l.nuclide.c_str(),
                  l.reference.empty() ? "-" : l.reference.c_str(),
                  std::isfinite(l.activity) ? number(l.activity, "%.6g").c_str() : "-",
                  std::isfinite(l.expanded) ? number(l.expanded, "%.3g").c_str() : "-",
                  l.k > 0 ? number(l.k, "%.3g").c_str() : "-", l.method.empty() ? "-" : l.method.c_str(), l.status,
                  l.warnings);
    out << buf;
  }
}

// Seventeen significant digits let a reader recover exactly the same double. A missing figure
// leaves its field empty, so the later columns keep their places.
std::string batch_summary_csv(const std::vector<BatchLine>& lines) {
  std::string out =
      "file,nuclide,reference_time,activity_kBq_per_g,expanded_uncertainty_kBq_per_g,coverage_factor,method,"
      "status,warnings\r\n";
  for (const BatchLine& l : lines)
    out += csv_field(l.file) + "," + csv_field(l.nuclide) + "," + csv_field(l.reference) + "," +
           number(l.activity, "%.17g") + "," + number(l.expanded, "%.17g") + "," +
           (l.k > 0 ? number(l.k, "%.17g") : std::string()) + "," + l.method + "," + std::to_string(l.status) +
           "," + std::to_string(l.warnings) + "\r\n";
  return out;
}

// Nothing is caught here, so run_one has to turn a failed measurement into a status; an exception
// would end the batch and lose the lines gathered so far.
std::vector<BatchLine> run_batch(const std::vector<std::string>& files,
                                 const std::function<int(const std::string&, Results&)>& run_one,
                                 std::ostream* progress) {
  std::vector<BatchLine> lines;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (progress) *progress << "orvantis: measurement " << i + 1 << " of " << files.size() << ": " << files[i] << '\n' << std::flush;
    Results results;
    const int status = run_one(files[i], results);
    lines.push_back(batch_line(files[i], results, status));
  }
  return lines;
}

int compare_command(const CompareOptions& o, std::ostream& out, std::ostream& err) {
  std::vector<Measured> measured;
  std::optional<UtcSeconds> reference;
  try {
    if (!o.reference.empty()) {
      reference = parse_utc(o.reference);
      if (!reference)
        throw InputError("--reference: expected a date such as 2026-03-01 or 2026-03-01T12:00:00Z, found \"" +
                         o.reference + "\"");
    }
    for (const std::string& name : o.names) {
      // A file named directly goes to read_measured without the activity test; in a folder, files
      // that fail the test are skipped, and at least one must remain.
      if (!is_folder(name)) {
        measured.push_back(read_measured(name, read_results_text(name)));
        continue;
      }
      std::size_t taken = 0;
      for (const std::string& file : files_in(name, ".json")) {
        const std::string text = read_results_text(file);
        if (!is_activity_results(text)) continue;
        measured.push_back(read_measured(file, text));
        ++taken;
      }
      if (taken == 0) throw InputError(name + ": the folder holds no results file of an activity run");
    }
    const Comparison c = compare(measured, reference);
    print_comparison(out, c);
    out.flush();
    bool ok = true;
    // Keeps one failed output from stopping the rest: the message goes to err, and ok turns the
    // final exit status into a failure.
    const auto attempt = [&](auto&& write) {
      try {
        write();
      } catch (const std::exception& e) {
        err << "orvantis: " << e.what() << '\n';
        ok = false;
      }
    };
    if (!o.results.empty()) attempt([&] { write_output(o.results, comparison_json(c)); });
    if (!o.csv.empty())
      attempt([&] { write_output((fs::path(o.csv) / "comparison.csv").string(), comparison_csv(c)); });
    if (!o.figures.empty() || !o.html.empty()) {
      // Stays empty when no figure could be drawn; the page is still written, and is then given
      // this empty text.
      std::string svg;
      attempt([&] {
        const std::string gnuplot = find_gnuplot();
        // Without a figures folder the figure is drawn for the page alone.
        const FiguresWritten drawn = write_figures(std::vector<Figure>{comparison_figure(c)}, o.figures, gnuplot, &err);
        for (const std::string& p : drawn.problems) {
          err << "orvantis: figure " << p << '\n';
          ok = false;
        }
        // Only a notice: unlike the problems above, it leaves ok alone and so does not change the
        // exit status.
        if (!drawn.gnuplot_found)
          err << "orvantis: gnuplot was not found: the comparison has no figure; install gnuplot (Debian: sudo "
                 "apt-get install gnuplot-nox)\n";
        if (!drawn.svg.empty()) svg = inline_svg(drawn.svg.front().second, "comparison");
      });
      if (!o.html.empty()) attempt([&] { write_output(o.html, comparison_page(c, svg)); });
    }
    return ok ? EXIT_NORMAL : EXIT_FAILURE_INPUT;
  } catch (const InputError& e) {
    err << "orvantis: compare: " << e.what() << '\n';
    return EXIT_FAILURE_INPUT;
  }
}

}  // namespace orv
