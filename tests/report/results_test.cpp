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
#include "analysis/analysis.h"

namespace orv {
namespace {

using Capture = testing::Dialogue;

// Builds activity runs in memory, prints them through RESULT and compares the captured report
// records with expected text. The data flow from short Source lists through sources_of, which
// fills the slots, to run_of, which adds source activities, solution and conclusions, and then to
// result, which returns the printed records. Tests that need other slot values change them between
// sources_of and run_of, because run_of derives its figures from the slots. The lookups from and
// has pick out the records a test is about, and the death test is compiled only with
// ORVANTIS_CHECK_INDEX.
std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
const std::string kRule = " " + std::string(74, '=');

// These fill slots 1 to 5 in order, so they also fix the first five kB rows of each source's
// fitting table.
const double kListed[] = {0.005, 0.0075, 0.01, 0.0125, 0.015};

// Sources that differ only in their zero-slope kB, their activity (the same
// at every slot) and their regression slope at the zero-slope slot; with an
// activity of 100 that slope is also the relative slope in percent.
struct Source {
  // AQ may be left out of a braced list: {0.01, 100} is a source with zero slope.
  double SKB, ACT, AQ = 0;
};

std::vector<SourceResult> sources_of(const std::vector<Source>& sources) {
  std::vector<SourceResult> out;
  for (const Source& s : sources) {
    SourceResult& r = out.emplace_back();
    // The element is already in the vector when its size is read, so numbering starts at 1 and
    // follows the order of the input list.
    r.number = static_cast<std::int32_t>(out.size());
    r.mass_mg = 25.1234f;
    for (int K = 1; K <= MAXSLOT; ++K) {
      SlotResult& slot = r.slots.emplace_back();
      slot.slot = K;
      // From slot 6 on, the slots share the source's own kB. Slot 6 supplies the last row of the
      // fitting table, below the five listed values.
      slot.kB = K < 6 ? kListed[K - 1] : s.SKB;
      slot.activity = s.ACT;
      slot.sigma = 0.05;
      slot.slope_uncertainty_percent = 0.4;
      // Only slot 6 carries the slope. With AQ = -2.0 and an activity of 100 the relative slope is
      // -2.0 / 100 * 100 = -2 %.
      slot.regression_slope = K == 6 ? s.AQ : 0;
      slot.complete = true;
    }
    r.zero_slope_kB = s.SKB;
    r.activity_uncertainty = 0.06;
    r.kB_uncertainty = 0.0012;
    r.max_tdcr = 0.9123;
  }
  return out;
}

// The run of these sources as the activity run completes it: the source
// activity is that of the zero-slope slot, the conclusions are drawn from
// the sources; the solution is 100.7 +- .06 kBq/g at the mean kB.
ActivityRun run_of(std::vector<SourceResult> sources) {
  ActivityRun run;
  // Index 5 is slot 6. The copy has to come before solve and conclude, which take the sources as
  // they stand here.
  for (SourceResult& r : sources) r.activity = r.slots[5].activity;
  run.sources = std::move(sources);
  run.solution = solve(run.sources);
  // The fixed solution figures replace those from solve, while its mean kB is kept: sources at
  // .004 and .006 still print .00500 beside an activity of 100.7.
  run.solution.activity = 100.7;
  run.solution.uncertainty = 0.06;
  run.solution.relative_uncertainty_percent = 0.06 / 100.7 * 100;
  run.conclusions = conclude(run.sources, 6);
  run.complete = true;
  return run;
}
ActivityRun results(const std::vector<Source>& sources) { return run_of(sources_of(sources)); }

std::vector<std::string> result(const ActivityRun& run) {
  Capture c;
  RESULT(c.report, run, 8);
  // Applies to every report obtained through this helper: a ratio with a zero divisor has to
  // appear as asterisks, not as the text of a non-finite number.
  EXPECT_EQ(c.report.bytes().find("nan"), std::string::npos);
  EXPECT_EQ(c.report.bytes().find("inf"), std::string::npos);
  return c.report_records();
}

// The records from the first that starts with `prefix` on, `n` of them.
std::vector<std::string> from(const std::vector<std::string>& recs, const std::string& prefix,
                              std::size_t n) {
  // compare cuts the count to the record's length, so a record shorter than the prefix is simply
  // unequal.
  const auto at = std::find_if(recs.begin(), recs.end(), [&](const std::string& r) {
    return r.compare(0, prefix.size(), prefix) == 0;
  });
  if (at == recs.end()) return {};
  // The count is limited to what remains after the match, so asking for more records than there
  // are gives a shorter list.
  return {at, at + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, recs.end() - at))};
}

