// The theoretical-efficiency job from the first question to the stop, run on
// the built program with the shipped data table.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "core/format.h"
#include "analysis/analysis.h"
#include "run_binary.h"
#include "text_lines.h"

namespace orv {
namespace {

using orv::testing::BinaryRun;
using orv::testing::lines_of;
using orv::testing::golden_difference;
using orv::testing::lf;
using orv::testing::run_orvantis;
using orv::testing::ScratchDir;

BinaryRun run_job2(const std::string& answers) {
  ScratchDir dir("theoretical");
  dir.copy_example("DONNE.TAB");
  return run_orvantis(dir, answers);
}


TEST(TheoreticalJob, StartingFigureOfMeritFollowsTheEndpointEnergy) {
  EXPECT_NEAR(starting_figure_of_merit(100.0f), 19.50, 0.005);
  // 10^((1.335 - log10 E) / 0.925) falls by a factor 10 when E grows by 10^0.925.
  EXPECT_NEAR(starting_figure_of_merit(100.0f) / starting_figure_of_merit(float(100 * std::pow(10.0, 0.925))),
              10.0, 1e-4);
}

// Tritium, toluene cocktail, binomial, the default kB list, L = 0.05, no
// further figure of merit: five blocks of 22 rows on the report, each
// followed by an empty record; the same rows on the screen, then the legend.
TEST(TheoreticalJob, DefaultListGivesFiveBlocksOfTwentyTwoRows) {
  const BinaryRun r = run_job2("2\n2\ny\ny\nb\ny\n0.05\nn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(golden_difference("tests/run/golden/theoretical-default.res", r.report), "");
  EXPECT_EQ(golden_difference("tests/run/golden/theoretical-default.screen", r.out), "");

  const std::vector<std::string> rep = lines_of(lf(r.report));
  const auto head = std::find(rep.begin(), rep.end(),
                              " THEORETICAL COUNTING EFFICIENCY FOR A GIVEN kB AND ETA0 PARAMETER VALUES");
  ASSERT_NE(head, rep.end());
  ASSERT_EQ(rep.end() - head, 4 + 5 * 23);  // title, empty, heads, empty, then 5 x (22 rows + empty)
  const char* const kDefaultKb[] = {"   .0060", "   .0090", "   .0120", "   .0150", "   .0180"};
  const float X1 = 1.333f, X2 = 1.5f;
  double eta = starting_figure_of_merit(18.591f);
  for (int block = 0; block < 5; ++block) {
    const auto first = head + 4 + block * 23;
    double expected = eta;
    for (int n = 1; n <= 22; ++n) {
      const std::string& row = first[n - 1];
      expected /= (n % 2 == 1) ? X2 : X1;  // 1.5, 1.333, 1.5, ... in single precision
      EXPECT_EQ(row.substr(2, 8), kDefaultKb[block]);
      EXPECT_EQ(row.substr(11, 8), format_F(8, 3, expected)) << "row " << n << " of block " << block;
    }
    EXPECT_EQ(first[22], "") << "an empty record after every block";
  }
  EXPECT_NE(r.out.find("   [cm/MeV]  [el/keV]             \\__expected number of photoelectrons in total"),
            std::string::npos);
  EXPECT_TRUE(r.out.ends_with("(Y/N) \nStop - Program terminated.\n"));
}

// Polya, a typed kB list, a non-numeric efficiency, an empty answer to the
// question (which asks for a new value), a non-numeric value, then 2.5:
// heading B and one row per kB value with ETA0 2.500.
TEST(TheoreticalJob, TypedValuesGiveHeadingBAndOneRowPerKb) {
  const BinaryRun r = run_job2(
      "2\n2\ny\ny\np\nn\n0.005\n0.008\n0.011\n0.014\n0.017\ny\nabc\n0.05\n\nx\n2.5\nN\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(golden_difference("tests/run/golden/theoretical-typed.res", r.report), "");
  EXPECT_EQ(golden_difference("tests/run/golden/theoretical-typed.screen", r.out), "");

  const std::string rep = lf(r.report);
  const std::string heading_b =
      "\n    THEORETICAL COUNTING EFFICIENCY FOR A GIVEN kB AND ETA0 PARAMETER VALUES\n\n"
      "        kB     ETA0     TDCR     PHEL    effAB     effT     effD\n\n";
  const std::size_t b = rep.find(heading_b);
  ASSERT_NE(b, std::string::npos);
  const std::vector<std::string> tail = lines_of(rep.substr(b + heading_b.size()));
  ASSERT_EQ(tail.size(), 5u) << "one row per kB value, no empty records";
  const char* kb[] = {"   .0050", "   .0080", "   .0110", "   .0140", "   .0170"};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(tail[k].substr(2, 8), kb[k]);
    EXPECT_EQ(tail[k].substr(11, 8), "   2.500");
  }
  EXPECT_NE(rep.find(" *** Distribution Polya"), std::string::npos);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\\'), 2) << "the legend after each complete table";
  EXPECT_NE(r.out.find("\"abc\" is not accepted here: a number is expected."), std::string::npos);
  EXPECT_NE(r.out.find("\"x\" is not accepted here: a number is expected."), std::string::npos);
  EXPECT_NE(r.out.find("==>  Give a new value of ETA0 = "), std::string::npos);
}

// The dialogue takes a figure of merit of zero or below, which a measurement
// file refuses: the rows are printed, asterisks where the model has no value.
TEST(TheoreticalJob, ATypedEta0OfZeroOrBelowIsTakenAndItsUndefinedValuesPrintAsAsterisks) {
  const BinaryRun r = run_job2("2\n2\ny\ny\nb\ny\n0.05\ny\n0\ny\n-1\nN\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines_of(lf(r.report));
  ASSERT_GE(rows.size(), 15u);
  // The last two tables, one row per kB value: ETA0 0 then -1.
  const std::vector<std::string> zero(rows.end() - 15, rows.end() - 10);
  const std::vector<std::string> negative(rows.end() - 5, rows.end());
  for (const std::string& row : zero) {
    EXPECT_EQ(row.substr(11, 8), "    .000") << row;
    EXPECT_EQ(row.substr(19, 9), " ********") << row;  // TDCR = 0 / 0
  }
  for (const std::string& row : negative) EXPECT_EQ(row.substr(11, 8), "  -1.000") << row;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace orv
