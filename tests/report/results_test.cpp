// The final results: fitting tables per source, summary, solution activity
// and the conclusions with their limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memory_dialogue.h"
#include "text_lines.h"
#include "report/report.h"
#include "core/ending.h"

namespace orv {
namespace {

using Capture = testing::Dialogue;

std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
const std::string kRule = " " + std::string(74, '=');

Fixed<double, MAXSLOT> listed_kb() {
  Fixed<double, MAXSLOT> KB;
  const double values[] = {0.005, 0.0075, 0.01, 0.0125, 0.015};
  for (int K = 1; K <= 5; ++K) KB(K) = values[K - 1];
  return KB;
}

// Sources that differ only in their zero-slope kB, their activity (the same
// at every slot) and their regression slope at the zero-slope slot; with an
// activity of 100 that slope is also the relative slope in percent.
struct Source {
  double SKB, ACT, AQ = 0;
};

RunResults results(const std::vector<Source>& sources) {
  RunResults r;
  std::int32_t IS = 0;
  for (const Source& s : sources) {
    ++IS;
    for (int K = 1; K <= MAXSLOT; ++K) {
      r.ACT(K, IS) = s.ACT;
      r.SIGMA(K, IS) = 0.05;
      r.SIGAX(K, IS) = 0.4;
    }
    r.AQ(6, IS) = s.AQ;
    r.SKB(IS) = s.SKB;
    r.SSIGMA(IS) = 0.06;
    r.SIGMAK(IS) = 0.0012;
    r.TDCRM(IS) = 0.9123;
  }
  r.N0SOL1 = 100.7;
  r.ER1 = 0.06;
  return r;
}

PerSource<float> masses() {
  PerSource<float> MASS;
  MASS.fill(25.1234f);
  return MASS;
}

std::vector<std::string> result(std::int32_t NS, const RunResults& r) {
  Capture c;
  RESULT(c.report, NS, 8, masses(), listed_kb(), r);
  EXPECT_EQ(c.report.bytes().find("nan"), std::string::npos);
  EXPECT_EQ(c.report.bytes().find("inf"), std::string::npos);
  return c.report_records();
}

// The records from the first that starts with `prefix` on, `n` of them.
std::vector<std::string> from(const std::vector<std::string>& recs, const std::string& prefix,
                              std::size_t n) {
  const auto at = std::find_if(recs.begin(), recs.end(), [&](const std::string& r) {
    return r.compare(0, prefix.size(), prefix) == 0;
  });
  if (at == recs.end()) return {};
  return {at, at + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, recs.end() - at))};
}

bool has(const std::vector<std::string>& recs, const std::string& rec) {
  return std::find(recs.begin(), recs.end(), rec) != recs.end();
}

TEST(FinalResults, OneSourceByteForByte) {
  RunResults r = results({{0.0085, 100.7}});
  const double act[] = {101.0, 100.8, 100.6, 100.4, 100.2, 100.7};
  const double aq[] = {3.0, 1.5, 0.0, -1.5, -3.0, 0.0};
  for (int K = 1; K <= 6; ++K) {
    r.ACT(K, 1) = act[K - 1];
    r.AQ(K, 1) = aq[K - 1];
  }
  const std::vector<std::string> expected = {
      "",
      kRule,
      " * FITTING OF A THEORETICAL COUNTING EFFICIENCY TO THE COUNTING POINTS",
      " * BY CHANGING kB PARAMETER VALUE",
      "",
      " * Source no. 1" + sp(4) + "kB [cm/MeV]" + sp(10) + "ACT [kBq/g]" + sp(13) + "SLOPE [%]",
      "",
      // Slope 3/101 * 100 = 2.970..., and so on; the last row is at SKB.
      " *                    .00500       101.00000 +-  .05000     2.97 +-    .40",
      " *                    .00750       100.80000 +-  .05000     1.49 +-    .40",
      " *                    .01000       100.60000 +-  .05000      .00 +-    .40",
      " *                    .01250       100.40000 +-  .05000    -1.49 +-    .40",
      " *                    .01500       100.20000 +-  .05000    -2.99 +-    .40",
      " *                    .00850       100.70000 +-  .05000      .00 +-    .40",
      "",
      kRule,
      " Source  Mass       Activity" + sp(15) + "kB       " + "        Slope  TDCRm",
      " no.     [mg]       [kBq/g]" + sp(16) + "[cm/MeV]",
      "",
      "  1    25.123   100.7000 +-  .0600     .0085 +-   .0012     .00 %  .9123",
      "",
      " MEAN           100.7000 +-  .0600     .00850",
      // .06 / 100.7 * 100 = .0596 %
      "                        (+-  .06 %)",
      "",
      kRule,
      "",
      "          MEAN SOLUTION ACTIVITY =   100.700 +-  .060 kBq/g   ( +-  .06 % )",
      "",
      kRule,
      "",
      "          CONCLUSIONS  which may be drawn from the results :",
      "",
      " * Difference between a source activity No. 1 and No. 1 is    .00 %",
      "",
      " * Difference between kB values for a source No. 1 and No. 1 is    .00 %",
  };
  EXPECT_EQ(result(1, r), expected);
}

