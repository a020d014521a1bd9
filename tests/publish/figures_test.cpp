#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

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

std::vector<std::string> names_of(const std::vector<Figure>& figures) {
  std::vector<std::string> names;
  for (const Figure& f : figures) names.push_back(f.name);
  return names;
}

TEST(Figures, OnePerSlotAndSourceSlopeSolutionAndTheoreticalTable) {
  const std::vector<std::string> names = names_of(figures_of(fixture_results()));
  ASSERT_EQ(names.size(), 2 * (8 + 1) + 1 + 1u);
  EXPECT_EQ(names.front(), "run1-source1-slot1");
  EXPECT_EQ(names[8], "run1-source1-slope");
  EXPECT_EQ(names[17], "run1-source2-slope");
  EXPECT_EQ(names[18], "run1-solution");
  EXPECT_EQ(names[19], "theoretical1");
}

TEST(Figures, RunThatStoppedHasNoSolutionAndNothingFiniteIsNoFigure) {
  Results r = fixture_results();
  r.runs[0].complete = false;
  for (PointResult& p : r.runs[0].sources[1].slots[0].points) p.activity = std::nan("");
  r.runs[0].sources[1].slots[0].activity = std::nan("");
  r.runs[0].sources[1].slots[0].regression_intercept = std::nan("");  // as a regression on NaN gives
  const std::vector<std::string> names = names_of(figures_of(r));
  EXPECT_EQ(std::count(names.begin(), names.end(), "run1-solution"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "run1-source2-slot1"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "run1-source2-slot2"), 1);
}

TEST(Figures, SlotFigureIsTheTwinOfTheDiagram) {
  const Results r = fixture_results();
  const Figure f = figures_of(r)[5];  // source 1, the zero-slope slot
  EXPECT_NE(f.title.find("kB = 0.01327 cm/MeV (zero slope)"), std::string::npos) << f.title;
  EXPECT_EQ(f.xlabel, "TDCR (T/D)");
  EXPECT_EQ(f.ylabel, "activity concentration [kBq/g]");
  const SlotResult& k = r.runs[0].sources[0].slots[5];
  const auto kind = [&](Series::Kind want) {
    return std::find_if(f.series.begin(), f.series.end(), [&](const Series& s) { return s.kind == want; });
  };
  const auto points = kind(Series::Kind::error_points);
  ASSERT_NE(points, f.series.end());
  EXPECT_EQ(points->y[2], k.points[2].activity);
  EXPECT_EQ(points->dy[2], k.points[2].activity_uncertainty);
  const auto band = kind(Series::Kind::band);
  ASSERT_NE(band, f.series.end());
  EXPECT_EQ(band->y[0], k.activity - k.sigma);
  EXPECT_EQ(band->dy[0], k.activity + k.sigma);
  // The regression line spans the points' TDCR range.
  const auto line = std::find_if(f.series.begin(), f.series.end(), [](const Series& s) {
    return s.title == "regression line";
  });
  ASSERT_NE(line, f.series.end());
  EXPECT_EQ(line->x.front(), k.points[2].tdcr);
  EXPECT_EQ(line->y.back(), k.regression_intercept + k.regression_slope * k.points[0].tdcr);
}

TEST(Figures, SlopeFigureMarksTheZeroSlopeKBAndItsBounds) {
  const Figure f = figures_of(fixture_results())[8];
  std::vector<double> vertical;
  for (const Marker& m : f.markers)
    if (m.vertical) vertical.push_back(m.at);
  EXPECT_EQ(vertical, (std::vector<double>{0.01326969, 0.0151, 0.0114}));
  ASSERT_EQ(f.series.size(), 2u);
  EXPECT_EQ(f.series[0].x.size(), 5u);  // the listed kB values
  EXPECT_EQ(f.series[1].x.size(), 3u);  // the derived ones
  EXPECT_EQ(f.xlabel, "kB [cm/MeV]");
}

TEST(Figures, MonteCarloFigureFollowsTheSolutionOfTheRunTheBudgetIsOf) {
  const auto has = [](const Results& r, const std::string& name) {
    const std::vector<std::string> names = names_of(figures_of(r));
    return std::count(names.begin(), names.end(), name);
  };
  EXPECT_EQ(has(fixture_results(), "run1-monte-carlo"), 0);
  EXPECT_EQ(has(testing::fixture_with_budget(false), "run1-monte-carlo"), 0);  // the GUM budget only
  const std::vector<std::string> names = names_of(figures_of(testing::fixture_with_budget(true)));
  ASSERT_EQ(names.size(), 2 * (8 + 1) + 2 + 1u);
  EXPECT_EQ(names[18], "run1-solution");
  EXPECT_EQ(names[19], "run1-monte-carlo");
  EXPECT_EQ(names[20], "theoretical1");

  // The budget is of the last complete run.
  Results two = testing::fixture_with_budget(true);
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
  const Figure f = figures_of(r)[19];
  EXPECT_EQ(f.xlabel, "activity concentration [kBq/g]");
  ASSERT_EQ(f.series.size(), 4u);
  EXPECT_EQ(f.series[0].kind, Series::Kind::bars);
  EXPECT_EQ(f.series[1].title, "Monte Carlo 95 % coverage interval");
  EXPECT_EQ(f.series[1].x, (std::vector<double>{mc.low, mc.low, mc.high, mc.high}));
  EXPECT_EQ(f.series[2].title, "GUM 95 % coverage interval");
  EXPECT_EQ(f.series[2].x, (std::vector<double>{r.uncertainty->gum.low, r.uncertainty->gum.low,
                                                r.uncertainty->gum.high, r.uncertainty->gum.high}));
  // Both brackets stand above the tallest bin, apart from each other.
  EXPECT_GT(f.series[1].y[1], 930);
  EXPECT_GT(f.series[2].y[1], f.series[1].y[1]);
  const std::string gp = gnuplot_script(f);
  EXPECT_NE(gp.find("'run1-monte-carlo.dat' index 0 using 1:2 with boxes"), std::string::npos) << gp;
  EXPECT_NE(gp.find("set yrange [0:*]"), std::string::npos);

  // The data file's first block is the histogram: each bin's centre and its count.
  testing::ScratchDir dir("figures-monte-carlo");
  write_figures(r, (dir.path() / "fig").string(), "");
  std::vector<std::pair<double, std::int64_t>> bins;
  ASSERT_NO_FATAL_FAILURE(testing::read_histogram(dir.read("fig/run1-monte-carlo.dat"), bins));
  ASSERT_EQ(bins.size(), mc.histogram.counts.size());
  for (std::size_t i = 0; i < bins.size(); ++i) {
    EXPECT_EQ(bins[i].first, mc.histogram.low + (double(i) + 0.5) * mc.histogram.width) << i;
    EXPECT_EQ(bins[i].second, mc.histogram.counts[i]) << i;
  }
}

