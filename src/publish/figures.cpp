// The figures: each is first built as data (series and markers), then laid
// out as a gnuplot script and its data file. gnuplot draws them as the print
// spooler prints: started with a fixed argument list, no shell between.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "publish/publish.h"
#include "publish/text.h"

extern char** environ;

namespace orv {

namespace {

using publish_detail::fixed;
using publish_detail::shortest;

std::string run_tag(const Results& results, std::size_t r) {
  return results.runs.size() > 1 ? "Run " + std::to_string(r + 1) + " (L = " +
                                       shortest(results.runs[r].L) + "), "
                                 : "";
}

bool finite_any(const Series& s) {
  for (std::size_t i = 0; i < s.x.size(); ++i)
    if (std::isfinite(s.x[i]) && std::isfinite(s.y[i])) return true;
  return false;
}

// Leaves out series with nothing finite; false when nothing is left to draw.
bool keep_drawable(Figure& f) {
  std::erase_if(f.series, [](const Series& s) { return !finite_any(s); });
  std::erase_if(f.markers, [](const Marker& m) { return !std::isfinite(m.at); });
  return !f.series.empty();
}

// The twin of the character diagram: the points with their uncertainties,
// the regression line over their TDCR range, and the mean with its band.
Figure slot_figure(const Results& results, std::size_t r, const SourceResult& s,
                   const SlotResult& k) {
  Figure f;
  f.name = publish_detail::slot_figure_name(r, s.number, k.slot);
  const char* role = role_name(slot_role(k.slot));
  f.title = run_tag(results, r) + "Source " + std::to_string(s.number) + ", kB = " +
            fixed(k.kB, 5) + " cm/MeV (" + role + ")";
  f.xlabel = "TDCR (T/D)";
  f.ylabel = "activity concentration [kBq/g]";
  Series pts{Series::Kind::error_points, "counting points", 1, false, {}, {}, {}};
  double lo = INFINITY, hi = -INFINITY;
  for (const PointResult& p : k.points) {
    pts.x.push_back(p.tdcr);
    pts.y.push_back(p.activity);
    pts.dy.push_back(p.activity_uncertainty);
    if (std::isfinite(p.tdcr)) lo = std::min(lo, p.tdcr), hi = std::max(hi, p.tdcr);
  }
  if (lo < hi) {
    Series band{Series::Kind::band, "mean \u00b1 its standard deviation", 3, false,
                {lo, hi}, {k.activity - k.sigma, k.activity - k.sigma},
                {k.activity + k.sigma, k.activity + k.sigma}};
    Series mean{Series::Kind::line, "", 3, true, {lo, hi}, {k.activity, k.activity}, {}};
    Series line{Series::Kind::line, "regression line", 2, false, {lo, hi},
                {k.regression_intercept + k.regression_slope * lo,
                 k.regression_intercept + k.regression_slope * hi}, {}};
    f.series = {band, mean, line};
  }
  f.series.push_back(pts);
  return f;
}

// The relative slope against kB: the listed values with their uncertainties,
// the three derived slots, and the zero-slope kB with its bounds marked.
Figure slope_figure(const Results& results, std::size_t r, const SourceResult& s) {
  Figure f;
  f.name = publish_detail::slope_figure_name(r, s.number);
  f.title = run_tag(results, r) + "Source " + std::to_string(s.number) +
            ": relative slope of the activity against TDCR";
  f.xlabel = "kB [cm/MeV]";
  f.ylabel = "relative slope [% per unit TDCR]";
  Series listed{Series::Kind::error_points, "listed kB values", 1, false, {}, {}, {}};
  Series derived{Series::Kind::error_points, "zero-slope kB and its bounds", 2, false, {}, {}, {}};
  for (const SlotResult& k : s.slots) {
    Series& to = slot_role(k.slot) == SlotRole::listed ? listed : derived;
    to.x.push_back(k.kB);
    to.y.push_back(k.slope_percent);
    to.dy.push_back(k.slope_uncertainty_percent);
  }
  f.series = {listed, derived};
  f.markers.push_back({0.0, "", false});
  for (const SlotResult& k : s.slots) {
    const SlotRole role = slot_role(k.slot);
    if (role == SlotRole::zero_slope) f.markers.push_back({k.kB, "zero slope " + fixed(k.kB, 5), true});
    if (role == SlotRole::plus_bound || role == SlotRole::minus_bound) f.markers.push_back({k.kB, "", true});
  }
  return f;
}

// Each source's activity with its uncertainty, the solution's mean and band.
Figure solution_figure(const Results& results, std::size_t r) {
  const ActivityRun& run = results.runs[r];
  Figure f;
  f.name = publish_detail::solution_figure_name(r);
  f.title = run_tag(results, r) + "Activity concentration of the solution";
  f.xlabel = "source";
  f.ylabel = "activity concentration [kBq/g]";
  f.integer_x = true;
  Series src{Series::Kind::error_points, "sources at their zero-slope kB", 1, false, {}, {}, {}};
  for (const SourceResult& s : run.sources) {
    src.x.push_back(s.number);
    src.y.push_back(s.activity);
    src.dy.push_back(s.activity_uncertainty);
  }
  const double lo = 0.5, hi = run.sources.size() + 0.5;
  const Solution& m = run.solution;
  f.series = {
      Series{Series::Kind::band, "mean \u00b1 its uncertainty", 3, false, {lo, hi},
             {m.activity - m.uncertainty, m.activity - m.uncertainty},
             {m.activity + m.uncertainty, m.activity + m.uncertainty}},
      Series{Series::Kind::line, "", 3, true, {lo, hi}, {m.activity, m.activity}, {}},
      src};
  return f;
}

// An interval as a bracket above the histogram: up from the axis at each
// end, joined at `height`, so the GUM and Monte Carlo intervals stand apart.
Series bracket(const std::string& title, int colour, bool dashed, double low, double high,
               double height) {
  return Series{Series::Kind::line, title, colour, dashed, {low, low, high, high},
                {0, height, height, 0}, {}};
}

// The trials' distribution of the solution activity: the histogram, the
// GUM coverage interval and the Monte Carlo (probabilistically symmetric)
// one, the solution itself marked.
Figure monte_carlo_figure(const Results& results, std::size_t r) {
  const UncertaintyResults& u = *results.uncertainty;
  const MonteCarloResult& mc = u.monte_carlo;
  Figure f;
  f.name = publish_detail::monte_carlo_figure_name(r);
  f.title = run_tag(results, r) + "Monte Carlo distribution of the solution activity (" +
            std::to_string(mc.trials) + " trials)";
  f.xlabel = "activity concentration [kBq/g]";
  f.ylabel = "trials per bin";
  f.zero_y = true;
  Series bars{Series::Kind::bars, "Monte Carlo trials", 1, false, {}, {}, {}};
  double top = 0;
  for (std::size_t i = 0; i < mc.histogram.counts.size(); ++i) {
    bars.x.push_back(mc.histogram.low + (double(i) + 0.5) * mc.histogram.width);
    bars.y.push_back(double(mc.histogram.counts[i]));
    top = std::max(top, double(mc.histogram.counts[i]));
  }
  const std::string p = publish_detail::significant(100 * u.gum.coverage_probability, 6) + " %";
  f.series = {bars,
              bracket("Monte Carlo " + p + " coverage interval", 2, false, mc.low, mc.high, 1.04 * top),
              bracket("GUM " + p + " coverage interval", 3, true, u.gum.low, u.gum.high, 1.10 * top),
              Series{Series::Kind::line, "solution activity y = " + fixed(u.gum.activity, 5) + " kBq/g", 7,
                     true, {u.gum.activity, u.gum.activity}, {0, 1.10 * top}, {}}};
  return f;
}

// effD (solid) and effT (dashed) against TDCR, one colour per kB value.
Figure theoretical_figure(const TheoreticalTable& table, std::size_t t) {
  Figure f;
  f.name = publish_detail::theoretical_figure_name(t);
  f.title = "Theoretical counting efficiency";
  f.xlabel = "TDCR (T/D)";
  f.ylabel = "counting efficiency";
  f.unit_square = true;
  std::vector<std::pair<Series, Series>> by_kb;
  double last_kb = NAN;
  for (const TheoreticalRow& row : table.rows) {
    if (by_kb.empty() || !(row.kB == last_kb)) {
      const int colour = static_cast<int>(by_kb.size() % 8) + 1;
      const std::string kb = fixed(row.kB, 5);
      by_kb.push_back({Series{Series::Kind::line, "effD, kB = " + kb, colour, false, {}, {}, {}},
                       Series{Series::Kind::line, "effT, kB = " + kb, colour, true, {}, {}, {}}});
      last_kb = row.kB;
    }
    by_kb.back().first.x.push_back(row.tdcr);
    by_kb.back().first.y.push_back(row.eff_d);
    by_kb.back().second.x.push_back(row.tdcr);
    by_kb.back().second.y.push_back(row.eff_t);
  }
  for (auto& [d, t2] : by_kb) {
    // A typed figure of merit gives one row per kB: a point, not a line.
    if (d.x.size() == 1) d.kind = t2.kind = Series::Kind::points;
    f.series.push_back(d);
    f.series.push_back(t2);
  }
  return f;
}

// A text for a gnuplot single-quoted string: no escapes there but '' for '.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') out += "''";
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out + "'";
}

const char* const PALETTE[] = {"#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad",
                               "#d68910", "#17a2b8", "#7f8c8d", "#6d4c41"};

}  // namespace

