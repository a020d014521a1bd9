/*
 * Writes the requested outputs of one run in a fixed order: results JSON, CSV tables, figures,
 * then the HTML page. Each group runs in its own guarded step, so an exception in one becomes a
 * notice and a false return value while later steps still go ahead. Before a step writes, its
 * target paths are compared with the files the run must keep. Figures come before the page because
 * their step fills the inlined SVGs and the note that the page takes.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "publish/publish.h"
#include "publish/text.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

const char* const INSTALL_GNUPLOT = "install gnuplot (Debian: sudo apt-get install gnuplot-nox)";

// The search resumes after the inserted text, so a replacement that contains `from` is not matched
// again. `from` must not be empty, or the loop would not end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Refuses an output that is the same file as one the run read or wrote: a
// results file named like the report must not end the report.
void refuse_kept(const std::string& path, const Outputs& o) {
  for (const auto& [file, what] : o.keep) {
    std::error_code ec;
    // Compares file identity, not spelling, so a link or a relative path to a kept file is caught.
    // An output that does not exist yet sets `ec` and yields false, which lets it through.
    if (!file.empty() && fs::equivalent(path, file, ec))
      throw PublishError("cannot write \"" + path + "\": that file is " + what + " of this run");
  }
}

}  // namespace

// gnuplot's SVG for inlining: without its XML declaration, and with its ids
// made unique to the figure, since every figure defines the same point
// symbols under the same names.
std::string inline_svg(std::string svg, const std::string& tag) {
  const std::size_t start = svg.find("<svg");
  if (start == std::string::npos) return "";
  svg.erase(0, start);
  // Definitions and references must change together: with tag "run1", id="a" becomes id="run1-a",
  // href="#a" becomes href="#run1-a" and url(#a) becomes url(#run1-a).
  for (const char* q : {"'", "\""}) {
    replace_all(svg, std::string("id=") + q, std::string("id=") + q + tag + "-");
    replace_all(svg, std::string("href=") + q + "#", std::string("href=") + q + "#" + tag + "-");
  }
  replace_all(svg, "url(#", "url(#" + tag + "-");
  return svg;
}

void write_output(const std::string& path, const std::string& content) {
  publish_detail::write_file(path, content);
}

bool publish(const Results& results, const Outputs& options, std::ostream& notices) {
  bool ok = true;
  const auto attempt = [&](auto&& write) {
    try {
      write();
    } catch (const PublishError& e) {
      notices << "orvantis: " << e.what() << '\n';
      ok = false;
    } catch (const std::exception& e) {
      notices << "orvantis: an output could not be written: " << e.what() << '\n';
      ok = false;
    }
  };
  if (!options.results.empty())
    attempt([&] {
      if (options.results == "-" && options.standard_output) {
        *options.standard_output << results_json(results);
        // Buffered output may fail only when flushed, so the stream is tested afterwards.
        options.standard_output->flush();
        if (!*options.standard_output) throw PublishError("the results cannot be written to standard output");
        return;
      }
      refuse_kept(options.results, options);
      write_results_json(results, options.results);
    });
  if (!options.csv.empty())
    attempt([&] {
      // All table names are checked before the first is written, so a refusal leaves the folder
      // untouched.
      for (const std::string_view name : CSV_FILES)
        refuse_kept((fs::path(options.csv) / std::string(name)).string(), options);
      write_csv(results, options.csv);
    });
  if (options.figures.empty() && options.html.empty()) return ok;

  const std::string gnuplot = find_gnuplot();
  // Declared outside the step so that the page is still attempted, with whatever was collected, if
  // drawing throws.
  std::vector<InlineFigure> inlined;
  std::string note;
  attempt([&] {
    const std::vector<Figure> figures = figures_of(results);
    if (!options.figures.empty())
      for (const Figure& f : figures)
        for (const char* ext : {".gp", ".dat", ".svg", ".png"})
          refuse_kept((fs::path(options.figures) / (f.name + ext)).string(), options);
    // Without a figures folder the drawings go only to the page.
    const FiguresWritten drawn = write_figures(figures, options.figures, gnuplot, &notices);
    for (const std::string& p : drawn.problems) {
      notices << "orvantis: figure " << (options.figures.empty() ? p : (fs::path(options.figures) / p).string())
              << '\n';
      ok = false;
    }
    if (!drawn.gnuplot_found) {
      if (!options.figures.empty())
        notices << "orvantis: gnuplot was not found: the figures' scripts and data are in "
                << options.figures << "; " << INSTALL_GNUPLOT << " and run gnuplot on each .gp "
                << "file there to draw them\n";
      else
        notices << "orvantis: gnuplot was not found: the HTML page has no figures; "
                << INSTALL_GNUPLOT << '\n';
      note = "No figures: gnuplot was not found when this page was written.";
    }
    // Leaves only this step, not publish().
    if (options.html.empty()) return;
    for (const auto& [name, svg] : drawn.svg) {
      std::string text = inline_svg(svg, name);
      if (!text.empty()) inlined.push_back({name, std::move(text)});
    }
  });
  if (!options.html.empty())
    attempt([&] {
      refuse_kept(options.html, options);
      write_html(results, options.html, inlined, note);
    });
  return ok;
}

}  // namespace orv
