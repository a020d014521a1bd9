// The budget through the built program: after the classic screen, before the
// stop, on standard output; never in the report; nothing of a progress bar
// in a pipe.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_binary.h"

namespace orv {
namespace {

TEST(BudgetOnTheScreen, FollowsTheClassicReportAndLeavesItAsItIs) {
  orv::testing::ScratchDir dir("budget-program");
  for (const char* f : {"DONNE.TAB", "h3-bkg.dat", "h3-src.dat", "h3-budget.toml", "h3-activity.answers"})
    dir.copy_example(f);
  const auto classic = orv::testing::run_orvantis(dir, orv::testing::repository_file("examples/h3-activity.answers"));
  const auto budget = orv::testing::run_orvantis(dir, "", {"run", "h3-budget.toml"});
  ASSERT_EQ(budget.status, 0) << budget.err;
  EXPECT_EQ(budget.report, classic.report);
  EXPECT_EQ(budget.err, "");
  const std::size_t table = budget.out.find("UNCERTAINTY BUDGET OF THE SOLUTION ACTIVITY");
  const std::size_t stop = budget.out.find("Stop - Program terminated.");
  ASSERT_NE(table, std::string::npos) << budget.out;
  EXPECT_LT(budget.out.rfind("expected number of photoelectrons in total", table), table);
  EXPECT_LT(table, stop);
  for (const char* row : {"sources, Type A", "source 1, counts", "background, counts", "weighing, source 3",
                          "model (spectrum shape", "activity (converged)", "classic, as the report prints",
                          "coverage factor", "expanded uncertainty"})
    EXPECT_NE(budget.out.find(row, table), std::string::npos) << row;
  EXPECT_EQ(budget.report.find("UNCERTAINTY"), std::string::npos);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Values a measurement file once took and then ended the program with an
// abort (status 134, nothing written) or ran it out of memory: each is now
// refused by `check` and by `run` alike, status 1, before the report exists.
TEST(BudgetBounds, ValuesThatAbortedAreRefusedByCheckAndRun) {
  struct Case {
    const char* table;
    const char* message;
  };
  for (const Case& k : {
           Case{"monte_carlo_trials = 4294967296\n", "expected at most 10000000 trials"},
           Case{"monte_carlo_trials = 2147483648\n", "expected at most 10000000 trials"},
           Case{"coverage = 0.9999999999\nmonte_carlo_trials = \"adaptive\"\n", "a coverage of 0.9999999999 needs"},
           Case{"[[uncertainty.component]]\nname = \"w\"\nrelative_uncertainty_percent = 1\ndegrees_of_freedom = 1e-10\n",
                "expected degrees of freedom of 1 or more (or infinite), found 1e-10"},
       }) {
    SCOPED_TRACE(k.table);
    orv::testing::ScratchDir dir("budget-bounds");
    for (const char* f : {"DONNE.TAB", "h3-bkg.dat", "h3-src.dat"}) dir.copy_example(f);
    dir.write("m.toml", "job = \"activity\"\nnuclide = \"H-3\"\nscintillator = \"Toluene\"\nstatistics = \"binomial\"\n"
                        "L = 0.05\n[counting]\nsources = \"h3-src.dat\"\n[uncertainty]\n" + std::string(k.table));
    for (const char* command : {"check", "run"}) {
      const auto r = orv::testing::run_orvantis(dir, "", {command, "m.toml"}, 60);
      EXPECT_EQ(r.status, 1) << command << ": " << r.err;
      EXPECT_FALSE(r.signalled) << command;
      EXPECT_NE(r.err.find(k.message), std::string::npos) << command << ": " << r.err;
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "CALC.RES")) << command;
    }
  }
}

// A device is not read at all, and a stream longer than a measurement file
// is refused at the limit, not read on until memory runs out.
TEST(BudgetBounds, AnEndlessMeasurementFileIsRefusedAtItsLimit) {
  orv::testing::ScratchDir dir("endless");
  for (const char* command : {"check", "run"}) {
    const auto zero = orv::testing::run_orvantis(dir, "", {command, "/dev/zero"}, 30);
    EXPECT_EQ(zero.status, 1) << command << ": " << zero.err;
    EXPECT_NE(zero.err.find("the measurement file /dev/zero is a device, not a file"), std::string::npos) << zero.err;
    std::string comments;
    while (comments.size() <= (2u << 20)) comments += "# a comment line of a file that goes on\n";
    const auto long_input = orv::testing::run_orvantis(dir, comments, {command, "/dev/stdin"}, 30);
    EXPECT_EQ(long_input.status, 1) << command << ": " << long_input.err;
    EXPECT_NE(long_input.err.find("a measurement file of at most 1048576 bytes is expected"), std::string::npos)
        << long_input.err;
  }
}

}  // namespace
}  // namespace orv