std::vector<Figure> figures_of(const Results& results) {
  std::vector<Figure> out;
  const auto add = [&](Figure f) {
    if (keep_drawable(f)) out.push_back(std::move(f));
  };
  for (std::size_t r = 0; r < results.runs.size(); ++r) {
    const ActivityRun& run = results.runs[r];
    for (const SourceResult& s : run.sources) {
      for (const SlotResult& k : s.slots) add(slot_figure(results, r, s, k));
      add(slope_figure(results, r, s));
    }
    if (run.complete) add(solution_figure(results, r));
    if (r == publish_detail::budget_run(results) && results.uncertainty->has_monte_carlo &&
        !results.uncertainty->monte_carlo.histogram.counts.empty())
      add(monte_carlo_figure(results, r));
  }
  for (std::size_t t = 0; t < results.theoretical.size(); ++t)
    add(theoretical_figure(results.theoretical[t], t));
  return out;
}

std::string gnuplot_data(const Figure& figure) {
  std::ostringstream out;
  out << "# " << figure.title << "\n";
  for (std::size_t i = 0; i < figure.series.size(); ++i) {
    const Series& s = figure.series[i];
    if (i > 0) out << "\n\n";
    out << "# index " << i << ": " << (s.title.empty() ? "(no key)" : s.title) << "\n";
    out << (s.kind == Series::Kind::band ? "# x  lower  upper\n"
            : s.kind == Series::Kind::error_points ? "# x  y  uncertainty\n"
            : s.kind == Series::Kind::bars        ? "# bin centre  count\n"
                                                    : "# x  y\n");
    const auto col = [](double v) { return std::isfinite(v) ? shortest(v) : std::string("NaN"); };
    for (std::size_t j = 0; j < s.x.size(); ++j) {
      out << col(s.x[j]) << ' ' << col(s.y[j]);
      if (j < s.dy.size()) out << ' ' << col(s.dy[j]);
      out << '\n';
    }
  }
  return out.str();
}

