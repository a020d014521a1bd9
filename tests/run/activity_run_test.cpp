// The activity determination job from the first question to the final
// theoretical table, run on the built program with the small tritiated-water
// example (2 sources, 4 points, 2 repetitions) and files derived from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "errors_page.h"
#include "program_fixture.h"

namespace orv {
namespace {

using orv::testing::BinaryRun;
using orv::testing::count;
using orv::testing::joined;
using orv::testing::lines_of;
using orv::testing::golden_difference;
using orv::testing::lf;
using orv::testing::repository_file;
using orv::testing::run_orvantis;
using orv::testing::ScratchDir;

// Answers up to the printing option: report to CALC.RES, job 1, the named
// counting files, H-3, the toluene cocktail, binomial, default kB list.
std::string answers(const std::string& background, const std::string& sources, int iprint,
                    const std::string& rest) {
  std::string a = "2\n1\n";
  a += background.empty() ? "n\n" : "y\n" + background + "\n";
  a += sources + "\ny\ny\nb\ny\n" + std::to_string(iprint) + "\n" + rest;
  return a;
}

BinaryRun run_with(const std::string& answers_text,
                   const std::vector<std::pair<std::string, std::string>>& files = {}) {
  ScratchDir dir("activity");
  orv::testing::copy_examples(dir);
  for (const auto& [name, content] : files) dir.write(name, content);
  return run_orvantis(dir, answers_text);
}


// The lines of small-src.dat, to derive other sources files from it.
std::vector<std::string> small_sources() { return lines_of(repository_file("examples/small-src.dat")); }


// The three printing options, each run on the shipped example and compared
// with its golden transcript. Of the report: the kB headings, the point
// tables, the diagrams and legend A of the slots the option prints; on the
// screen all eight diagrams of each source and one line per fit whatever the
// option. The final table, for the mean zero-slope kB, is one block of 22
// rows in every option.
struct PrintingOption {
  const char* name;
  const char* background;  // "" for none
  int IPRINT;
  const char* golden;      // tests/run/golden/<golden>.res, and .screen when `screen`
  bool screen;
  std::size_t headings, point_tables, diagrams, legends;
};

class ActivityRunOption : public ::testing::TestWithParam<PrintingOption> {};

TEST_P(ActivityRunOption, PrintsWhatTheOptionSaysAndTheFinalTable) {
  const PrintingOption& c = GetParam();
  const BinaryRun r = run_with(answers(c.background, "small-src.dat", c.IPRINT, "0.05\ny\nn\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string golden = std::string("tests/run/golden/") + c.golden;
  EXPECT_EQ(golden_difference(golden + ".res", r.report), "");
  if (c.screen) {
    EXPECT_EQ(golden_difference(golden + ".screen", r.out), "");
  }
  EXPECT_EQ(count(r.report, " *  kB="), c.headings);
  EXPECT_EQ(count(r.report, "            A    SIGMA   ETA0"), c.point_tables);
  EXPECT_EQ(count(r.report, " A [kBq/g]"), c.diagrams);
  EXPECT_EQ(count(r.report, "    A      - counting point activity [kBq/g]"), c.legends);
  if (c.IPRINT == 3) {
    EXPECT_EQ(count(r.report, " *  kB=  .00600"), 0u);
  }
  EXPECT_EQ(count(r.out, "SOURCE No. ="), 16u);
  EXPECT_EQ(count(r.out, "\nITER ="), 2u * 8 * 4) << "one line per fit";
  const std::string rep = lf(r.report);
  const std::string tail = rep.substr(rep.rfind("effAB     effT     effD"));
  EXPECT_EQ(lines_of(tail).size(), 1u + 1 + 22 + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ActivityRunOption,
    ::testing::Values(
        // Every slot of both sources whole.
        PrintingOption{"OneWithBackgroundPrintsEverySlot", "small-bkg.dat", 1, "activity-option1", true, 16, 16, 16, 1},
        // The kB heading and diagram of every slot, no tables, no legend A.
        PrintingOption{"TwoPrintsDiagramsWithoutTables", "", 2, "activity-option2", false, 16, 0, 16, 0},
        // Nothing of slots 1..5; heading, tables and diagram of slots 6..8.
        PrintingOption{"ThreeReportsOnlyTheInterpolatedSlots", "small-bkg.dat", 3, "activity-option3", false, 6, 6, 6, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// One source: the solution is that source, and the final table's kB value is
// its zero-slope kB.
TEST(ActivityRun, SingleSourceGivesItsOwnKbToTheFinalTable) {
  std::vector<std::string> src = small_sources();
  src[3] = "1 4";
  src[4] = "20.0";
  src.resize(6 + 1 + 8);  // header, counts, masses, points, then source 1 only
  const BinaryRun r = run_with(answers("small-bkg.dat", "one.dat", 1, "0.05\ny\nn\n"), {{"one.dat", joined(src)}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(golden_difference("tests/run/golden/activity-single.res", r.report), "");
  const std::vector<std::string> rep = lines_of(lf(r.report));
  const auto summary = std::find_if(rep.begin(), rep.end(), [](const std::string& l) { return l.rfind("  1 ", 0) == 0; });
  ASSERT_NE(summary, rep.end());
  const std::string skb = summary->substr(37, 7);  // F7.4 of SKB(1)
  ASSERT_NE(skb, "  .0000") << "the case needs a positive zero-slope kB";
  const auto last = std::find_if(rep.rbegin(), rep.rend(), [](const std::string& l) { return l.size() > 30; });
  EXPECT_EQ(last->substr(2, 8), " " + skb) << "KB(1) of the final table, F8.4";
  EXPECT_NE(r.report.find(" * Difference between a source activity No. 1 and No. 1 is    .00 %"), std::string::npos);
}

// N to the closing question: a new efficiency, the spectrum rebuilt and the
// whole run printed again; then Y gives the final table.
TEST(ActivityRun, AnswerNRepeatsTheRunWithANewEfficiency) {
  const BinaryRun r = run_with(answers("", "small-src.dat", 3, "0.05\nn\n0.06\ny\nn\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.report, " *** PARL =      .0500"), 1u);
  EXPECT_EQ(count(r.report, " *** PARL =      .0600"), 1u);
  EXPECT_EQ(count(r.report, " SOURCE No. 1"), 2u);
  EXPECT_EQ(count(r.report, " * FITTING OF A THEORETICAL COUNTING EFFICIENCY"), 2u);
  EXPECT_EQ(count(r.report, " THEORETICAL COUNTING EFFICIENCY FOR A GIVEN kB"), 1u);
  EXPECT_LT(r.report.find(" *** PARL =      .0600"), r.report.rfind(" SOURCE No. 1"));
  EXPECT_EQ(count(r.out, "Select the scintillation efficiency"), 2u);
}

// The second run of a repeated run owes nothing to the first: from its
// efficiency on, the report is that of a single run at the second L, the
// final table at that run's mean kB. With the background both runs have a
// nonzero kB, so a sum carried over from the first run would show.
TEST(ActivityRun, RepeatedRunWithBackgroundEndsAsASingleRunAtTheSecondEfficiency) {
  const BinaryRun repeated = run_with(answers("small-bkg.dat", "small-src.dat", 3, "0.05\nn\n0.06\ny\nn\n"));
  const BinaryRun single = run_with(answers("small-bkg.dat", "small-src.dat", 3, "0.06\ny\nn\n"));
  ASSERT_EQ(repeated.status, 0) << repeated.err;
  ASSERT_EQ(single.status, 0) << single.err;
  const std::string second = " *** PARL =      .0600";
  const std::size_t from = repeated.report.find(second), single_from = single.report.find(second);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(single_from, std::string::npos);
  EXPECT_EQ(repeated.report.substr(from), single.report.substr(single_from));

  // The two runs' mean kB values differ, and the final table is at the second.
  std::vector<std::string> means;
  const std::vector<std::string> rep = lines_of(lf(repeated.report));
  for (const std::string& l : rep)
    if (l.rfind(" MEAN  ", 0) == 0) means.push_back(l.substr(l.size() - 7));
  EXPECT_EQ(means, (std::vector<std::string>{" .00404", " .00219"}));
  const auto last = std::find_if(rep.rbegin(), rep.rend(), [](const std::string& l) { return l.size() > 30; });
  EXPECT_EQ(last->substr(0, 10), "     .0022");
}

// A zero-slope kB below zero is raised to 0 and evaluated there.
TEST(ActivityRun, NegativeInterpolatedKbIsEvaluatedAtZero) {
  const BinaryRun r = run_with("2\n1\nn\nsmall-src.dat\ny\ny\nb\nn\n0.01\n0.02\n0.03\n0.04\n0.05\ny\n1\n0.05\ny\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rep = lines_of(lf(r.report));
  std::vector<std::string> headings;
  for (const auto& l : rep)
    if (l.rfind(" *  kB=", 0) == 0) headings.push_back(l);
  ASSERT_EQ(headings.size(), 16u);
  EXPECT_EQ(headings[5], " *  kB=  .00000 cm/MeV") << "slot 6 of source 1";
  const std::string table = lf(r.report).substr(lf(r.report).find(" * Source no. 1"));
  EXPECT_NE(table.find("\n *                    .00000 "), std::string::npos);
  EXPECT_NE(r.report.find(" * kB VALUE SEEMS TO BE TOO LOW"), std::string::npos);
}

// A kB value listed twice gives two equal slopes: each of the three
// interpolations drops the first of them with its two warning records, on the
// report right before the slot whose kB it yields.
TEST(ActivityRun, InterpolationWarningsPrecedeEachDerivedSlot) {
  const BinaryRun r = run_with("2\n1\nn\nsmall-src.dat\ny\ny\nb\nn\n0.006\n0.006\n0.012\n0.015\n0.018\ny\n1\n0.05\ny\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(golden_difference("tests/run/golden/activity-repeated-kb.res", r.report), "");
  const std::vector<std::string> rep = lines_of(lf(r.report));
  std::vector<std::size_t> warnings, headings, distances;
  for (std::size_t i = 0; i < rep.size(); ++i) {
    if (rep[i].rfind(" ***  WARNING !!!   point (X,F)=(", 0) == 0) {
      warnings.push_back(i);
      EXPECT_EQ(rep[i + 1], " ***  have been omitted in an interpolation procedure");
      EXPECT_EQ(rep[i].substr(rep[i].size() - 11), "   .00600 )") << "the first of the equal points";
    }
    if (rep[i].rfind(" *  kB=", 0) == 0) headings.push_back(i);
    if (rep[i].rfind(" Distance between succeeding lines", 0) == 0) distances.push_back(i);
  }
  ASSERT_EQ(warnings.size(), 6u) << "slots 6, 7, 8 of both sources";
  ASSERT_EQ(headings.size(), 16u);
  for (std::size_t source = 0; source < 2; ++source) {
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t slot = source * 8 + 5 + k;  // index of slot 6, 7, 8
      EXPECT_GT(warnings[source * 3 + k], distances[slot - 1]) << "after the slot before";
      EXPECT_LT(warnings[source * 3 + k], headings[slot]) << "before the slot's own heading";
    }
  }
}

struct Refusal {
  const char* name;
  std::string sources;   // content of the sources file "bad.dat"
  std::string parl;      // the scintillation efficiency typed
  std::string message;   // on standard error
  std::string last;      // the last record of the report
};

// small-src.dat with the given lines (0-based) replaced.
std::string with_counts(std::vector<std::string> src,
                        const std::vector<std::pair<std::size_t, std::string>>& lines) {
  for (const auto& [line, counts] : lines) src[line] = counts;
  return joined(src);
}

const char* const kParl = " *** PARL =      .0500";

std::vector<Refusal> refusals() {
  const std::vector<std::string> src = small_sources();
  std::vector<std::string> two_points = {src[0], src[1], src[2], "1 2", "20.0", "0.0 0.5", "100.0 2",
                                         src[7], src[8], src[9], src[10]};
  std::vector<std::string> flat = {src[0], src[1], src[2], "1 3", "20.0", "0 1 2", "100.0 1",
                                   src[7], src[7], src[7]};
  return {
      {"zero_AB", with_counts(src, {{9, "0 20352 20765 15172 31639"}, {10, "0 20577 20995 15356 31957"}}),
       "0.05",
       " *** the activity run stops at source 1, counting point 2: the net count rate of channel AB is "
       "0 cps/mg, so the ratio T/AB cannot be formed.\n",
       kParl},
      {"zero_D", with_counts(src, {{7, "25540 24908 25414 19859 0"}, {8, "25364 24736 25238 19741 0"}}),
       "0.05",
       " *** the activity run stops at source 1, counting point 1: the net count rate of channel D is "
       "0 cps/mg, so TDCR = T/D and the activity cannot be formed.\n",
       kParl},
      {"two_points", joined(two_points), "0.05",
       " *** the activity run stops at source 1: 2 counting point(s); the regression of activity on TDCR "
       "needs at least 3.\n",
       kParl},
      {"one_tdcr", joined(flat), "0.05",
       " *** the activity run stops at source 1: every counting point has the same TDCR, so the slope of "
       "activity against TDCR cannot be formed.\n",
       kParl},
      // Source 1 is good: it stays on the report, up to its last diagram.
      {"zero_AB_at_source_2",
       with_counts(src, {{18, "0 12822 13083 9559 19933"}, {19, "0 12758 13017 9521 19813"}}), "0.05",
       " *** the activity run stops at source 2, counting point 2: the net count rate of channel AB is "
       "0 cps/mg, so the ratio T/AB cannot be formed.\n",
       " Distance between succeeding lines =  .0441 ,  columns = .0110"},
      // L of zero is asked again; one this small leaves no light to count.
      {"no_light", joined(src), "1e-30",
       " *** Note: the figure-of-merit fit of source 1, counting point 1, kB = .00600 cm/MeV stopped at the "
       "iteration limit of 500: its figures of merit are those reached, not converged.\n"
       " *** the activity run stops at source 1, counting point 1, kB = .00600 cm/MeV: the figure-of-merit "
       "fit found no figures of merit at which the counting efficiencies and the ratios T/AB, T/BC, T/AC "
       "are defined.\n",
       " SOURCE No. 1    MASS=  20.0000 mg   COUNTING TIME= 100. s   REPETITIONS= 2"},
  };
}

class ActivityRefusal : public ::testing::TestWithParam<Refusal> {};

// Data the run cannot evaluate stop it with a message naming the source and
// point, before anything meaningless is printed; the report keeps all that
// was written before.
TEST_P(ActivityRefusal, StopsWithAMessageAndKeepsTheReport) {
  const Refusal& c = GetParam();
  const BinaryRun r = run_with(answers("", "bad.dat", 1, c.parl + "\n"), {{"bad.dat", c.sources}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, c.message);
  EXPECT_EQ(orv::testing::unlisted(orv::testing::program_messages(r.err, r.out), r.status), "");
  const std::string rep = lf(r.report);
  EXPECT_TRUE(rep.ends_with("\n" + c.last + "\n")) << rep.substr(rep.size() > 300 ? rep.size() - 300 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivityRefusal, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