bool has(const std::vector<std::string>& recs, const std::string& rec) {
  return std::find(recs.begin(), recs.end(), rec) != recs.end();
}

TEST(FinalResults, OneSourceByteForByte) {
  std::vector<SourceResult> sources = sources_of({{0.0085, 100.7}});
  // The sixth value belongs to slot 6 and so becomes the source activity in run_of, which is why
  // the summary row shows 100.7000.
  const double act[] = {101.0, 100.8, 100.6, 100.4, 100.2, 100.7};
  const double aq[] = {3.0, 1.5, 0.0, -1.5, -3.0, 0.0};
  for (int K = 1; K <= 6; ++K) {
    sources[0].slots[K - 1].activity = act[K - 1];
    sources[0].slots[K - 1].regression_slope = aq[K - 1];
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
  // Comparing the whole list also catches an extra or missing record. A kB of .0085 with zero
  // slope stays inside the limits, so nothing follows the kB line.
  EXPECT_EQ(result(run_of(sources)), expected);
}

TEST(FinalResults, EachSourceRowsAtItsOwnKbAndTheMeanKb) {
  const auto recs = result(results({{0.004, 100.0}, {0.006, 99.0}}));
  // Eight records are the title, a blank line, five listed kB values and the row at the source's
  // own kB, which is therefore the last.
  EXPECT_EQ(from(recs, " * Source no. 1", 8).back(),
            " *                    .00400       100.00000 +-  .05000      .00 +-    .40");
  EXPECT_EQ(from(recs, " * Source no. 2", 8).back(),
            " *                    .00600        99.00000 +-  .05000      .00 +-    .40");
  EXPECT_EQ(from(recs, "  1    25.123", 2),
            (std::vector<std::string>{
                "  1    25.123   100.0000 +-  .0600     .0040 +-   .0012     .00 %  .9123",
                "  2    25.123    99.0000 +-  .0600     .0060 +-   .0012     .00 %  .9123"}));
  // The activity is the constant set in run_of, not the average of 100 and 99; the kB is (.004 +
  // .006) / 2.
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
  // The spread is (largest - smallest) / largest in percent, with the source of the smallest value
  // named first: kB .006 and .01 give .004 / .01 = 40 %. Warnings start above 3 % for activity and
  // above 40 % for kB. A largest value of zero prints asterisks and no warning.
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
    const auto recs = result(results(k.sources));
    // Five records are the longest possible block: activity line, warning, blank line, kB line,
    // warning.
    const auto tail = from(recs, act, 5);
    ASSERT_FALSE(tail.empty());
    std::vector<std::string> expected = {k.activity_line};
    if (k.activity_warning) expected.push_back(" * SPREAD OF THE RESULTS SEEMS TO BE TOO HIGH");
    expected.push_back("");
    expected.push_back(k.kb_line);
    if (k.kb_warning) expected.push_back(" * THE DIFFERENCE SEEMS TO BE TOO HIGH");
    // Cut to the expected length, because lists of sources may follow. A tail that is too short is
    // compared as it is and fails there, without reading past its end.
    const std::vector<std::string> got(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(
                                                                        std::min(tail.size(), expected.size())));
    EXPECT_EQ(got, expected);
    // What follows the kB line is a list or nothing, never a warning.
    if (!k.kb_warning && tail.size() > expected.size()) {
      // The sources with kB 0 reach this check, since their list of too low values begins with a
      // blank line.
      EXPECT_EQ(tail[expected.size()], "");
    }
  }
}