TEST(FinalResults, EachSourceRowsAtItsOwnKbAndTheMeanKb) {
  // KB(6) holds the last source's value after the run; source 1's own row
  // must show its own zero-slope kB.
  const RunResults r = results({{0.004, 100.0}, {0.006, 99.0}});
  Capture c;
  Fixed<double, MAXSLOT> KB = listed_kb();
  KB(6) = 0.006;
  RESULT(c.report, 2, 8, masses(), KB, r);
  const auto recs = c.report_records();
  EXPECT_EQ(from(recs, " * Source no. 1", 8).back(),
            " *                    .00400       100.00000 +-  .05000      .00 +-    .40");
  EXPECT_EQ(from(recs, " * Source no. 2", 8).back(),
            " *                    .00600        99.00000 +-  .05000      .00 +-    .40");
  EXPECT_EQ(from(recs, "  1    25.123", 2),
            (std::vector<std::string>{
                "  1    25.123   100.0000 +-  .0600     .0040 +-   .0012     .00 %  .9123",
                "  2    25.123    99.0000 +-  .0600     .0060 +-   .0012     .00 %  .9123"}));
  EXPECT_TRUE(has(recs, " MEAN           100.7000 +-  .0600     .00500"));
}

TEST(FinalResults, SpreadsAndTheirWarnings) {
  struct Case {
    const char* what;
    std::vector<Source> sources;
    std::string activity_line;
    bool activity_warning;
    std::string kb_line;
    bool kb_warning;
  };
  const std::string act = " * Difference between a source activity ";
  const std::string kb = " * Difference between kB values for a source ";
  const Case cases[] = {
      {"activities 100 and 96.9", {{0.01, 100}, {0.01, 96.9}},
       act + "No. 2 and No. 1 is   3.10 %", true, kb + "No. 1 and No. 1 is    .00 %", false},
      {"activities 100 and 97: 3 % is not above the limit", {{0.01, 100}, {0.01, 97}},
       act + "No. 2 and No. 1 is   3.00 %", false, kb + "No. 1 and No. 1 is    .00 %", false},
      {"equal values name the lowest source", {{0.01, 100}, {0.01, 99}, {0.01, 99}, {0.01, 100}},
       act + "No. 2 and No. 1 is   1.00 %", false, kb + "No. 1 and No. 1 is    .00 %", false},
      {"kB .006 and .01: 40 % is not above the limit", {{0.01, 100}, {0.006, 100}},
       act + "No. 1 and No. 1 is    .00 %", false, kb + "No. 2 and No. 1 is  40.00 %", false},
      {"kB .0059 and .01", {{0.0059, 100}, {0.01, 100}},
       act + "No. 1 and No. 1 is    .00 %", false, kb + "No. 1 and No. 2 is  41.00 %", true},
      {"every kB raised to 0", {{0, 100}, {0, 100}},
       act + "No. 1 and No. 1 is    .00 %", false, kb + "No. 1 and No. 1 is ****** %", false},
      {"largest activity 0", {{0.01, -5}, {0.01, 0}},
       act + "No. 1 and No. 2 is ****** %", false, kb + "No. 1 and No. 1 is    .00 %", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto recs = result(static_cast<std::int32_t>(k.sources.size()), results(k.sources));
    const auto tail = from(recs, act, 5);
    ASSERT_FALSE(tail.empty());
    std::vector<std::string> expected = {k.activity_line};
    if (k.activity_warning) expected.push_back(" * SPREAD OF THE RESULTS SEEMS TO BE TOO HIGH");
    expected.push_back("");
    expected.push_back(k.kb_line);
    if (k.kb_warning) expected.push_back(" * THE DIFFERENCE SEEMS TO BE TOO HIGH");
    const std::vector<std::string> got(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(
                                                                        std::min(tail.size(), expected.size())));
    EXPECT_EQ(got, expected);
    // What follows the kB line is a list or nothing, never a warning.
    if (!k.kb_warning && tail.size() > expected.size()) {
      EXPECT_EQ(tail[expected.size()], "");
    }
  }
}

TEST(FinalResults, ListsOfSourcesWithLimitsIncluded) {
  const std::vector<Source> sources = {
      {0.02, 100},          // 1: too high, at the limit
      {0.002, 100},         // 2: too low, at the limit
      {0.01, 100, -2.0},    // 3: slope -2.0 %, at the limit
      {0.0, 100},           // 4: raised to 0 by the run, too low
      {0.0199, 100, 1.99},  // 5: inside every limit
      {0.0021, 100},        // 6
      {0.01, 100, 2.5},     // 7: too inclined
      {0.01, 100},          // 8
      {0.01, 100, -1.999},  // 9
      {0.001, 100},         // 10: too low
      {0.05, 100},          // 11: too high
      {0.0005, 100},        // 12: too low
  };
  const auto recs = result(12, results(sources));
  const std::vector<std::string> lists = {
      "",
      " * kB VALUE SEEMS TO BE TOO LOW",
      " * for the source No. 2,  4, 10, 12, ",
      "",
      " * kB VALUE SEEMS TO BE TOO HIGH",
      " * for the source No. 1, 11, ",
      "",
      " * A REGRESSION LINE SEEMS TO BE TOO MUCH INCLINED",
      " * for the source No. 3,  7, ",
  };
  ASSERT_GE(recs.size(), lists.size());
  EXPECT_EQ(std::vector<std::string>(recs.end() - static_cast<std::ptrdiff_t>(lists.size()),
                                     recs.end()),
            lists);
}

TEST(FinalResults, EmptyListsAreNotPrinted) {
  const auto recs = result(2, results({{0.01, 100, 1.0}, {0.0075, 100}}));
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs.back(), " * Difference between kB values for a source No. 2 and No. 1 is  25.00 %");
  EXPECT_EQ(recs[recs.size() - 2], "");
}

