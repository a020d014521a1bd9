// The character diagram of activity against TDCR, on the report and on the
// screen. The main fixture has exact binary scale values (activities 0..20,
// so one line is 1 kBq/g), which makes every line boundary exact and lets the
// expected grid be written down by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "memory_dialogue.h"
#include "text_lines.h"
#include "report/diagram.h"
#include "report/report.h"

namespace orv {
namespace {

using Capture = testing::Dialogue;

struct Pt {
  double A, ERR, TDCR;
};

SlotResult points(std::initializer_list<Pt> pts) {
  SlotResult slot;
  slot.complete = true;
  for (const Pt& q : pts) {
    PointResult& p = slot.points.emplace_back();
    p.point = static_cast<std::int32_t>(slot.points.size());
    p.activity = q.A;
    p.activity_uncertainty = q.ERR;
    p.tdcr = q.TDCR;
  }
  return slot;
}

// The first NP points of `slot` at kB value XKB, with mean activity ACT +- SIGMA.
SlotResult at(SlotResult slot, std::int32_t NP, double XKB, double ACT, double SIGMA) {
  slot.points.resize(static_cast<std::size_t>(NP));
  slot.kB = XKB;
  slot.activity = ACT;
  slot.sigma = SIGMA;
  return slot;
}

// The diagram needs no rates: it is drawn under printing option 2, without
// the point tables.
const CountingData kNoRates{};

// Points 1 and 2 span the scale (20 down to 0, TDCR 1.0 down to 0.9); point 3
// sits on the boundary of lines 5 and 6 with a bar of +-1.
const SlotResult kExact = points({{20, 0, 1.0}, {0, 0, 0.9}, {15, 1, 0.95}});
constexpr double kACT = 10, kSIGMA = 2;

// The 62 cells of one grid line with the given marks.
std::string cells(std::initializer_list<std::pair<int, char>> marks = {}) {
  std::string c(62, ' ');
  for (auto [cell, ch] : marks) c[static_cast<std::size_t>(cell - 1)] = ch;
  return c;
}

// The cells of line L of the exact fixture.
std::string exact_cells(int L) {
  switch (L) {
    case 1: return cells({{61, '1'}});
    case 4: case 7: return cells({{31, '!'}});
    case 5: case 6: return cells({{31, '3'}});  // on the boundary: drawn on both lines
    case 8: case 9: case 11: case 12: case 13: return cells({{62, '!'}});
    case 10: return cells({{62, '*'}});  // the mean 10 lies in [10, 11) only
    case 20: case 21: return cells({{1, '2'}});
    default: return cells();
  }
}

// 1X and the line's lower bound in F9.4 (report) or F7.2 (screen), then the axis.
const char* const kReportLabels[] = {"   19.0000-", "   14.0000-", "    9.0000-", "    4.0000-",
                                     "   -1.0000-"};
const char* const kScreenLabels[] = {"   19.00-", "   14.00-", "    9.00-", "    4.00-",
                                     "   -1.00-"};

const std::string kReportTicks = std::string(11, ' ') + "!--------------!--------------!" +
                                 "--------------!--------------!";
const std::string kScreenTicks = std::string(9, ' ') + "!--------------!--------------!" +
                                 "--------------!--------------!";

// Report and screen records of a diagram: where the grid starts in each.
constexpr std::size_t kReportGrid = 4;  // blank, kB heading, blank, diagram heading
constexpr std::size_t kScreenGrid = 3;  // blank, heading, blank

// The report copy of a diagram printed with its kB heading (option 2).
std::vector<std::string> report_of(const SlotResult& p, std::int32_t NP, double ACT,
                                   double SIGMA) {
  Capture c;
  DESSIN(c.report, c.screen, Printing::diagrams, 1, kNoRates, 1, at(p, NP, 0.01, ACT, SIGMA));
  auto rep = c.report_records();
  EXPECT_EQ(rep.size(), kReportGrid + 21 + 4);
  rep.resize(kReportGrid + 21 + 4);
  return rep;
}

TEST(Diagram, ReportCopyByteForByte) {
  Capture c;
  DESSIN(c.report, c.screen, Printing::diagrams, 1, kNoRates, 3, at(kExact, 3, 0.0075, kACT, kSIGMA));
  std::vector<std::string> expected = {
      "", " *  kB=  .00750 cm/MeV", "",
      " A [kBq/g]" + std::string(26, ' ') + "ACT =   10.00000 +- 2.00000 kBq/g"};
  for (int L = 1; L <= 21; ++L) {
    const std::string margin =
        (L - 1) % 5 == 0 ? kReportLabels[(L - 1) / 5] : std::string(10, ' ') + "!";
    expected.push_back(margin + exact_cells(L));
  }
  expected.push_back(kReportTicks);
  expected.push_back(std::string(6, ' ') + "   .900        " + "   .925        " +
                     "   .950        " + "   .975        " + "    1.0");
  expected.push_back(std::string(69, ' ') + "TDCR");
  expected.push_back(" Distance between succeeding lines = 1.0000 ,  columns = .0017");
  EXPECT_EQ(c.report_records(), expected);
}

TEST(Diagram, ScreenCopyAloneWhenTheKbValueIsNotPrinted) {
  Capture c;
  DESSIN(c.report, c.screen, Printing::interpolated_only, 0, kNoRates, 3, at(kExact, 3, 0.0075, kACT, kSIGMA));
  EXPECT_EQ(c.report.bytes(), "");
  std::vector<std::string> expected = {
      "", " A [kBq/g]" + std::string(20, ' ') + "SOURCE No. = 3" + std::string(10, ' ') +
              "  kB=  .00750 cm/MeV",
      ""};
  for (int L = 1; L <= 21; ++L) {
    const std::string margin =
        (L - 1) % 5 == 0 ? kScreenLabels[(L - 1) / 5] : std::string(8, ' ') + "!";
    expected.push_back(margin + exact_cells(L));
  }
  expected.push_back(kScreenTicks);
  expected.push_back(std::string(5, ' ') + "   .900        " + "   .925        " +
                     "   .950        " + "   .975        " + "  1.000" + " TDCR");
  EXPECT_EQ(c.screen_records(), expected);
}

// End columns of the numbers in a label record.
std::vector<int> number_ends(const std::string& rec) {
  std::vector<int> out;
  for (const auto& [word, end] : testing::words_with_end_columns(rec))
    if (word != "TDCR") out.push_back(end);
  return out;
}

TEST(Diagram, AxisGridAndLabelsAlignOnBothCopies) {
  const SlotResult p = points({{40.1, 0.2, 0.55}, {39.7, 0.2, 0.63}, {40.3, 0.2, 0.71},
                                {39.9, 0.2, 0.85}, {40.0, 0.2, 0.97}});
  Capture c;
  DESSIN(c.report, c.screen, Printing::diagrams, 1, kNoRates, 1, at(p, 5, 0.0123, 40.0, 0.1));
  const auto rep = c.report_records();
  const auto scr = c.screen_records();
  ASSERT_EQ(rep.size(), kReportGrid + 21 + 4);
  ASSERT_EQ(scr.size(), kScreenGrid + 21 + 2);

  struct Copy {
    const char* name;
    const std::vector<std::string>& recs;
    std::size_t grid;
    std::size_t axis_column;  // vertical axis; grid cells follow it
    std::vector<int> ticks, label_ends;
    std::size_t tdcr_record;  // TDCR's record after the ticks, and its first column
    std::size_t tdcr_column;
  };
  const Copy copies[] = {
      {"report", rep, kReportGrid, 11, {12, 27, 42, 57, 72}, {13, 28, 43, 58, 73}, 2, 70},
      {"screen", scr, kScreenGrid, 9, {10, 25, 40, 55, 70}, {12, 27, 42, 57, 72}, 1, 74},
  };
  for (const Copy& k : copies) {
    SCOPED_TRACE(k.name);
    for (int L = 1; L <= 21; ++L) {
      const std::string& line = k.recs[k.grid + static_cast<std::size_t>(L) - 1];
      ASSERT_EQ(line.size(), k.axis_column + 62) << line;
      EXPECT_EQ(line[k.axis_column - 1], (L - 1) % 5 == 0 ? '-' : '!') << L;
      // The same grid on both copies.
      EXPECT_EQ(line.substr(k.axis_column), rep[kReportGrid + static_cast<std::size_t>(L) - 1].substr(11));
    }
    const std::string& ticks = k.recs[k.grid + 21];
    std::vector<int> bangs;
    for (std::size_t i = 0; i < ticks.size(); ++i)
      if (ticks[i] == '!') bangs.push_back(static_cast<int>(i) + 1);
    EXPECT_EQ(bangs, k.ticks);
    EXPECT_EQ(ticks.find_first_not_of(' '), static_cast<std::size_t>(k.ticks.front() - 1));
    EXPECT_EQ(ticks.size(), static_cast<std::size_t>(k.ticks.back()));
    EXPECT_EQ(number_ends(k.recs[k.grid + 22]), k.label_ends);
    const std::string& name_rec = k.recs[k.grid + 21 + k.tdcr_record];
    EXPECT_EQ(name_rec.find("TDCR"), k.tdcr_column - 1);
    EXPECT_EQ(name_rec.size(), k.tdcr_column + 3);
  }
}

// The cell a point was drawn in, from the report grid; 0 when not drawn.
int drawn_cell(const std::vector<std::string>& rep, char symbol) {
  for (std::size_t L = 0; L < 21; ++L) {
    const std::string& line = rep[kReportGrid + L];
    const std::size_t at = line.find(symbol, 11);
    if (at != std::string::npos) return static_cast<int>(at) - 10;
  }
  return 0;
}

TEST(Diagram, ColumnOfAPoint) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The column width as the scale forms it from its smallest TDCR.
  auto width = [](float MINX) { return static_cast<float>((1.0 - MINX) / 60); };
  struct Case {
    const char* what;
    float X, MINX;
    std::int32_t cell;
  };
  const Case cases[] = {
      {"TDCR 1.0", 1.0f, 0.9f, 61},
      {"smallest .9: quotient 60.0000003", 0.9f, 0.9f, 1},
      {"smallest .7: quotient 59.9999981", 0.7f, 0.7f, 2},
      {"a whole 45 columns from 1.0 falls just short", 0.925f, 0.9f, 17},
      {"no point below 1.0", 1.0f, 1.0f, 61},
      {"half a column above 1.0", 1.0f + 0.5f * width(0.9f), 0.9f, 61},
      {"one column above 1.0", 1.0f + width(0.9f), 0.9f, 61},
      {"far above 1.0", 1.5f, 0.9f, 61},
      {"not a number", nan, 0.9f, 61},
  };
  for (const Case& k : cases)
    EXPECT_EQ(diagram_column(k.X, 1.0f, width(k.MINX)), k.cell) << k.what;
}

TEST(Diagram, PointsAreDrawnInTheirColumns) {
  struct Case {
    const char* what;
    SlotResult pts;
    std::int32_t NP;
    std::vector<std::pair<char, int>> cells;
  };
  const Case cases[] = {
      {"smallest TDCR .9 in cell 1", points({{10, 1, 1.0}, {11, 1, 0.9}}), 2,
       {{'1', 61}, {'2', 1}}},
      {"smallest TDCR .7 in cell 2", points({{10, 1, 1.0}, {11, 1, 0.7}}), 2,
       {{'1', 61}, {'2', 2}}},
      {"no TDCR below 1.0", points({{10, 1, 1.0}, {11, 1, 1.0}}), 2, {{'1', 61}, {'2', 61}}},
      {"a TDCR columns above 1.0 stays out of the mean's cell",
       points({{10, 1, 0.9}, {11, 1, 1.2}}), 2, {{'1', 1}, {'2', 61}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto rep = report_of(k.pts, k.NP, 10.5, 0.5);
    for (auto [symbol, cell] : k.cells) EXPECT_EQ(drawn_cell(rep, symbol), cell) << symbol;
    for (std::size_t L = 0; L < 21; ++L) {
      const char mean_cell = rep[kReportGrid + L].back();
      EXPECT_TRUE(mean_cell == ' ' || mean_cell == '!' || mean_cell == '*') << L;
    }
  }
}

TEST(Diagram, LaterSymbolsWinAndBarsFillOnlyBlankCells) {
  // Points 3 and 4 share TDCR .95. Line 5 covers 15..16: both symbols fall in
  // it and point 4's shows. Line 6 covers 14..15: point 3 lies on its upper
  // boundary, and point 4's bar (12.5..18.5) must not hide it. Line 4 (16..17)
  // holds point 4's bar alone.
  const auto rep =
      report_of(points({{20, 0, 1.0}, {0, 0, 0.9}, {15, 0, 0.95}, {15.5, 3, 0.95}}), 4, kACT,
                kSIGMA);
  auto cell31 = [&](int L) { return rep[kReportGrid + static_cast<std::size_t>(L) - 1][11 + 30]; };
  EXPECT_EQ(cell31(3), '!');
  EXPECT_EQ(cell31(4), '!');
  EXPECT_EQ(cell31(5), '4');
  EXPECT_EQ(cell31(6), '3');
  EXPECT_EQ(cell31(7), '!');
  EXPECT_EQ(cell31(8), '!');
  EXPECT_EQ(cell31(9), ' ');
}

TEST(Diagram, LineBoundsAreSteppedDownInSinglePrecision) {
  // Scale 1000..1002, DELY = .1 rounded to single; each step rounds to single
  // again, so the labels drift from the exact 1001.9, 1001.4, ... by 1e-4 per
  // five lines.
  const auto rep = report_of(points({{1002, 0, 0.9}, {1000, 0, 1.0}}), 2, 1001.0, 0.5);
  std::vector<std::string> labels;
  for (std::size_t L = 0; L < 21; L += 5) labels.push_back(rep[kReportGrid + L].substr(0, 11));
  EXPECT_EQ(labels, (std::vector<std::string>{" 1001.9000-", " 1001.4001-", " 1000.9003-",
                                              " 1000.4004-", "  999.9005-"}));
}

TEST(Diagram, FlatScaleDrawsAPointOnEveryLineAndNoMean) {
  // Every activity equal and no uncertainty: MAXY = MINY, so DELY = 0 and each
  // line is the single value 5; the half-open mean interval is then empty.
  const auto rep = report_of(points({{5, 0, 0.9}, {5, 0, 1.0}}), 2, 5.0, 0.0);
  const std::string grid = cells({{1, '1'}, {61, '2'}, {62, '!'}});
  for (std::size_t L = 0; L < 21; ++L) EXPECT_EQ(rep[kReportGrid + L].substr(11), grid) << L;
  EXPECT_EQ(rep[kReportGrid].substr(0, 11), "    5.0000-");
  EXPECT_EQ(rep.back(), " Distance between succeeding lines =  .0000 ,  columns = .0017");
}

TEST(Diagram, NoTdcrSpreadGivesOneColumnAndZeroWidth) {
  const auto rep = report_of(points({{10, 0.5, 1.0}, {11, 0.5, 1.0}}), 2, 10.5, 0.5);
  EXPECT_EQ(rep[kReportGrid + 22], std::string(6, ' ') + "  1.000        " + "  1.000        " +
                                       "  1.000        " + "  1.000        " + "    1.0");
  EXPECT_EQ(rep.back().substr(rep.back().size() - 6), " .0000");
}

}  // namespace
}  // namespace orv