TEST(GnuplotScript, QuotesOutsideTextAndDrawsBothFormatsFromItsData) {
  Figure f;
  f.name = "demo";
  f.title = "Tritium 'HTO' {sample} ^2";
  f.xlabel = "x";
  f.ylabel = "y";
  f.series.push_back({Series::Kind::error_points, "a", 1, false, {0.5, 0.6}, {1.0, std::nan("")}, {0.1, 0.2}});
  const std::string gp = gnuplot_script(f);
  EXPECT_NE(gp.find("set title 'Tritium ''HTO'' {sample} ^2' noenhanced"), std::string::npos) << gp;
  EXPECT_NE(gp.find("set output 'demo.svg'"), std::string::npos);
  EXPECT_NE(gp.find("set output 'demo.png'"), std::string::npos);
  EXPECT_NE(gp.find("'demo.dat' index 0 using 1:2:3 with yerrorbars"), std::string::npos);
  EXPECT_EQ(gp.find("system"), std::string::npos);
  const std::string dat = gnuplot_data(f);
  EXPECT_NE(dat.find("\n0.5 1 0.1\n0.6 NaN 0.2\n"), std::string::npos) << dat;
}

TEST(WriteFigures, WithoutGnuplotTheScriptsAndDataAreStillWritten) {
  testing::ScratchDir dir("figures-none");
  const std::string folder = (dir.path() / "fig").string();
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
  ASSERT_EQ(w.problems.size(), 1u);
  EXPECT_EQ(w.problems[0], "theoretical1.gp: line 3: undefined variable");
  EXPECT_TRUE(w.svg_files.empty());
  EXPECT_FALSE(fs::exists(dir.path() / "fig" / "theoretical1.err"));
}

TEST(WriteFigures, GnuplotDrawsEverySvgAndPng) {
  const std::string gnuplot = find_gnuplot();
  if (gnuplot.empty()) GTEST_SKIP() << "gnuplot is not installed (tools/install-deps test)";
  testing::ScratchDir dir("figures");
  const std::string folder = (dir.path() / "fig").string();
  const Results r = testing::fixture_with_budget(true);  // the histogram figure too
  const FiguresWritten w = write_figures(r, folder, gnuplot);
  EXPECT_TRUE(w.problems.empty()) << testing::joined(w.problems);
  ASSERT_EQ(w.svg_files.size(), figures_of(r).size());
  for (const Figure& f : figures_of(r)) {
    const std::string svg = dir.read("fig/" + f.name + ".svg");
    EXPECT_NE(svg.find("width=\"800\" height=\"500\""), std::string::npos) << f.name;
    const std::string png = dir.read("fig/" + f.name + ".png");
    ASSERT_GT(png.size(), 24u) << f.name;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // 800 x 500 in the IHDR chunk, big-endian.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x20\0\0\x01\xf4", 8)) << f.name;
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

  const std::string signature("\x89PNG\r\n\x1a\n", 8), iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  const std::string body = std::string("\0\0\0\rIHDR", 8) + std::string(17, 'x');
  EXPECT_TRUE(publish_detail::whole_png(signature + body + iend));
  EXPECT_FALSE(publish_detail::whole_png(signature + body));                        // cut before its end
  EXPECT_FALSE(publish_detail::whole_png(signature + body + iend.substr(0, 11)));  // cut inside it
  EXPECT_FALSE(publish_detail::whole_png("GIF89a" + body + iend));
}

TEST(FigureFiles, AreTheNamesThisProgramGives) {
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
  dir.write("gnuplot", "#!/bin/sh\nprintf '<svg><g>' > theoretical1.svg\nexit 0\n");
  ::chmod((dir.path() / "gnuplot").c_str(), 0755);
  const FiguresWritten w = write_figures(testing::fixture_theoretical(), (dir.path() / "fig").string(),
                                         (dir.path() / "gnuplot").string());
  ASSERT_EQ(w.problems.size(), 1u);
  EXPECT_EQ(w.problems[0], "theoretical1.gp: gnuplot did not finish theoretical1.svg (is the disk full?)");
  EXPECT_TRUE(w.svg.empty());
  EXPECT_FALSE(fs::exists(dir.path() / "fig/theoretical1.svg"));
}

}  // namespace
}  // namespace orv