TEST(FinalResults, ZeroSolutionActivityPrintsItsRelativeUncertaintyAsAsterisks) {
  RunResults r = results({{0.01, 100}});
  r.N0SOL1 = 0;
  const auto recs = result(1, r);
  EXPECT_TRUE(has(recs, "                        (+-***** %)"));
  EXPECT_TRUE(has(recs, "          MEAN SOLUTION ACTIVITY =      .000 +-  .060 kBq/g   ( +-***** % )"));
}

// The run never passes such sizes; the checked builds catch a caller that does.
#ifdef ORVANTIS_CHECK_INDEX
TEST(FinalResultsDeathTest, TableSizesOutsideTheWorkspaceStopACheckedBuild) {
  struct Case {
    std::int32_t NS, NKB2;
    const char* check;
  };
  const Case cases[] = {{0, 8, "NS >= 1"}, {13, 8, "NS >= 1"}, {1, 2, "NKB2 >= 3"}, {1, 9, "NKB2 >= 3"}};
  for (const Case& k : cases) {
    Capture c;
    EXPECT_DEATH(RESULT(c.report, k.NS, k.NKB2, masses(), listed_kb(), RunResults{}), k.check)
        << k.NS << " " << k.NKB2;
  }
}
#endif

}  // namespace
}  // namespace orv