std::string gnuplot_script(const Figure& figure) {
  std::ostringstream g;
  const std::string dat = figure.name + ".dat";
  g << "# " << figure.title << "\n"
    << "# Draws " << figure.name << ".svg and " << figure.name << ".png from " << dat
    << "; run `gnuplot " << figure.name << ".gp` in this folder after a change.\n"
    << "set encoding utf8\n"
    << "set title " << quoted(figure.title) << " noenhanced\n"
    << "set xlabel " << quoted(figure.xlabel) << " noenhanced\n"
    << "set ylabel " << quoted(figure.ylabel) << " noenhanced\n"
    << "set grid lc rgb '#dddddd'\n"
    << "set key below noenhanced height 1.5\n"
    << "set border lc rgb '#333333'\n"
    << "set offsets graph 0.03, graph 0.03, graph 0.05, " << (figure.zero_y ? "0" : "graph 0.05") << "\n";
  if (figure.integer_x) g << "set xtics 1\nset mxtics 1\nset format x '%.0f'\n";
  if (figure.unit_square) g << "set xrange [0:1]\nset yrange [0:1]\n";
  if (figure.zero_y) g << "set yrange [0:*]\n";
  for (int i = 0; i < 8; ++i)
    g << "set linetype " << i + 1 << " lc rgb '" << PALETTE[i] << "' lw 2 pt 7 ps 0.8\n";
  for (const Marker& m : figure.markers) {
    const std::string at = shortest(m.at);
    if (m.vertical) {
      g << "set arrow from first " << at << ", graph 0 to first " << at
        << ", graph 1 nohead dt 2 lc rgb '#555555'\n";
      if (!m.label.empty())
        g << "set label " << quoted(m.label) << " at first " << at
          << ", graph 0.96 offset 0.5,0 noenhanced tc rgb '#333333'\n";
    } else {
      // A colour of its own: gnuplot's SVG joins arrows of one colour in one
      // path, and the dashes of the vertical markers would be lost.
      g << "set arrow from graph 0, first " << at << " to graph 1, first " << at
        << " nohead lc rgb '#222222'\n";
    }
  }
  // The SVG first, then the same plot again as PNG.
  g << "set terminal svg size 800,500 font 'DejaVu Sans,12' background 'white' noenhanced\n"
    << "set output " << quoted(figure.name + ".svg") << "\n";
  g << "plot ";
  for (std::size_t i = 0; i < figure.series.size(); ++i) {
    const Series& s = figure.series[i];
    if (i > 0) g << ", \\\n     ";
    g << quoted(dat) << " index " << i;
    const std::string lt = " lt " + std::to_string(s.colour) + (s.dashed ? " dt 2" : "");
    switch (s.kind) {
      case Series::Kind::error_points: g << " using 1:2:3 with yerrorbars" << lt; break;
      case Series::Kind::points: g << " using 1:2 with points" << lt; break;
      case Series::Kind::line: g << " using 1:2 with lines" << lt; break;
      case Series::Kind::bars:
        g << " using 1:2 with boxes fs solid 0.35 border lc rgb '#ffffff'" << lt;
        break;
      case Series::Kind::band:
        g << " using 1:2:3 with filledcurves fs transparent solid 0.18 noborder" << lt;
        break;
    }
    g << (s.title.empty() ? std::string(" notitle") : " title " + quoted(s.title));
  }
  g << "\n"
    << "set terminal pngcairo size 800,500 font 'DejaVu Sans,11' background 'white' noenhanced\n"
    << "set output " << quoted(figure.name + ".png") << "\nreplot\n"
    << "unset output\n";
  return g.str();
}

