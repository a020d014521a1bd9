/*
 * Checks the figures made from Results, from the description of a plot to the files on disk.
 * figures_of turns results into a list of Figure values, gnuplot_script and gnuplot_data turn one
 * figure into text, and write_figures puts these files into a folder and runs gnuplot when it is
 * given a path to it. Tests on figures change the fixture results first and then fetch a figure by
 * name, since a figure is a copy that later changes don't reach. Tests on files use a scratch
 * folder, with small shell scripts in the place of gnuplot to bring about its failures. The last
 * part checks which drawings count as whole and which file names count as figures.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>

#include "fixture.h"
#include "histogram_data.h"
#include "publish/publish.h"
#include "publish/text.h"
#include "run_binary.h"
#include "text_lines.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::fixture_results;

// Keeps the order of the figures, as several tests check a name by its position.
std::vector<std::string> names_of(const std::vector<Figure>& figures) {
  std::vector<std::string> names;
  for (const Figure& f : figures) names.push_back(f.name);
  return names;
}

// The figure of that name among the results' figures.
Figure named(const Results& r, const std::string& name) {
  // The figures are made anew on each call, so the result reflects r as it is at that moment. The
  // return is a copy and outlives the temporary list.
  for (const Figure& f : figures_of(r))
    if (f.name == name) return f;
  ADD_FAILURE() << "no figure " << name;
  return {};
}

TEST(Figures, PerSourceEveryKBEachSlotAndTheSlopeThenSolutionAndTheoreticalTable) {
  const std::vector<std::string> names = names_of(figures_of(fixture_results()));
  // Each source takes 10 places: one figure of every kB, 8 slots and one slope. Source 1 fills 0
  // to 9 and source 2 fills 10 to 19, so the solution is at 20 and the theoretical table at 21, 22
  // in all.
  ASSERT_EQ(names.size(), 2 * (1 + 8 + 1) + 1 + 1u);
  EXPECT_EQ(names[0], "run1-source1-every-kb");
  EXPECT_EQ(names[1], "run1-source1-slot1");
  EXPECT_EQ(names[9], "run1-source1-slope");
  EXPECT_EQ(names[10], "run1-source2-every-kb");
  EXPECT_EQ(names[19], "run1-source2-slope");
  EXPECT_EQ(names[20], "run1-solution");
  EXPECT_EQ(names[21], "theoretical1");
}

TEST(Figures, RunThatStoppedHasNoSolutionAndNothingFiniteIsNoFigure) {
  Results r = fixture_results();
  r.runs[0].complete = false;
  // The values that the slot figure plots are made NaN together: the points here, then the mean
  // with its band, then the regression line. A single finite one left over could still give the
  // figure something to draw.
  for (PointResult& p : r.runs[0].sources[1].slots[0].points) p.activity = std::nan("");
  r.runs[0].sources[1].slots[0].activity = std::nan("");
  r.runs[0].sources[1].slots[0].regression_intercept = std::nan("");  // as a regression on NaN gives
  const std::vector<std::string> names = names_of(figures_of(r));
  EXPECT_EQ(std::count(names.begin(), names.end(), "run1-solution"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "run1-source2-slot1"), 0);
  // Slot 2 was not touched; its figure shows that the one slot is dropped and not its whole
  // source.
  EXPECT_EQ(std::count(names.begin(), names.end(), "run1-source2-slot2"), 1);
}

TEST(Figures, SlotFigureIsTheTwinOfTheDiagram) {
  const Results r = fixture_results();
  const Figure f = named(r, "run1-source1-slot6");
  EXPECT_NE(f.title.find("kB = 0.01327 cm/MeV (zero slope)"), std::string::npos) << f.title;
  EXPECT_EQ(f.xlabel, "TDCR = T/D [1]");
  EXPECT_EQ(f.ylabel, "activity concentration [kBq/g]");
  const SlotResult& k = r.runs[0].sources[0].slots[5];
  // Finds the first series of a kind, so the test doesn't depend on the order in which the slot
  // figure lists them.
  const auto kind = [&](Series::Kind want) {
    return std::find_if(f.series.begin(), f.series.end(), [&](const Series& s) { return s.kind == want; });
  };
  const auto points = kind(Series::Kind::error_points);
  // Fatal, because the iterator is dereferenced next and end() may not be.
  ASSERT_NE(points, f.series.end());
  EXPECT_EQ(points->y[2], k.points[2].activity);
  EXPECT_EQ(points->dy[2], k.points[2].activity_uncertainty);
  const auto band = kind(Series::Kind::band);
  ASSERT_NE(band, f.series.end());
  // For a band, y is the lower edge and dy the upper edge itself, not a half width as the
  // uncertainty is for error points.
  EXPECT_EQ(band->y[0], k.activity - k.sigma);
  EXPECT_EQ(band->dy[0], k.activity + k.sigma);
  // The regression line spans the points' TDCR range.
  const auto line = std::find_if(f.series.begin(), f.series.end(), [](const Series& s) {
    return s.title == "regression line";
  });
  ASSERT_NE(line, f.series.end());
  // The line runs from low to high TDCR. In the fixture the third point has the lowest and the
  // first the highest, so they give its front and back.
  EXPECT_EQ(line->x.front(), k.points[2].tdcr);
  EXPECT_EQ(line->y.back(), k.regression_intercept + k.regression_slope * k.points[0].tdcr);
}

// Every listed kB and the zero-slope one, each its own colour and point
// type with its regression line; the bounds stay in their own figures.
TEST(Figures, EveryKBFigureShowsEachKBWithItsLineApart) {
  const Results r = fixture_results();
  const Figure f = named(r, "run1-source2-every-kb");
  EXPECT_EQ(f.key_title, "kB [cm/MeV]");
  EXPECT_FALSE(f.key_beside);
  std::vector<int> colours, point_types;
  std::vector<std::string> titles;
  for (const Series& s : f.series) {
    if (s.kind == Series::Kind::error_points) {
      colours.push_back(s.colour);
      point_types.push_back(s.point_type);
      titles.push_back(s.title);
    }
  }
  // Slots 1 to 5 are the listed kB values and slot 6 the zero-slope one, here 0.01326969 shown to
  // five decimals. Slots 7 and 8, the bounds, must not appear.
  EXPECT_EQ(titles, (std::vector<std::string>{"0.00600", "0.00900", "0.01200", "0.01500", "0.01800",
                                              "0.01327 (zero slope)"}));
  // Colours and point types are checked apart, so two kB values may not share either of them,
  // which is stricter than a distinct pair. Sorting brings equal values side by side for
  // adjacent_find.
  for (const std::vector<int>* v : {&colours, &point_types}) {
    std::vector<int> sorted = *v;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a colour or point type twice";
    // Neither a colour nor a point type may be 0 in this figure.
    EXPECT_EQ(std::count(v->begin(), v->end(), 0), 0);
  }
  // Each kB's points are followed by its regression line, in its colour.
  const SlotResult& zero = r.runs[0].sources[1].slots[5];
  // Six kB values with two series each. Points have the even positions and their lines the odd
  // ones, so the zero-slope kB, the sixth, is at 10 and 11.
  ASSERT_EQ(f.series.size(), 12u);
  const Series& line = f.series[11];
  EXPECT_EQ(line.kind, Series::Kind::line);
  EXPECT_EQ(line.colour, f.series[10].colour);
  EXPECT_EQ(f.series[10].y, (std::vector<double>{zero.points[0].activity, zero.points[1].activity, zero.points[2].activity}));
  // Two ends are enough for a straight line: the TDCR of the third point, then that of the first.
  EXPECT_EQ(line.x, (std::vector<double>{zero.points[2].tdcr, zero.points[0].tdcr}));
  EXPECT_EQ(line.y[1], zero.regression_intercept + zero.regression_slope * zero.points[0].tdcr);
  const std::string gp = gnuplot_script(f);
  EXPECT_NE(gp.find("set key outside below"), std::string::npos) << gp;
  EXPECT_NE(gp.find("title 'kB [cm/MeV]'"), std::string::npos) << gp;
  // The data block number in the script is the position of the series in the figure, so index 10
  // must be the zero-slope points.
  EXPECT_NE(gp.find("index 10 using 1:2:3 with yerrorbars lt 6 pt 15 title '0.01327 (zero slope)'"), std::string::npos)
      << gp;
}

TEST(Figures, SlopeFigureMarksTheZeroSlopeKBAndItsBoundsWithTheirValues) {
  Results r = fixture_results();
  // Gives the listed slots the slopes 6, 3.5, 1, -1.5 and -4. They need to be distinct: with the
  // fixture's own slopes no interpolation line is drawn, and the series below would stand one
  // place earlier.
  for (int k = 0; k < 5; ++k) r.runs[0].sources[0].slots[k].slope_percent = 6 - 2.5 * k;
  const Figure f = named(r, "run1-source1-slope");
  std::vector<double> vertical;
  std::vector<std::string> labels;
  // Value and label are pushed together, so the two lists stay in step and their order is checked
  // too.
  for (const Marker& m : f.markers)
    if (m.vertical) vertical.push_back(m.at), labels.push_back(m.label);
  EXPECT_EQ(vertical, (std::vector<double>{0.01326969, 0.0114, 0.0151}));
  // The label of the lower bound names both bounds, and the upper one has an empty label, so the
  // pair takes a single entry in the key.
  EXPECT_EQ(labels, (std::vector<std::string>{"zero slope: kB = 0.01327 cm/MeV",
                                              "bounds: 0.01140 and 0.01510 cm/MeV", ""}));
  // In this order: the interpolation line, the listed kB values, the derived ones. The derived
  // ones are the zero-slope kB and its two bounds.
  ASSERT_EQ(f.series.size(), 3u);
  EXPECT_EQ(f.series[1].x.size(), 5u);  // the listed kB values
  EXPECT_EQ(f.series[2].x.size(), 3u);  // the derived ones
  EXPECT_EQ(f.xlabel, "kB [cm/MeV]");
  // The key names the markers; no label stands on the plot.
  const std::string gp = gnuplot_script(f);
  EXPECT_NE(gp.find("keyentry with lines dt 2 lc rgb '#555555' title 'zero slope: kB = 0.01327 cm/MeV'"),
            std::string::npos) << gp;
  EXPECT_NE(gp.find("keyentry with lines dt 3 lc rgb '#555555' title 'bounds: 0.01140 and 0.01510 cm/MeV'"),
            std::string::npos) << gp;
  // Labels written at the markers would show up as "set label"; the key entries above take their
  // place.
  EXPECT_EQ(gp.find("set label"), std::string::npos) << gp;
}

// The interpolation line is the polynomial through the listed (slope, kB)
// pairs: through points on a straight line it is that line, across the
// listed slopes and zero; of two equal slopes the later counts.
TEST(Figures, SlopeFigureDrawsTheInterpolationThroughTheListedKB) {
  struct Case {
    const char* name;
    std::vector<double> slopes;        // of the listed slots 1..5, kB 0.006 to 0.018
    double low, high;                  // the slopes the line spans
    double kB_at_low, kB_at_high;      // where it ends
    bool straight;                     // kB = 0.0195 - 0.0015 slope throughout
  };
  // In the second case the pairs lie on kB = 0.0195 - 0.0015 slope: slope 9 gives 0.006 and slope
  // 1 gives 0.018. As no slope is zero or below, the line is carried on to 0, where it reaches
  // 0.0195. In the third case slot 3 (0.012) replaces slot 1 (0.006) at slope 6, so the upper end
  // is at 0.012.
  for (const Case& c : {Case{"across zero", {6, 3, 0.5, -1.5, -4}, -4, 6, 0.018, 0.006, false},
                        Case{"all above zero, on a line", {9, 7, 5, 3, 1}, 0, 9, 0.0195, 0.006, true},
                        // Slope 6 twice: the later, slot 3's kB, counts.
                        Case{"a slope twice", {6, 3, 6, -1.5, -4}, -4, 6, 0.018, 0.012, false}}) {
    SCOPED_TRACE(c.name);
    Results r = fixture_results();
    for (int k = 0; k < 5; ++k) r.runs[0].sources[0].slots[k].slope_percent = c.slopes[k];
    const Series line = named(r, "run1-source1-slope").series[0];
    EXPECT_EQ(line.kind, Series::Kind::line);
    EXPECT_EQ(line.title, "interpolation through the listed kB");
    // A curve needs many samples; the five listed pairs joined up would not pass.
    ASSERT_GT(line.y.size(), 50u);
    // kB is a function of the slope here, but the slope is on the y axis. The samples therefore
    // step through y, whose ends are exact, while x is computed and gets a small tolerance.
    EXPECT_EQ(line.y.front(), c.low);
    EXPECT_EQ(line.y.back(), c.high);
    EXPECT_NEAR(line.x.front(), c.kB_at_low, 1e-12);
    EXPECT_NEAR(line.x.back(), c.kB_at_high, 1e-12);
    for (std::size_t i = 0; i < line.y.size(); ++i) {
      // Two equal slopes would put a zero into the divisor of an interpolation formula, and an
      // infinite or NaN kB would show it.
      ASSERT_TRUE(std::isfinite(line.x[i])) << i;
      if (c.straight) {
        EXPECT_NEAR(line.x[i], 0.0195 - 0.0015 * line.y[i], 1e-12) << line.y[i];
      }
    }
  }
  // Too few distinct slopes for a line: none is drawn, the points still are.
  const Figure flat = named(fixture_results(), "run1-source1-slope");
  // With no line the listed values move up to position 0, followed by the derived ones.
  ASSERT_EQ(flat.series.size(), 2u);
  EXPECT_EQ(flat.series[0].title, "listed kB values");
}

TEST(Figures, MonteCarloFigureFollowsTheSolutionOfTheRunTheBudgetIsOf) {
  // Returns a count and not a yes or no, so a figure made twice fails as well.
  const auto has = [](const Results& r, const std::string& name) {
    const std::vector<std::string> names = names_of(figures_of(r));
    return std::count(names.begin(), names.end(), name);
  };
  EXPECT_EQ(has(fixture_results(), "run1-monte-carlo"), 0);
  EXPECT_EQ(has(testing::fixture_with_budget(false), "run1-monte-carlo"), 0);  // the GUM budget only
  const std::vector<std::string> names = names_of(figures_of(testing::fixture_with_budget(true)));
  // One more than without a budget: the histogram comes in at 21, right after the solution of its
  // run, and moves the theoretical table to 22.
  ASSERT_EQ(names.size(), 2 * (1 + 8 + 1) + 2 + 1u);
  EXPECT_EQ(names[20], "run1-solution");
  EXPECT_EQ(names[21], "run1-monte-carlo");
  EXPECT_EQ(names[22], "theoretical1");

  // The budget is of the last complete run.
  Results two = testing::fixture_with_budget(true);
  // Both runs are complete at first, so the figure belongs to run 2. Marking run 2 incomplete
  // hands it back to run 1, and with no complete run left there is none.
  two.runs.push_back(two.runs[0]);
  two.runs[1].L = 0.06;
  EXPECT_EQ(has(two, "run1-monte-carlo"), 0);
  EXPECT_EQ(has(two, "run2-monte-carlo"), 1);
  two.runs[1].complete = false;
  EXPECT_EQ(has(two, "run1-monte-carlo"), 1);
  two.runs[0].complete = false;
  EXPECT_EQ(has(two, "run1-monte-carlo") + has(two, "run2-monte-carlo"), 0);
}

TEST(Figures, MonteCarloFigureIsTheHistogramWithBothIntervalsBracketed) {
  const Results r = testing::fixture_with_budget(true);
  const MonteCarloResult& mc = r.uncertainty->monte_carlo;
  const Figure f = named(r, "run1-monte-carlo");
  EXPECT_EQ(f.xlabel, "activity concentration [kBq/g]");
  // The tests use the order of the series: 0 is the histogram, 1 the GUM curve, 2 the Monte Carlo
  // interval and 3 the GUM interval.
  ASSERT_EQ(f.series.size(), 5u);
  EXPECT_EQ(f.series[0].kind, Series::Kind::bars);
  EXPECT_EQ(f.series[2].title, "Monte Carlo 95 % coverage interval");
  // A bracket is four points: up at the low end, across, and down at the high end. Each limit
  // therefore occurs twice, and y[1] is the height of the bar across.
  EXPECT_EQ(f.series[2].x, (std::vector<double>{mc.low, mc.low, mc.high, mc.high}));
  EXPECT_EQ(f.series[3].title, "GUM 95 % coverage interval");
  EXPECT_EQ(f.series[3].x, (std::vector<double>{r.uncertainty->gum.low, r.uncertainty->gum.low,
                                                r.uncertainty->gum.high, r.uncertainty->gum.high}));
  // Both brackets stand above the tallest bin, apart from each other.
  EXPECT_GT(f.series[2].y[1], 930);
  EXPECT_GT(f.series[3].y[1], f.series[2].y[1]);
  const std::string gp = gnuplot_script(f);
  EXPECT_NE(gp.find("'run1-monte-carlo.dat' index 0 using 1:2 with boxes"), std::string::npos) << gp;
  // Bars show counts by their height, so the axis has to start at 0.
  EXPECT_NE(gp.find("set yrange [0:*]"), std::string::npos);

  // The data file's first block is the histogram: each bin's centre and its count.
  testing::ScratchDir dir("figures-monte-carlo");
  // The empty gnuplot path means that scripts and data are written and nothing is drawn, so this
  // part needs no gnuplot.
  write_figures(r, (dir.path() / "fig").string(), "");
  std::vector<std::pair<double, std::int64_t>> bins;
  // A fatal assertion in a helper returns from the helper alone. This wrapper ends the test as
  // well, before the bins are read.
  ASSERT_NO_FATAL_FAILURE(testing::read_histogram(dir.read("fig/run1-monte-carlo.dat"), bins));
  ASSERT_EQ(bins.size(), mc.histogram.counts.size());
  for (std::size_t i = 0; i < bins.size(); ++i) {
    // Exact equality, so the file must give the centres at full precision. Bin 0 has its centre
    // half a width above the histogram's low edge.
    EXPECT_EQ(bins[i].first, mc.histogram.low + (double(i) + 0.5) * mc.histogram.width) << i;
    EXPECT_EQ(bins[i].second, mc.histogram.counts[i]) << i;
  }
}

// The GUM curve over the histogram: the t (or normal) density of the GUM's
// y, u_c and degrees of freedom, in trials per bin, so that its area is the
// trials' within the histogram's range and it peaks at y.
TEST(Figures, MonteCarloFigureDrawsTheGumDistributionOverTheHistogram) {
  struct Case {
    const char* name;
    double dof;
    const char* title;
    double area;  // the share of the distribution within the histogram's range
  };
  // With about 4.4 degrees of freedom the t distribution has heavy tails, and 1.2 % of it falls
  // outside the histogram. Infinite degrees of freedom stand for the normal distribution, which
  // fits inside almost entirely.
  for (const Case& c : {Case{"t", 4.4172, "GUM: t distribution, 4.4 degrees of freedom", 0.988},
                        Case{"normal", INFINITY, "GUM: normal distribution", 1.0}}) {
    SCOPED_TRACE(c.name);
    Results r = testing::fixture_with_budget(true);
    Budget& b = r.uncertainty->gum;
    // b refers into r, so the change counts for the figure, but only because named() is called
    // afterwards.
    b.effective_degrees_of_freedom = c.dof;
    const Histogram& h = r.uncertainty->monte_carlo.histogram;
    const Series curve = named(r, "run1-monte-carlo").series[1];
    EXPECT_EQ(curve.title, c.title);
    ASSERT_GT(curve.x.size(), 100u);
    EXPECT_EQ(curve.x.front(), h.low);
    // The upper edge is a computed sum, so a few units in the last place are allowed; the lower
    // edge is taken over as it is.
    EXPECT_DOUBLE_EQ(curve.x.back(), h.low + h.width * double(h.counts.size()));
    double area = 0;
    // Trapezoid rule: the step in x times the mean of the two neighbouring heights.
    for (std::size_t i = 1; i < curve.x.size(); ++i)
      area += (curve.x[i] - curve.x[i - 1]) * (curve.y[i] + curve.y[i - 1]) / 2;
    // The curve is in trials per bin, so its full area would be the 2000 trials times the bin
    // width. Dividing by that leaves the share of the distribution that lies within the range.
    EXPECT_NEAR(area / (2000 * h.width), c.area, 0.006);
    const std::size_t peak = std::max_element(curve.y.begin(), curve.y.end()) - curve.y.begin();
    // The curve is sampled, so its highest sample may lie beside the true peak; 1/200 of the
    // histogram's range is allowed.
    EXPECT_NEAR(curve.x[peak], b.activity, h.width * double(h.counts.size()) / 200);
  }
}

// Every axis says its unit, and a number shown in a key entry carries its
// unit there or in the key's title.
TEST(Figures, EveryAxisAndNumberShownCarriesItsUnit) {
  // The label has to end in square brackets with something between them, so "TDCR = T/D [1]"
  // passes and "TDCR" doesn't.
  const std::regex unit(R"(.*\[[^\]]+\]$)");
  const std::regex number(R"(\d)");
  // The fixture with the Monte Carlo budget is used because it adds the histogram figure to the
  // others.
  std::vector<Figure> all = figures_of(testing::fixture_with_budget(true));
  for (const Figure& f : all) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(std::regex_match(f.xlabel, unit)) << f.xlabel;
    EXPECT_TRUE(std::regex_match(f.ylabel, unit)) << f.ylabel;
    std::vector<std::string> shown;
    for (const Series& s : f.series) shown.push_back(s.title);
    for (const Marker& m : f.markers) shown.push_back(m.label);
    for (const std::string& t : shown) {
      // A text without a digit, such as "regression line", shows no number and needs no unit.
      if (!std::regex_search(t, number)) continue;
      // A unit in the key's title covers the entries below it: "0.00600" passes under "kB
      // [cm/MeV]". Otherwise the text itself must contain one of the listed units.
      bool has_unit = f.key_title.find('[') != std::string::npos;
      for (const char* u : {"cm/MeV", "kBq/g", " %", "degrees of freedom"}) has_unit = has_unit || t.find(u) != std::string::npos;
      EXPECT_TRUE(has_unit) << t;
    }
  }
}

// One colour and point type per kB, the key beside the plot naming each kB
// once and the two line styles.
TEST(Figures, TheoreticalFigureTellsTheKBValuesApart) {
  Results r = testing::fixture_theoretical();
  const Figure f = named(r, "theoretical1");
  EXPECT_TRUE(f.key_beside);
  EXPECT_EQ(f.key_title, "kB [cm/MeV]");
  std::vector<std::pair<int, int>> styles;
  std::size_t titled = 0;
  // The series come in pairs, solid and then dashed, for one kB, hence the step of 2.
  for (std::size_t i = 0; i < f.series.size(); i += 2) {
    const Series &d = f.series[i], &t = f.series[i + 1];
    EXPECT_FALSE(d.dashed);
    EXPECT_TRUE(t.dashed);
    EXPECT_EQ(d.colour, t.colour);
    EXPECT_EQ(d.point_type, t.point_type);
    // The dashed twin has no title, so a kB appears once in the key, by its solid line.
    EXPECT_EQ(t.title, "");
    titled += !d.title.empty();
    styles.push_back({d.colour, d.point_type});
  }
  EXPECT_EQ(titled, styles.size());
  std::sort(styles.begin(), styles.end());
  // Here the pair of colour and point type must be unique; one of the two may repeat between kB
  // values.
  EXPECT_EQ(std::adjacent_find(styles.begin(), styles.end()), styles.end());
  const std::string gp = gnuplot_script(f);
  EXPECT_NE(gp.find("set key outside right"), std::string::npos) << gp;
  // The line styles get entries of their own in a neutral grey, so that they aren't taken for one
  // of the kB values.
  EXPECT_NE(gp.find("keyentry with lines lc rgb '#333333' lw 2 title 'effD'"), std::string::npos) << gp;
  EXPECT_NE(gp.find("keyentry with lines lc rgb '#333333' lw 2 dt 2 title 'effT'"), std::string::npos) << gp;
}

TEST(GnuplotScript, QuotesOutsideTextAndDrawsBothFormatsFromItsData) {
  Figure f;
  f.name = "demo";
  f.title = "Tritium 'HTO' {sample} ^2";
  f.xlabel = "x";
  f.ylabel = "y";
  // Two points with their uncertainties. The second activity is NaN, to see how an undefined value
  // reaches the data file.
  f.series.push_back({Series::Kind::error_points, "a", 1, false, {0.5, 0.6}, {1.0, std::nan("")}, {0.1, 0.2}});
  const std::string gp = gnuplot_script(f);
  // Inside single quotes gnuplot reads '' as one quote, so the title can't end its string early.
  // With noenhanced the braces and the ^ are drawn as they stand and not read as markup.
  EXPECT_NE(gp.find("set title 'Tritium ''HTO'' {sample} ^2' noenhanced"), std::string::npos) << gp;
  EXPECT_NE(gp.find("set output 'demo.svg'"), std::string::npos);
  EXPECT_NE(gp.find("set output 'demo.png'"), std::string::npos);
  EXPECT_NE(gp.find("'demo.dat' index 0 using 1:2:3 with yerrorbars"), std::string::npos);
  // gnuplot can run shell commands through system; the script must not contain the word at all.
  EXPECT_EQ(gp.find("system"), std::string::npos);
  const std::string dat = gnuplot_data(f);
  // The row with NaN is kept, so the lines of the file still match the points one by one, and
  // gnuplot treats the value as undefined.
  EXPECT_NE(dat.find("\n0.5 1 0.1\n0.6 NaN 0.2\n"), std::string::npos) << dat;

  // A title of two lines (the run, then the figure) stays two lines on the
  // plot and one in the comments of both files.
  f.title = "Run 2, L = 0.06\nSource 'A'";
  const std::string two = gnuplot_script(f);
  // gnuplot doesn't turn \n into a line break inside single quotes. The break is therefore a
  // double-quoted piece, joined to the two single-quoted lines with dots.
  EXPECT_NE(two.find("set title 'Run 2, L = 0.06'.\"\\n\".'Source ''A''' noenhanced\n"), std::string::npos) << two;
  // rfind with position 0 tests the start of the text. The two lines must become one in the
  // comment, as anything after a line break would be read as a command.
  EXPECT_EQ(two.rfind("# Run 2, L = 0.06 Source 'A'\n", 0), 0u) << two;
  EXPECT_EQ(gnuplot_data(f).rfind("# Run 2, L = 0.06 Source 'A'\n", 0), 0u);
}


TEST(WriteFigures, WithoutGnuplotTheScriptsAndDataAreStillWritten) {
  testing::ScratchDir dir("figures-none");
  const std::string folder = (dir.path() / "fig").string();
  // An empty path stands for a gnuplot that was not found, whatever is installed on the machine.
  const FiguresWritten w = write_figures(fixture_results(), folder, "");
  EXPECT_FALSE(w.gnuplot_found);
  EXPECT_TRUE(w.svg_files.empty());
  EXPECT_TRUE(fs::exists(fs::path(folder) / "run1-source2-slot8.gp"));
  EXPECT_TRUE(fs::exists(fs::path(folder) / "run1-solution.dat"));
  EXPECT_FALSE(fs::exists(fs::path(folder) / "run1-solution.svg"));
}

TEST(WriteFigures, GnuplotThatFailsIsNamedPerFigure) {
  testing::ScratchDir dir("figures-failing");
  dir.write("gnuplot", "#!/bin/sh\necho \"line 3: undefined variable\" >&2\nexit 1\n");
  ::chmod((dir.path() / "gnuplot").c_str(), 0755);
  const FiguresWritten w =
      write_figures(testing::fixture_theoretical(), (dir.path() / "fig").string(),
                    (dir.path() / "gnuplot").string());
  // The theoretical fixture gives a single figure, so one problem is expected. Its text is the
  // script's name followed by what the program printed.
  ASSERT_EQ(w.problems.size(), 1u);
  EXPECT_EQ(w.problems[0], "theoretical1.gp: line 3: undefined variable");
  EXPECT_TRUE(w.svg_files.empty());
  // No file with the error output is left in the user's folder.
  EXPECT_FALSE(fs::exists(dir.path() / "fig" / "theoretical1.err"));
}

TEST(WriteFigures, GnuplotDrawsEverySvgAndPng) {
  const std::string gnuplot = find_gnuplot();
  // Skipped and not failed where gnuplot is absent; the tests above cover the scripts and data
  // without it.
  if (gnuplot.empty()) GTEST_SKIP() << "gnuplot is not installed (tools/install-deps test)";
  testing::ScratchDir dir("figures");
  const std::string folder = (dir.path() / "fig").string();
  const Results r = testing::fixture_with_budget(true);  // the histogram figure too
  const FiguresWritten w = write_figures(r, folder, gnuplot);
  EXPECT_TRUE(w.problems.empty()) << testing::joined(w.problems);
  ASSERT_EQ(w.svg_files.size(), figures_of(r).size());
  // The raw string needs the delimiter `re`, because the pattern itself contains )\" and would end
  // a plain one there.
  const std::regex font_size(R"re(font-size="([0-9.]+)")re");
  for (const Figure& f : figures_of(r)) {
    const std::string svg = dir.read("fig/" + f.name + ".svg");
    EXPECT_NE(svg.find("width=\"400\" height=\"" + std::to_string(f.height) + "\""), std::string::npos) << f.name;
    // No text below 13 px of the 400: 10 px across a phone's 320.
    std::size_t texts = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), font_size); it != std::sregex_iterator(); ++it, ++texts)
      EXPECT_GE(std::stod((*it)[1]), 13.0) << f.name;
    // Makes sure that sizes were found at all; with no match the loop above would pass without
    // checking anything.
    EXPECT_GT(texts, 5u) << f.name;
    const std::string png = dir.read("fig/" + f.name + ".png");
    // Fatal, as the width and height are read from bytes 16 to 23 below.
    ASSERT_GT(png.size(), 24u) << f.name;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // 800 x twice the height in the IHDR chunk, big-endian.
    const int h = 2 * f.height;
    // 800 is 0x0320, so the width is 00 00 03 20. The height starts with two zero bytes and ends
    // with its own two: 600 would be 02 58. The length 6 is given because a string literal with
    // zero bytes would otherwise end at the first one.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x20\0\0", 6) + char(h >> 8) + char(h & 0xff)) << f.name;
  }
  EXPECT_NE(dir.read("fig/run1-source1-slot6.svg").find("kB = 0.01327 cm/MeV (zero slope)"),
            std::string::npos);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// What leaves the private folder: a drawing gnuplot finished. A cut file
// (a full disk) or markup that would run something is refused.
TEST(FinishedDrawings, OnlyWholeSvgAndPngPass) {
  // The accepted sample has what a simple search for < and > could trip over: a prolog, both kinds
  // of quotes, an entity and a > inside a comment. Each of the others breaks one rule: unfinished,
  // wrongly nested, more than one root, a root other than svg, or content that could run.
  const struct {
    const char* name;
    std::string svg;
    bool whole;
  } svgs[] = {
      {"gnuplot's form", "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg width='800'>\n<g id=\"a\"><path d='M 0 0'/>"
                         "<text>a &lt; b</text></g>\n<!-- a > note --></svg>\n", true},
      {"cut in a tag", "<svg><g><path d='M 0 0'", false},
      {"cut after an element", "<svg><g></g>", false},
      {"no root end", "<svg><g></g></g>", false},
      {"crossed elements", "<svg><g><text></g></text></svg>", false},
      {"markup after the root", "<svg></svg><script>x()</script>", false},
      {"two roots", "<svg></svg><svg></svg>", false},
      {"another root", "<html></html>", false},
      {"a script", "<svg><script>alert(1)</script></svg>", false},
      {"an event attribute", "<svg><rect onload=\"x()\"/></svg>", false},
      {"a quote never closed", "<svg><rect width='8/></svg>", false},
      {"empty", "", false},
  };
  for (const auto& c : svgs) EXPECT_EQ(publish_detail::whole_svg(c.svg), c.whole) << c.name;

  // The lengths are given because the bytes contain zeros. The end chunk is 12 bytes: a length of
  // zero, the type IEND and its checksum.
  const std::string signature("\x89PNG\r\n\x1a\n", 8), iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  // The header chunk announces 13 bytes (\r); with the 4 of its checksum that makes the 17 filler
  // bytes. As they are plain x and the image still passes, the check goes by the structure and not
  // by the checksums.
  const std::string body = std::string("\0\0\0\rIHDR", 8) + std::string(17, 'x');
  EXPECT_TRUE(publish_detail::whole_png(signature + body + iend));
  EXPECT_FALSE(publish_detail::whole_png(signature + body));                        // cut before its end
  EXPECT_FALSE(publish_detail::whole_png(signature + body + iend.substr(0, 11)));  // cut inside it
  EXPECT_FALSE(publish_detail::whole_png("GIF89a" + body + iend));
}

TEST(FigureFiles, AreTheNamesThisProgramGives) {
  // The whole name has to fit: something before it (my-run1) or after it (svg~) rules it out.
  // Numbers may have several digits, as in run12, but can't be absent, as in theoretical.svg.
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {"run1-source2-slot6.svg", true}, {"run12-source3-slope.png", true}, {"run1-source1-every-kb.svg", true}, {"run1-solution.gp", true},
      {"run2-monte-carlo.dat", true},   {"theoretical1.svg", true},        {"run1-source2-slot6.err", false},
      {"run1-source2.svg", false},      {"runx-solution.svg", false},      {"theoretical.svg", false},
      {"notes.txt", false},             {"run1-solution.svg~", false},     {"my-run1-solution.svg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_figure_file(c.name), c.ours) << c.name;
}

// The figures of an earlier run are gone when the new ones come in; the
// user's own files beside them stay.
TEST(WriteFigures, TheFiguresOfAnEarlierRunAreRemovedAndNothingElse) {
  testing::ScratchDir dir("figures-earlier");
  fs::create_directory(dir.path() / "fig");
  // The results below have no such run, so nothing overwrites these two files; they can only
  // disappear by being removed. Their names fit the pattern of a figure, and notes.txt doesn't.
  dir.write("fig/run3-source9-slot1.svg", "<svg/>");
  dir.write("fig/run3-source9-slot1.gp", "stale");
  dir.write("fig/notes.txt", "mine");
  write_figures(testing::fixture_theoretical(), (dir.path() / "fig").string(), "");
  EXPECT_FALSE(fs::exists(dir.path() / "fig/run3-source9-slot1.svg"));
  EXPECT_FALSE(fs::exists(dir.path() / "fig/run3-source9-slot1.gp"));
  EXPECT_EQ(dir.read("fig/notes.txt"), "mine");
  EXPECT_TRUE(fs::exists(dir.path() / "fig/theoretical1.gp"));
}

// gnuplot ends well but its drawing is cut (a full disk): the figure is
// said and not moved in.
TEST(WriteFigures, ADrawingCutShortIsSaidAndNotMovedIn) {
  testing::ScratchDir dir("figures-cut");
  // Exits with 0, so the exit status gives no sign of trouble and the content of the drawing must
  // be looked at. The script writes to a relative path, so it counts on being started in the
  // folder where the drawing is expected.
  dir.write("gnuplot", "#!/bin/sh\nprintf '<svg><g>' > theoretical1.svg\nexit 0\n");
  ::chmod((dir.path() / "gnuplot").c_str(), 0755);
  const FiguresWritten w = write_figures(testing::fixture_theoretical(), (dir.path() / "fig").string(),
                                         (dir.path() / "gnuplot").string());
  ASSERT_EQ(w.problems.size(), 1u);
  EXPECT_EQ(w.problems[0], "theoretical1.gp: gnuplot did not finish theoretical1.svg (is the disk full?)");
  // The cut drawing must reach neither the returned result nor the folder.
  EXPECT_TRUE(w.svg.empty());
  EXPECT_FALSE(fs::exists(dir.path() / "fig/theoretical1.svg"));
}

}  // namespace
}  // namespace orv