TEST(FinalResults, ListsOfSourcesWithLimitsIncluded) {
  // A source's place here is its number in the lists. Twelve is also the largest count that
  // passes, as the death test expects 13 to be refused.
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
  const auto recs = result(results(sources));
  // Numbers take two columns, so 4 has one more blank before it than 10, and the comma and blank
  // after the last number belong to the record.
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
  // Comparing the end of the report also fixes the order of the three lists and shows that nothing
  // is printed after them.
  EXPECT_EQ(std::vector<std::string>(recs.end() - static_cast<std::ptrdiff_t>(lists.size()),
                                     recs.end()),
            lists);
}

TEST(FinalResults, EmptyListsAreNotPrinted) {
  const auto recs = result(results({{0.01, 100, 1.0}, {0.0075, 100}}));
  ASSERT_FALSE(recs.empty());
  // (.01 - .0075) / .01 = 25 % is below the warning limit, and the slope of 1 % and both kB values
  // are inside theirs, so the report ends here.
  EXPECT_EQ(recs.back(), " * Difference between kB values for a source No. 2 and No. 1 is  25.00 %");
  EXPECT_EQ(recs[recs.size() - 2], "");
}

TEST(FinalResults, ZeroSolutionActivityPrintsItsRelativeUncertaintyAsAsterisks) {
  ActivityRun run = results({{0.01, 100}});
  run.solution.activity = 0;
  // Dividing .06 by zero gives infinity in IEEE arithmetic; both places that print the percentage
  // must fill their five columns with asterisks.
  run.solution.relative_uncertainty_percent = run.solution.uncertainty / 0.0 * 100;
  const auto recs = result(run);
  EXPECT_TRUE(has(recs, "                        (+-***** %)"));
  EXPECT_TRUE(has(recs, "          MEAN SOLUTION ACTIVITY =      .000 +-  .060 kBq/g   ( +-***** % )"));
}

// The run never passes such sizes; the checked builds catch a caller that does.
#ifdef ORVANTIS_CHECK_INDEX
TEST(FinalResultsDeathTest, TableSizesOutsideTheWorkspaceStopACheckedBuild) {
  struct Case {
    std::size_t NS;
    std::int32_t NKB2;
    const char* check;
    // Only the last case sets this, to leave its last source one slot short of the 8 asked for.
    std::size_t slots_of_last = MAXSLOT;
  };
  // One message covers both ends of a range: NS of 0 and 13 give the same text, as do NKB2 of 2
  // and 9.
  const Case cases[] = {{0, 8, "expected NS >= 1"},
                        {13, 8, "expected NS >= 1"},
                        {1, 2, "expected NKB2 >= 3"},
                        {1, 9, "expected NKB2 >= 3"},
                        {2, 8, "expected src.slots.size", 7}};
  for (const Case& k : cases) {
    std::vector<SourceResult> sources = sources_of(std::vector<Source>(k.NS, Source{0.01, 100}));
    // The case without sources has no last element to resize.
    if (!sources.empty()) sources.back().slots.resize(k.slots_of_last);
    // The run is filled directly, so solve and conclude are not called with these sizes and the
    // stop has to come from RESULT.
    ActivityRun run;
    run.sources = sources;
    Capture c;
    // The statement runs in a child process, so the loop goes on after each expected stop; k.check
    // is matched as a pattern against what the child writes to stderr.
    EXPECT_DEATH(RESULT(c.report, run, k.NKB2), k.check) << k.NS << " " << k.NKB2 << " " << k.slots_of_last;
  }
}
#endif

}  // namespace
}  // namespace orv
