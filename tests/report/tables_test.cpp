// The kB heading and the three point tables of one source at one kB value.
// Expected records were formed by hand from the layouts (field widths and
// decimals), with the single-precision roundings worked out separately.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "memory_dialogue.h"
#include "text_lines.h"
#include "report/report.h"
#include "core/ending.h"

namespace orv {
namespace {

using Capture = testing::Dialogue;
using testing::words_with_end_columns;

// The source the tables are of.
constexpr std::int32_t kIS = 3;

// A slot of source kIS at kB .0075 with mean activity 12.345678 +- .001, and
// the net rates of its points.
struct Points {
  CountingData cd;
  SlotResult slot;
  PointResult& operator()(std::int32_t IP) { return slot.points[static_cast<std::size_t>(IP - 1)]; }
  float& rate(std::int32_t c, std::int32_t IP) { return cd.COUNT(c, IP, kIS); }
};

// One counting point whose every field leaves a leading blank, so that each
// value ends visibly in its last column.
void add_point(Points& p) {
  PointResult& q = p.slot.points.emplace_back();
  const std::int32_t IP = q.point = static_cast<std::int32_t>(p.slot.points.size());
  q.activity = 12.345678;
  q.activity_uncertainty = 0.0123456;
  q.eta[0] = 0.5;
  q.eta[1] = 0.6;
  q.eta[2] = 0.7;
  p.rate(CH_AB, IP) = 150.25f;
  p.rate(CH_BC, IP) = 160.5f;
  p.rate(CH_AC, IP) = 155.75f;
  p.rate(CH_T, IP) = 123.456f;
  p.rate(CH_D, IP) = 190.0f;
  q.tdcr = double(p.rate(CH_T, IP)) / p.rate(CH_D, IP);
  q.diff = (double(p.rate(CH_AB, IP)) + p.rate(CH_BC, IP) + p.rate(CH_AC, IP)) /
               (2.0 * p.rate(CH_T, IP) + p.rate(CH_D, IP)) -
           1;
  q.eff_ab = 0.80;
  q.eff_bc = 0.82;
  q.eff_ac = 0.81;
  q.eff_t = 0.65;
  q.eff_d = 0.95;
  q.photoelectrons = 7.25f;
}

Points points(std::int32_t NP) {
  Points p;
  p.slot.kB = 0.0075;
  p.slot.activity = 12.345678;
  p.slot.sigma = 0.001;
  p.slot.complete = true;
  for (std::int32_t IP = 1; IP <= NP; ++IP) add_point(p);
  return p;
}

const std::string kKbHeading = " *  kB=  .00750 cm/MeV";
const std::string kHeading1 =
    "            A    SIGMA   ETA0         T   effT         D   effD   TDCR  TDCRt";
// ETA0 is the sum .5 + .6 + .7 = 1.8, and TDCRt is effT / effD = .65 / .95 = .68421.
const std::string kRow1 =
    " 1   12.34568   .01235 1.8000   123.456  .6500   190.000  .9500 .64977 .68421";
const std::string kHeading2 =
    "      PHEL    DIFF   DIFFt        AB        BC        AC   ETA1   ETA2   ETA3";
// DIFFt applies the formula of DIFF to the efficiencies: (.80 + .82 + .81) / (2 * .65 + .95) - 1 =
// 2.43 / 2.25 - 1 = .08.
const std::string kRow2 =
    " 1   7.250 .067721 .080000   150.250   160.500   155.750  .5000  .6000  .7000";
const std::string kHeading3 =
    "    EFFAB  EFFBC  EFFAC      TAB   TABt      TBC   TBCt      TAC   TACt";
// Each pair holds a measured and a computed ratio: TAB is 123.456 / 150.25 = .82167 and TABt is
// .65 / .80 = .8125.
const std::string kRow3 =
    " 1  .8000  .8200  .8100   .82167 .81250   .76920 .79268   .79265 .80247";
const std::string kDiagramHeading =
    " A [kBq/g]                          ACT =   12.34568 +-  .00100 kBq/g";

void dessin(Capture& c, std::int32_t IPRINT, std::int32_t NOPRINT, const Points& p) {
  DESSIN(c.report, c.screen, Printing(IPRINT), NOPRINT, p.cd, kIS, p.slot);
}

bool contains(const std::vector<std::string>& recs, const std::string& rec) {
  return std::find(recs.begin(), recs.end(), rec) != recs.end();
}

TEST(PointTables, ReportRecordsOfOnePointByteForByte) {
  Capture c;
  dessin(c, 1, 1, points(1));
  const std::string head = "\r\n" + kKbHeading + "\r\n" + kHeading1 + "\r\n" + kRow1 +
                           "\r\n\r\n" + kHeading2 + "\r\n" + kRow2 + "\r\n\r\n" + kHeading3 +
                           "\r\n" + kRow3 + "\r\n\r\n" + kDiagramHeading + "\r\n";
  EXPECT_EQ(c.report.bytes().substr(0, head.size()), head);
}

TEST(PointTables, WhatEachPrintingOptionSendsToTheReport) {
  struct Case {
    std::int32_t IPRINT, NOPRINT;
    bool heading, tables, diagram;
  };
  const Case cases[] = {
      {1, 1, true, true, true},     // all kB values in full
      {2, 1, true, false, true},    // diagrams without tables
      {3, 0, false, false, false},  // a listed kB value under option 3
      {3, 1, true, true, true},     // the interpolated kB value and its bounds
      {7, 1, true, true, true},     // any other option acts as 1
      {1, 0, true, false, false},
      {2, 0, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("IPRINT=" + std::to_string(k.IPRINT) + " NOPRINT=" + std::to_string(k.NOPRINT));
    Capture c;
    dessin(c, k.IPRINT, k.NOPRINT, points(1));
    const auto recs = c.report_records();
    EXPECT_EQ(contains(recs, kKbHeading), k.heading);
    EXPECT_EQ(contains(recs, kHeading1), k.tables);
    EXPECT_EQ(contains(recs, kRow3), k.tables);
    EXPECT_EQ(contains(recs, kDiagramHeading), k.diagram);
    if (!k.heading) {
      EXPECT_EQ(c.report.bytes(), "");
    }
    // The screen shows the diagram on every call: heading with a blank line
    // before and after, 21 grid lines, the axis and its labels.
    const auto shown = c.screen_records();
    ASSERT_EQ(shown.size(), 26u);
    EXPECT_EQ(shown[1].substr(0, 10), " A [kBq/g]");
  }
}

TEST(PointTables, HeadingWordsEndInTheLastColumnOfTheirFields) {
  struct Table {
    const std::string& heading;
    const std::string& row;
    std::vector<std::pair<std::string, int>> words;
  };
  const Table tables[] = {
      {kHeading1, kRow1,
       {{"A", 13}, {"SIGMA", 22}, {"ETA0", 29}, {"T", 39}, {"effT", 46}, {"D", 56},
        {"effD", 63}, {"TDCR", 70}, {"TDCRt", 77}}},
      {kHeading2, kRow2,
       {{"PHEL", 10}, {"DIFF", 18}, {"DIFFt", 26}, {"AB", 36}, {"BC", 46}, {"AC", 56},
        {"ETA1", 63}, {"ETA2", 70}, {"ETA3", 77}}},
      {kHeading3, kRow3,
       {{"EFFAB", 9}, {"EFFBC", 16}, {"EFFAC", 23}, {"TAB", 32}, {"TABt", 39}, {"TBC", 48},
        {"TBCt", 55}, {"TAC", 64}, {"TACt", 71}}},
  };
  Capture c;
  dessin(c, 1, 1, points(1));
  const auto recs = c.report_records();
  for (const Table& t : tables) {
    SCOPED_TRACE(t.heading);
    ASSERT_TRUE(contains(recs, t.heading));
    ASSERT_TRUE(contains(recs, t.row));
    EXPECT_EQ(words_with_end_columns(t.heading), t.words);
    auto fields = words_with_end_columns(t.row);
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.front(), (std::pair<std::string, int>{"1", 2}));  // the point symbol
    fields.erase(fields.begin());
    ASSERT_EQ(fields.size(), t.words.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
      EXPECT_EQ(fields[i].second, t.words[i].second) << t.words[i].first;
  }
}

TEST(PointTables, ThirtyPointsAreMarkedOneToVWithoutQ) {
  Capture c;
  dessin(c, 1, 1, points(30));
  const auto recs = c.report_records();
  for (const std::string* heading : {&kHeading1, &kHeading2, &kHeading3}) {
    const auto at = std::find(recs.begin(), recs.end(), *heading);
    ASSERT_NE(at, recs.end());
    ASSERT_GE(recs.end() - at, 31);
    std::string symbols;
    for (int i = 1; i <= 30; ++i) {
      ASSERT_GE(at[i].size(), 2u);
      EXPECT_EQ(at[i][0], ' ');
      symbols += at[i][1];
    }
    EXPECT_EQ(symbols, "123456789ABCDEFGHIJKLMNOPRSTUV");
    EXPECT_EQ(symbols[25 - 1], 'P');
    EXPECT_EQ(symbols[26 - 1], 'R');
    EXPECT_EQ(symbols[30 - 1], 'V');
  }
}

TEST(PointTables, RatiosWithAZeroDivisorPrintAsterisks) {
  struct Case {
    const char* what;
    std::function<void(Points&)> zero;
    int table;  // 1, 2 or 3
    // The fields of that table's row that change: end column and the whole
    // field; every other field prints as with the original point.
    std::vector<std::pair<int, std::string>> changed;
  };
  const Case cases[] = {
      {"AB rate", [](Points& p) { p.rate(CH_AB, 1) = 0; }, 3, {{32, "*******"}}},
      {"BC rate", [](Points& p) { p.rate(CH_BC, 1) = 0; }, 3, {{48, "*******"}}},
      {"AC rate", [](Points& p) { p.rate(CH_AC, 1) = 0; }, 3, {{64, "*******"}}},
      {"AB efficiency", [](Points& p) { p(1).eff_ab = 0; }, 3,
       {{9, "  .0000"}, {39, "*******"}}},
      {"BC efficiency", [](Points& p) { p(1).eff_bc = 0; }, 3,
       {{16, "  .0000"}, {55, "*******"}}},
      {"AC efficiency", [](Points& p) { p(1).eff_ac = 0; }, 3,
       {{23, "  .0000"}, {71, "*******"}}},
      {"D efficiency", [](Points& p) { p(1).eff_d = 0; }, 1,
       {{63, "  .0000"}, {77, "*******"}}},
      {"T and D efficiencies",
       [](Points& p) {
         p(1).eff_t = 0;
         p(1).eff_d = 0;
       },
       2, {{26, "********"}}},
  };
  const std::string* rows[] = {&kRow1, &kRow2, &kRow3};
  const std::string* headings[] = {&kHeading1, &kHeading2, &kHeading3};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Points p = points(1);
    k.zero(p);
    Capture c;
    dessin(c, 1, 1, p);
    EXPECT_EQ(c.report.bytes().find("nan"), std::string::npos);
    EXPECT_EQ(c.report.bytes().find("inf"), std::string::npos);
    const auto recs = c.report_records();
    const auto at = std::find(recs.begin(), recs.end(), *headings[k.table - 1]);
    ASSERT_TRUE(at != recs.end() && at + 1 != recs.end());
    std::string expected = *rows[k.table - 1];
    for (const auto& [end, field] : k.changed) expected.replace(end - field.size(), field.size(), field);
    EXPECT_EQ(at[1], expected);
  }
}

TEST(PointTables, MeasuredAndComputedRatiosAreRoundedToSingle) {
  // T/AB = .25/400 = .000625 exactly in double, printed .00063; in single
  // precision it is 6.2499999e-4, printed .00062. EFFT/EFFAB = .0005/.8 is the
  // same in double and likewise .00062 in single.
  Points p = points(1);
  p.rate(CH_T, 1) = 0.25f;
  p.rate(CH_AB, 1) = p.rate(CH_BC, 1) = p.rate(CH_AC, 1) = 400.0f;
  p(1).eff_t = 0.0005;
  p(1).eff_ab = p(1).eff_bc = p(1).eff_ac = 0.8;
  Capture c;
  dessin(c, 1, 1, p);
  const auto recs = c.report_records();
  EXPECT_TRUE(contains(recs, " 1  .8000  .8000  .8000   .00062 .00062   .00062 .00062   .00062 .00062"));
}

// The run refuses such counts where the data come in; the checked builds
// catch a caller that does not.
#ifdef ORVANTIS_CHECK_INDEX
TEST(PointTablesDeathTest, MoreCountingPointsThanSymbolsStopACheckedBuild) {
  Points p = points(30);
  p.slot.points.push_back(p.slot.points.back());
  Capture c;
  EXPECT_DEATH(dessin(c, 1, 1, p), "expected slot.points.size");
}
#endif

TEST(FitLine, ShowsTheCountOrTheLimitMessage) {
  struct Case {
    std::int32_t ITER;
    bool limit;
    double ETA1M;
    const char* record;
  };
  // The count is right-aligned in three columns. ETA1M appears just in the limit message, where
  // the negative value shows that its field has room for a sign.
  const Case cases[] = {
      {0, false, 0.13, " ITER =  0"},
      {73, false, 0.13, " ITER = 73"},
      {499, false, 0.13, " ITER =499"},
      {500, true, 0.13, " ITER= 500 *** AMOEBA exceeds maximum iterations !  (ETA1M=  .1300)"},
      {500, true, -0.05, " ITER= 500 *** AMOEBA exceeds maximum iterations !  (ETA1M= -.0500)"},
  };
  Capture c;
  std::vector<std::string> expected;
  for (const Case& k : cases) {
    const Record r = fit_record(k.ITER, k.limit, k.ETA1M);
    EXPECT_EQ(r.lines(), std::vector<std::string>{k.record});
    // All records go to the same screen, so the comparison after the loop also checks their order
    // and that no extra lines come between them.
    c.screen.put(r);
    expected.push_back(k.record);
  }
  // One screen line per fit, the carriage-control blank consumed.
  EXPECT_EQ(c.screen_records(), expected);
}

}  // namespace
}  // namespace orv
