// The figures: each is first built as data (series and markers), then laid
// out as a gnuplot script and its data file. gnuplot draws them in a private
// folder, started as the print spooler is (core/child.h); only drawings
// checked whole leave it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "core/child.h"
#include "core/files.h"
#include "publish/publish.h"
#include "publish/text.h"

namespace orv {

namespace {

using publish_detail::fixed;
using publish_detail::shortest;

// A ratio of counts: its unit is one.
const char* const TDCR_LABEL = "TDCR = T/D [1]";

std::string run_tag(const Results& results, std::size_t r) {
  // A line of its own: a narrow figure has no room for it beside the rest.
  return results.runs.size() > 1 ? "Run " + std::to_string(r + 1) + ", L = " +
                                       shortest(results.runs[r].L) + "\n"
                                 : "";
}

// A point counts only when both its coordinates are finite. Expects y to be at least as long as x.
bool finite_any(const Series& s) {
  for (std::size_t i = 0; i < s.x.size(); ++i)
    if (std::isfinite(s.x[i]) && std::isfinite(s.y[i])) return true;
  return false;
}

// Leaves out series with nothing finite; false when nothing is left to draw.
bool keep_drawable(Figure& f) {
  // Series and markers are both filtered, but only the series decide whether the figure stays:
  // markers on an empty plot are not worth a file. A marker that is not finite has to go because
  // its position is written straight into the gnuplot commands.
  std::erase_if(f.series, [](const Series& s) { return !finite_any(s); });
  std::erase_if(f.markers, [](const Marker& m) { return !std::isfinite(m.at); });
  return !f.series.empty();
}

// A slot's counting points with their uncertainties, added to `pts`; their
// TDCR range (empty when none is finite).
std::pair<double, double> add_points(const SlotResult& k, Series& pts) {
  double lo = INFINITY, hi = -INFINITY;
  for (const PointResult& p : k.points) {
    pts.x.push_back(p.tdcr);
    pts.y.push_back(p.activity);
    pts.dy.push_back(p.activity_uncertainty);
    if (std::isfinite(p.tdcr)) lo = std::min(lo, p.tdcr), hi = std::max(hi, p.tdcr);
  }
  return {lo, hi};
}

Series regression_line(const SlotResult& k, const std::string& title, int colour, double lo, double hi) {
  return Series{Series::Kind::line, title, colour, false, {lo, hi},
                {k.regression_intercept + k.regression_slope * lo, k.regression_intercept + k.regression_slope * hi},
                {}};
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
  f.xlabel = TDCR_LABEL;
  f.ylabel = "activity concentration [kBq/g]";
  Series pts{Series::Kind::error_points, "counting points", 1, false, {}, {}, {}};
  const auto [lo, hi] = add_points(k, pts);
  if (lo < hi) {
    Series band{Series::Kind::band, "mean \u00b1 its standard deviation", 3, false,
                {lo, hi}, {k.activity - k.sigma, k.activity - k.sigma},
                {k.activity + k.sigma, k.activity + k.sigma}};
    Series mean{Series::Kind::line, "", 3, true, {lo, hi}, {k.activity, k.activity}, {}};
    f.series = {band, mean, regression_line(k, "regression line", 2, lo, hi)};
  }
  f.series.push_back(pts);
  return f;
}

// Distinct for each kB beside its colour, so that the kB values stay apart in
// grey print and for a reader who does not tell the colours apart.
const int POINT_TYPE[] = {7, 5, 9, 11, 13, 15, 6, 4};
int point_type(int colour) { return POINT_TYPE[(colour - 1) % 8]; }

// Every listed kB and the zero-slope kB together: the points of each with
// their uncertainties and the regression line through them, so that the kB
// at which the line lies flat is seen among the others.
Figure every_kb_figure(const Results& results, std::size_t r, const SourceResult& s) {
  Figure f;
  f.name = publish_detail::every_kb_figure_name(r, s.number);
  f.title = run_tag(results, r) + "Source " + std::to_string(s.number) + ": activity at every kB";
  f.xlabel = TDCR_LABEL;
  f.ylabel = "activity concentration [kBq/g]";
  f.key_title = "kB [cm/MeV]";
  f.height = 420;
  for (const SlotResult& k : s.slots) {
    const SlotRole role = slot_role(k.slot);
    if (role == SlotRole::plus_bound || role == SlotRole::minus_bound) continue;  // in their own figures
    const int colour = k.slot;
    Series pts{Series::Kind::error_points, fixed(k.kB, 5) + (role == SlotRole::zero_slope ? " (zero slope)" : ""), colour,
               false, {}, {}, {}, point_type(colour)};
    const auto [lo, hi] = add_points(k, pts);
    f.series.push_back(pts);
    if (lo < hi) f.series.push_back(regression_line(k, "", colour, lo, hi));
  }
  return f;
}

// The interpolation that gives the derived kB values, drawn: kB as the
// polynomial through the listed (relative slope, kB) pairs, taken at
// slopes across the listed ones and zero; of equal slopes the last counts,
// and a negative kB is taken as zero, as for the derived slots.
Series interpolation_line(const SourceResult& s) {
  std::vector<double> slope, kb;
  for (const SlotResult& k : s.slots) {
    if (slot_role(k.slot) != SlotRole::listed || !std::isfinite(k.slope_percent) || !std::isfinite(k.kB)) continue;
    for (std::size_t i = 0; i < slope.size(); ++i)
      if (slope[i] == k.slope_percent) slope.erase(slope.begin() + i), kb.erase(kb.begin() + i);
    slope.push_back(k.slope_percent);
    kb.push_back(k.kB);
  }
  Series line{Series::Kind::line, "interpolation through the listed kB", 7, false, {}, {}, {}};
  if (slope.size() < 2) return line;
  double lo = std::min(0.0, *std::min_element(slope.begin(), slope.end()));
  double hi = std::max(0.0, *std::max_element(slope.begin(), slope.end()));
  constexpr int STEPS = 120;
  for (int j = 0; j <= STEPS; ++j) {
    const double at = lo + (hi - lo) * j / STEPS;
    double value = 0;
    for (std::size_t i = 0; i < slope.size(); ++i) {
      double b = 1;
      for (std::size_t m = 0; m < slope.size(); ++m)
        if (m != i) b = (at - slope[m]) * b / (slope[i] - slope[m]);
      value += kb[i] * b;
    }
    line.x.push_back(std::max(value, 0.0));
    line.y.push_back(at);
  }
  return line;
}

// The relative slope against kB: the listed values with their uncertainties,
// the three derived slots, the interpolation line through the listed ones,
// and the zero-slope kB with its bounds marked and named in the key.
Figure slope_figure(const Results& results, std::size_t r, const SourceResult& s) {
  Figure f;
  f.name = publish_detail::slope_figure_name(r, s.number);
  f.title = run_tag(results, r) + "Source " + std::to_string(s.number) +
            ": relative slope of the activity against TDCR";
  f.xlabel = "kB [cm/MeV]";
  f.ylabel = "slope [% per unit TDCR]";
  f.height = 400;
  Series listed{Series::Kind::error_points, "listed kB values", 1, false, {}, {}, {}, point_type(1)};
  Series derived{Series::Kind::error_points, "zero-slope kB and its bounds", 2, false, {}, {}, {}, point_type(2)};
  for (const SlotResult& k : s.slots) {
    Series& to = slot_role(k.slot) == SlotRole::listed ? listed : derived;
    to.x.push_back(k.kB);
    to.y.push_back(k.slope_percent);
    to.dy.push_back(k.slope_uncertainty_percent);
  }
  f.series = {interpolation_line(s), listed, derived};
  f.markers.push_back({0.0, "", false});
  const SlotResult* zero = nullptr;
  const SlotResult* bound[2] = {nullptr, nullptr};
  for (const SlotResult& k : s.slots) {
    const SlotRole role = slot_role(k.slot);
    if (role == SlotRole::zero_slope) zero = &k;
    if (role == SlotRole::plus_bound) bound[0] = &k;
    if (role == SlotRole::minus_bound) bound[1] = &k;
  }
  if (zero) f.markers.push_back({zero->kB, "zero slope: kB = " + fixed(zero->kB, 5) + " cm/MeV", true});
  if (bound[0] && bound[1]) {
    const double lo = std::min(bound[0]->kB, bound[1]->kB), hi = std::max(bound[0]->kB, bound[1]->kB);
    f.markers.push_back({lo, "bounds: " + fixed(lo, 5) + " and " + fixed(hi, 5) + " cm/MeV", true, true});
    f.markers.push_back({hi, "", true, true});
  }
  return f;
}

// Each source's activity with its uncertainty, the solution's mean and band.
Figure solution_figure(const Results& results, std::size_t r) {
  const ActivityRun& run = results.runs[r];
  Figure f;
  f.name = publish_detail::solution_figure_name(r);
  f.title = run_tag(results, r) + "Activity concentration of the solution";
  f.xlabel = "source number [1]";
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
  // Four corners make the bracket: low 9, high 11 and height 520 give (9, 0), (9, 520), (11, 520)
  // and (11, 0).
  return Series{Series::Kind::line, title, colour, dashed, {low, low, high, high},
                {0, height, height, 0}, {}};
}

// The distribution the GUM interval rests on, as trials per bin: the
// t distribution of the effective degrees of freedom (the normal when they
// are infinite), scaled by u_c and shifted to y, times the trials and the
// bin width, so that it lies over the histogram it should match.
Series gum_distribution(const Budget& b, const Histogram& h) {
  const double nu = b.effective_degrees_of_freedom, u = b.combined_standard_uncertainty;
  const bool normal = !std::isfinite(nu);
  Series curve{Series::Kind::line,
               normal ? "GUM: normal distribution"
                      : "GUM: t distribution, " + fixed(nu, 1) + " degrees of freedom",
               4, false, {}, {}, {}};
  double trials = 0;
  for (const std::int64_t n : h.counts) trials += double(n);
  if (!(u > 0) || h.counts.empty() || !(trials > 0)) return curve;
  const double scale = trials * h.width / u;
  const double norm = normal ? 1 / std::sqrt(2 * M_PI)
                             : std::exp(std::lgamma((nu + 1) / 2) - std::lgamma(nu / 2)) / std::sqrt(nu * M_PI);
  const double lo = h.low, hi = h.low + h.width * double(h.counts.size());
  constexpr int STEPS = 200;
  for (int j = 0; j <= STEPS; ++j) {
    const double x = lo + (hi - lo) * j / STEPS, t = (x - b.activity) / u;
    curve.x.push_back(x);
    curve.y.push_back(scale * norm * (normal ? std::exp(-t * t / 2) : std::pow(1 + t * t / nu, -(nu + 1) / 2)));
  }
  return curve;
}

// The trials' distribution of the solution activity: the histogram, the
// GUM distribution over it, the GUM coverage interval and the Monte Carlo
// (probabilistically symmetric) one, the solution itself marked.
Figure monte_carlo_figure(const Results& results, std::size_t r) {
  const UncertaintyResults& u = *results.uncertainty;
  const MonteCarloResult& mc = u.monte_carlo;
  Figure f;
  f.name = publish_detail::monte_carlo_figure_name(r);
  f.title = run_tag(results, r) + "Monte Carlo: " + std::to_string(mc.trials) + " trials";
  f.xlabel = "activity concentration [kBq/g]";
  f.ylabel = "trials per bin [1]";
  f.zero_y = true;
  f.height = 440;
  Series bars{Series::Kind::bars, "Monte Carlo trials", 1, false, {}, {}, {}};
  double top = 0;
  for (std::size_t i = 0; i < mc.histogram.counts.size(); ++i) {
    bars.x.push_back(mc.histogram.low + (double(i) + 0.5) * mc.histogram.width);
    bars.y.push_back(double(mc.histogram.counts[i]));
    top = std::max(top, double(mc.histogram.counts[i]));
  }
  const std::string p = publish_detail::significant(100 * u.gum.coverage_probability, 6) + " %";
  f.series = {bars, gum_distribution(u.gum, mc.histogram),
              bracket("Monte Carlo " + p + " coverage interval", 2, false, mc.low, mc.high, 1.04 * top),
              bracket("GUM " + p + " coverage interval", 3, true, u.gum.low, u.gum.high, 1.10 * top),
              Series{Series::Kind::line, "y = " + fixed(u.gum.activity, 5) + " kBq/g", 7,
                     true, {u.gum.activity, u.gum.activity}, {0, 1.10 * top}, {}}};
  return f;
}

// effD (solid) and effT (dashed) against TDCR, one colour and point type
// per kB value; the key names each kB once, beside the plot.
Figure theoretical_figure(const TheoreticalTable& table, std::size_t t) {
  Figure f;
  f.name = publish_detail::theoretical_figure_name(t);
  f.title = "Theoretical counting efficiency";
  f.xlabel = TDCR_LABEL;
  f.ylabel = "counting efficiency [1]";
  f.unit_square = true;
  f.key_title = "kB [cm/MeV]";
  f.key_beside = true;
  f.line_styles = {{"effD", false}, {"effT", true}};
  std::vector<std::pair<Series, Series>> by_kb;
  double last_kb = NAN;
  for (const TheoreticalRow& row : table.rows) {
    if (by_kb.empty() || !(row.kB == last_kb)) {
      const int colour = static_cast<int>(by_kb.size() % 8) + 1;
      by_kb.push_back({Series{Series::Kind::line, fixed(row.kB, 5), colour, false, {}, {}, {}, point_type(colour)},
                       Series{Series::Kind::line, "", colour, true, {}, {}, {}, point_type(colour)}});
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
  // Line breaks become blanks because one inside the quotes would end the gnuplot command. A title
  // such as it's comes out as 'it''s'.
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') out += "''";
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out + "'";
}

// A step of 1, 2 or 5 times a power of ten that gives at most `most` steps
// over [lo, hi]: numbers that stay apart across a narrow figure.
double tick_step(double lo, double hi, int most) {
  const double span = hi - lo;
  if (!(span > 0) || !std::isfinite(span)) return 0;
  const double power = std::pow(10.0, std::floor(std::log10(span / most)));
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (span / (m * power) <= most) return m * power;
  return 10 * power;
}

// The x range of what a figure draws.
std::pair<double, double> x_range(const Figure& f) {
  double lo = INFINITY, hi = -INFINITY;
  for (const Series& s : f.series)
    for (const double x : s.x)
      if (std::isfinite(x)) lo = std::min(lo, x), hi = std::max(hi, x);
  for (const Marker& m : f.markers)
    if (m.vertical) lo = std::min(lo, m.at), hi = std::max(hi, m.at);
  return {lo, hi};
}

// A text of several lines as a gnuplot string expression: each line quoted,
// joined by new lines.
std::string lines(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = text.find('\n', at);
    out += quoted(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return out;
    out += ".\"\\n\".";
    at = end + 1;
  }
}

std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Eight colours, as many as the linetypes set in gnuplot_script and the cycle in
// theoretical_figure; the three must change together.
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
      add(every_kb_figure(results, r, s));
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
  out << "# " << one_line(figure.title) << "\n";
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
  g << "# " << one_line(figure.title) << "\n"
    << "# Draws " << figure.name << ".svg and " << figure.name << ".png from " << dat
    << "; run `gnuplot " << figure.name << ".gp` in this folder after a change.\n"
    << "set encoding utf8\n"
    << "set title " << lines(figure.title) << " noenhanced\n"
    << "set xlabel " << quoted(figure.xlabel) << " noenhanced\n"
    << "set ylabel " << quoted(figure.ylabel) << " noenhanced\n"
    << "set grid lc rgb '#dddddd'\n"
    // Outside the plot, so that no point hides behind it.
    << (figure.key_beside ? "set key outside right top vertical Left reverse noenhanced samplen 2"
                          : "set key outside below horizontal Left reverse noenhanced samplen 2 maxcols 2")
    << (figure.key_title.empty() ? std::string() : " title " + quoted(figure.key_title) + " left") << "\n"
    << "set border lc rgb '#333333'\n"
    << "set offsets graph 0.03, graph 0.03, graph 0.05, " << (figure.zero_y ? "0" : "graph 0.05") << "\n";
  if (figure.integer_x) {
    g << "set xtics 1\nset mxtics 1\nset format x '%.0f'\n";
  } else if (!figure.unit_square) {
    // Six numbers at most along the axis, so that they stay apart.
    const auto [lo, hi] = x_range(figure);
    if (const double step = tick_step(lo, hi, 5); step > 0) g << "set xtics " << shortest(step) << "\n";
  }
  if (figure.unit_square) g << "set xrange [0:1]\nset yrange [0:1]\n";
  if (figure.zero_y) g << "set yrange [0:*]\n";
  for (int i = 0; i < 8; ++i)
    g << "set linetype " << i + 1 << " lc rgb '" << PALETTE[i] << "' lw 2 pt 7 ps 0.8\n";
  std::vector<std::string> key_entries;
  for (const Marker& m : figure.markers) {
    const std::string at = shortest(m.at);
    const std::string style = std::string(m.dotted ? "dt 3" : "dt 2") + " lc rgb '#555555'";
    if (m.vertical) {
      g << "set arrow from first " << at << ", graph 0 to first " << at << ", graph 1 nohead " << style << "\n";
      // Named in the key: labels on the plot would stand on one another
      // where the lines are close.
      if (!m.label.empty()) key_entries.push_back("keyentry with lines " + style + " title " + quoted(m.label));
    } else {
      // A colour of its own: gnuplot's SVG joins arrows of one colour in one
      // path, and the dashes of the vertical markers would be lost.
      g << "set arrow from graph 0, first " << at << " to graph 1, first " << at
        << " nohead lc rgb '#222222'\n";
    }
  }
  // The SVG first, then the same plot again as PNG at twice the size.
  g << "set terminal svg size 400," << figure.height << " font 'DejaVu Sans,13' background 'white' noenhanced\n"
    << "set output " << quoted(figure.name + ".svg") << "\n";
  g << "plot ";
  for (std::size_t i = 0; i < figure.series.size(); ++i) {
    const Series& s = figure.series[i];
    if (i > 0) g << ", \\\n     ";
    g << quoted(dat) << " index " << i;
    const std::string lt = " lt " + std::to_string(s.colour) + (s.dashed ? " dt 2" : "") +
                           (s.point_type > 0 ? " pt " + std::to_string(s.point_type) : "");
    switch (s.kind) {
      case Series::Kind::error_points: g << " using 1:2:3 with yerrorbars" << lt; break;
      case Series::Kind::points: g << " using 1:2 with points" << lt; break;
      case Series::Kind::line:
        g << " using 1:2 with " << (s.point_type > 0 ? "linespoints" : "lines") << lt;
        break;
      case Series::Kind::bars:
        g << " using 1:2 with boxes fs solid 0.35 border lc rgb '#ffffff'" << lt;
        break;
      case Series::Kind::band:
        g << " using 1:2:3 with filledcurves fs transparent solid 0.18 noborder" << lt;
        break;
    }
    g << (s.title.empty() ? std::string(" notitle") : " title " + quoted(s.title));
  }
  for (const auto& [title, dashed] : figure.line_styles)
    key_entries.push_back(std::string("keyentry with lines lc rgb '#333333' lw 2 ") + (dashed ? "dt 2 " : "") +
                          "title " + quoted(title));
  for (const std::string& k : key_entries) g << ", \\\n     " << k;
  g << "\n"
    << "set terminal pngcairo size 800," << 2 * figure.height
    << " font 'DejaVu Sans,19' linewidth 2 background 'white' noenhanced\n"
    << "set output " << quoted(figure.name + ".png") << "\nreplot\n"
    << "unset output\n";
  return g.str();
}

std::string find_gnuplot() { return find_program("gnuplot"); }

namespace publish_detail {

bool whole_png(std::string_view png) {
  static constexpr std::string_view SIGNATURE("\x89PNG\r\n\x1a\n", 8);
  static constexpr std::string_view IEND("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  return png.size() >= SIGNATURE.size() + IEND.size() && png.substr(0, 8) == SIGNATURE &&
         png.substr(png.size() - IEND.size()) == IEND;
}

bool whole_svg(std::string_view svg) {
  // A small XML reader: markup nested and closed in order, the root an
  // <svg> element, nothing but blanks after it.
  std::vector<std::string_view> open;
  bool root_seen = false;
  std::size_t at = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (at < svg.size()) {
    if (svg[at] != '<') {
      if (open.empty() && !blank(svg[at])) return false;  // text outside the root
      ++at;
      continue;
    }
    const std::string_view rest = svg.substr(at);
    const auto skip_to = [&](std::string_view end) {
      const std::size_t e = svg.find(end, at);
      if (e == std::string_view::npos) return false;
      at = e + end.size();
      return true;
    };
    if (rest.substr(0, 4) == "<!--") {
      if (!skip_to("-->")) return false;
      continue;
    }
    if (rest.substr(0, 9) == "<![CDATA[") {
      if (open.empty() || !skip_to("]]>")) return false;
      continue;
    }
    if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!") {
      if (root_seen || !skip_to(">")) return false;
      continue;
    }
    // A tag: its name, then attributes with quoted values, up to > or />.
    const bool closing = rest.substr(0, 2) == "</";
    std::size_t i = at + (closing ? 2 : 1);
    const std::size_t name_start = i;
    while (i < svg.size() && !blank(svg[i]) && svg[i] != '>' && svg[i] != '/') ++i;
    const std::string_view name = svg.substr(name_start, i - name_start);
    if (name.empty() || name == "script" || name == "foreignObject") return false;
    bool self_closed = false;
    for (;;) {
      if (i >= svg.size()) return false;
      const char c = svg[i];
      if (c == '"' || c == '\'') {
        const std::size_t e = svg.find(c, i + 1);
        if (e == std::string_view::npos) return false;
        i = e + 1;
      } else if (c == '>') {
        ++i;
        break;
      } else if (c == '/' && i + 1 < svg.size() && svg[i + 1] == '>') {
        self_closed = true;
        i += 2;
        break;
      } else {
        // An event attribute ("onload=") would run when the page shows it.
        if ((c == 'o' || c == 'O') && i > 0 && blank(svg[i - 1]) && i + 1 < svg.size() &&
            (svg[i + 1] == 'n' || svg[i + 1] == 'N'))
          return false;
        ++i;
      }
    }
    at = i;
    if (closing) {
      if (open.empty() || open.back() != name) return false;
      open.pop_back();
      if (open.empty()) {
        // The root closed: only blanks may follow.
        for (; at < svg.size(); ++at)
          if (!blank(svg[at])) return false;
        return root_seen;
      }
    } else {
      if (open.empty() && (root_seen || name != "svg")) return false;
      root_seen = true;
      if (!self_closed) open.push_back(name);
    }
  }
  return false;
}

}  // namespace publish_detail

namespace {

struct Drawing {
  std::size_t figure = 0;  // index in the figures drawn
  Child child;
  std::chrono::steady_clock::time_point started;
};

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string last_line_of(const std::filesystem::path& file) {
  std::istringstream in(file_text(file));
  std::string line, last;
  // gnuplot names the failing line first and the reason last.
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

// This program's figures of an earlier run, so that none is left beside the
// new ones to be taken for them. Only regular files named as this program
// names them go; anything else in the folder stays.
void remove_earlier_figures(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored) && is_figure_file(it->path().filename().string()))
      fs::remove(it->path(), ignored);
  }
}

// gnuplot on one script in the private folder, its messages to NAME.err there.
Child start_gnuplot(const std::string& gnuplot, const std::string& work, const std::string& name) {
  int error = 0;
  const std::string err_path = work + "/" + name + ".err";
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (err < 0) return Child();
  ChildSpec command;
  command.program = gnuplot;
  // --default-settings: the user's start-up file has no say in the figures.
  command.args = {"--default-settings", name + ".gp"};
  command.folder = work;
  command.err = err;
  Child child = start_child(command, error);
  ::close(err);
  return child;
}

}  // namespace

// Builds the figures from the results and hands them to the overload below, which does the writing
// and drawing.
FiguresWritten write_figures(const Results& results, const std::string& dir,
                             const std::string& gnuplot) {
  return write_figures(figures_of(results), dir, gnuplot);
}

FiguresWritten write_figures(const std::vector<Figure>& figures, const std::string& dir,
                             const std::string& gnuplot, std::ostream* notices) {
  namespace fs = std::filesystem;
  using publish_detail::write_file;
  const auto put = [](const std::string& path, const std::string& content) {
    try {
      write_new_file(path, content, 0600);
    } catch (const OutputError& e) {
      throw PublishError(e.what());
    }
  };
  FiguresWritten out;
  out.gnuplot_found = !gnuplot.empty();
  std::unique_ptr<PrivateFolder> work;
  if (!gnuplot.empty()) {
    try {
      work = std::make_unique<PrivateFolder>("orvantis-figures", notices);
    } catch (const OutputError& e) {
      throw PublishError(e.what());
    }
  }
  if (!dir.empty()) {
    publish_detail::make_folder(dir);
    remove_earlier_figures(dir);
  }
  for (const Figure& f : figures) {
    const std::string data = gnuplot_data(f), script = gnuplot_script(f);
    if (work) {
      put(work->path() + "/" + f.name + ".dat", data);
      put(work->path() + "/" + f.name + ".gp", script);
    }
    if (!dir.empty()) {
      write_file((fs::path(dir) / (f.name + ".dat")).string(), data);
      write_file((fs::path(dir) / (f.name + ".gp")).string(), script);
    }
  }
  if (!work) return out;

  constexpr std::size_t AT_ONCE = 4;
  constexpr auto TIME_LIMIT = std::chrono::seconds(60);
  std::vector<Drawing> running;
  std::vector<bool> drawn(figures.size(), false);
  std::vector<std::string> svg(figures.size());
  std::size_t next = 0;
  const auto finish = [&](const Drawing& d, int status) {
    const std::string& name = figures[d.figure].name;
    const fs::path base = fs::path(work->path()) / name;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::string why;
    if (!ok) {
      why = last_line_of(base.string() + ".err");
      if (why.empty()) why = WIFSIGNALED(status) ? "gnuplot was stopped" : "gnuplot failed";
    } else {
      // gnuplot ends well after a write that failed: the drawings say it.
      std::string text = file_text(base.string() + ".svg");
      const std::string png = file_text(base.string() + ".png");
      if (!publish_detail::whole_svg(text)) why = "gnuplot did not finish " + name + ".svg (is the disk full?)";
      else if (!publish_detail::whole_png(png)) why = "gnuplot did not finish " + name + ".png (is the disk full?)";
      else {
        if (!dir.empty()) {
          write_file((fs::path(dir) / (name + ".svg")).string(), text);
          write_file((fs::path(dir) / (name + ".png")).string(), png);
        }
        svg[d.figure] = std::move(text);
        drawn[d.figure] = true;
      }
    }
    if (!why.empty()) out.problems.push_back(name + ".gp: " + why);
  };
  try {
    while (next < figures.size() || !running.empty()) {
      while (next < figures.size() && running.size() < AT_ONCE) {
        const std::size_t i = next++;
        Child c = start_gnuplot(gnuplot, work->path(), figures[i].name);
        if (!c.running()) out.problems.push_back(figures[i].name + ".gp: gnuplot could not be started");
        else running.push_back({i, std::move(c), std::chrono::steady_clock::now()});
      }
      bool progressed = false;
      for (auto it = running.begin(); it != running.end();) {
        std::optional<int> status = it->child.wait_for(std::chrono::milliseconds(0));
        if (!status && std::chrono::steady_clock::now() - it->started > TIME_LIMIT)
          status = it->child.wait(std::chrono::milliseconds(0));
        if (!status) {
          ++it;
          continue;
        }
        finish(*it, *status);
        it = running.erase(it);
        progressed = true;
      }
      if (!progressed && !running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } catch (...) {
    running.clear();  // each child ended and waited for
    throw;
  }
  for (std::size_t i = 0; i < figures.size(); ++i) {
    if (!drawn[i]) continue;
    if (!dir.empty()) out.svg_files.push_back((fs::path(dir) / (figures[i].name + ".svg")).string());
    out.svg.emplace_back(figures[i].name, std::move(svg[i]));
  }
  return out;
}

}  // namespace orv
