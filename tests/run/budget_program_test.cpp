// The budget through the built program: after the classic screen, before the
// stop, on standard output; never in the report; nothing of a progress bar
// in a pipe.
#include <gtest/gtest.h>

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