std::string find_gnuplot() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + "/gnuplot";
      if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate))
        return candidate;
    }
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

namespace {

struct Child {
  pid_t pid = -1;
  std::size_t figure = 0;  // index in the figures drawn
  std::chrono::steady_clock::time_point started;
};

// gnuplot on one script, in the figures' folder, its messages to NAME.err.
pid_t start_gnuplot(const std::string& gnuplot, const std::string& dir, const std::string& name) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string err = name + ".err";
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string script = name + ".gp";
  // --default-settings: the user's start-up file has no say in the figures.
  std::string a0 = gnuplot, a1 = "--default-settings", a2 = script;
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, gnuplot.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::string first_line_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line, last;
  // gnuplot names the failing line first and the reason last.
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

}  // namespace

FiguresWritten write_figures(const Results& results, const std::string& dir,
                             const std::string& gnuplot) {
  return write_figures(figures_of(results), dir, gnuplot);
}

FiguresWritten write_figures(const std::vector<Figure>& figures, const std::string& dir,
                             const std::string& gnuplot) {
  namespace fs = std::filesystem;
  publish_detail::make_folder(dir);
  for (const Figure& f : figures) {
    publish_detail::write_file((fs::path(dir) / (f.name + ".dat")).string(), gnuplot_data(f));
    publish_detail::write_file((fs::path(dir) / (f.name + ".gp")).string(), gnuplot_script(f));
  }
  FiguresWritten out;
  out.gnuplot_found = !gnuplot.empty();
  if (gnuplot.empty()) return out;

  constexpr std::size_t AT_ONCE = 4;
  constexpr auto TIME_LIMIT = std::chrono::seconds(60);
  std::vector<Child> running;
  std::vector<bool> drawn(figures.size(), false);
  std::size_t next = 0;
  const auto finish = [&](const Child& c, int status) {
    const std::string& name = figures[c.figure].name;
    const fs::path err = fs::path(dir) / (name + ".err");
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ok && fs::exists(fs::path(dir) / (name + ".svg"))) {
      drawn[c.figure] = true;
    } else {
      std::string why = first_line_of(err);
      if (why.empty()) why = WIFSIGNALED(status) ? "gnuplot was stopped" : "gnuplot failed";
      out.problems.push_back(name + ".gp: " + why);
    }
    std::error_code ignored;
    fs::remove(err, ignored);
  };
  while (next < figures.size() || !running.empty()) {
    while (next < figures.size() && running.size() < AT_ONCE) {
      const std::size_t i = next++;
      const pid_t pid = start_gnuplot(gnuplot, dir, figures[i].name);
      if (pid < 0) out.problems.push_back(figures[i].name + ".gp: gnuplot could not be started");
      else running.push_back({pid, i, std::chrono::steady_clock::now()});
    }
    bool progressed = false;
    for (auto it = running.begin(); it != running.end();) {
      int status = 0;
      const pid_t done = ::waitpid(it->pid, &status, WNOHANG);
      if (done == 0 && std::chrono::steady_clock::now() - it->started > TIME_LIMIT) {
        ::kill(it->pid, SIGKILL);
        ::waitpid(it->pid, &status, 0);
      } else if (done == 0) {
        ++it;
        continue;
      }
      finish(*it, status);
      it = running.erase(it);
      progressed = true;
    }
    if (!progressed && !running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (std::size_t i = 0; i < figures.size(); ++i)
    if (drawn[i]) out.svg_files.push_back((fs::path(dir) / (figures[i].name + ".svg")).string());
  return out;
}

}  // namespace orv
