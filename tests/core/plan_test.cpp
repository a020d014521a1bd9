// The decisions of a plan written down beforehand, and the fallible results
// that carry a message.
#include "core/plan.h"

#include <gtest/gtest.h>

#include "core/ending.h"
#include "core/fault.h"

namespace orv {
namespace {

// The L of each run and the choice after it, for every way a plan ends.
TEST(PlanDecisions, GiveEachLThenTheClosingChoiceAfterTheLastRun) {
  struct Case {
    const char* what;
    std::vector<double> repeat_with_L;
    bool final_table;
    Closing last;
  };
  const Case cases[] = {
      {"one run, then the table", {}, true, Closing::final_table},
      {"one run, then the end", {}, false, Closing::stop},
      {"three runs, then the table", {0.04, 0.06}, true, Closing::final_table},
      {"two runs, then the end", {0.07}, false, Closing::stop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plan plan;
    plan.L = 0.05;
    plan.repeat_with_L = c.repeat_with_L;
    plan.final_table = c.final_table;
    PlanDecisions d(plan);
    EXPECT_EQ(d.scintillation_efficiency(), 0.05);
    for (const double L : c.repeat_with_L) {
      EXPECT_EQ(d.closing(), Closing::another_L);
      EXPECT_EQ(d.scintillation_efficiency(), L);
    }
    EXPECT_EQ(d.closing(), c.last);
  }
}

TEST(PlanDecisions, GiveTheExtraFigureOfMeritRowsInOrderThenNone) {
  Plan plan;
  plan.eta0 = {0.6, -1};  // the file refuses a value below zero; the plan passes on what it holds
  PlanDecisions d(plan);
  EXPECT_EQ(d.another_eta0(), 0.6);
  EXPECT_EQ(d.another_eta0(), -1.0);
  EXPECT_EQ(d.another_eta0(), std::nullopt);
  EXPECT_EQ(d.another_eta0(), std::nullopt);
}

TEST(PlanDecisions, TakeOnlyTheirEntriesAndTheDefaultKbListWhenTheyHaveNone) {
  Plan plan;
  plan.nuclide = 3;
  plan.scintillator = 1;
  PlanDecisions d(plan);
  EXPECT_FALSE(d.takes(TableList::nuclides, 1, "H-3"));
  EXPECT_TRUE(d.takes(TableList::nuclides, 3, "Ni-63"));
  EXPECT_TRUE(d.takes(TableList::scintillators, 1, "toluene"));
  const std::array<double, 5> offered{1, 2, 3, 4, 5};
  EXPECT_EQ(d.kb_list(offered), offered);
  plan.kB = std::array<double, 5>{0, 0.01, 0.02, 0.03, 0.04};
  EXPECT_EQ(d.kb_list(offered), *plan.kB);
}

// Asked again, a plan would give the same refused answer for ever.
TEST(PlanDecisions, EndTheRunWhereTheDialogueWouldAskAgain) {
  Plan plan;
  plan.table = "lab.tab";
  plan.nuclide = 4;
  PlanDecisions d(plan);
  try {
    d.sink_refused("the print spooler lp cannot be started");
    FAIL() << "a refused printer must end the run";
  } catch (const RunFailure& e) {
    EXPECT_STREQ(e.what(), "the print spooler lp cannot be started");
  }
  try {
    d.file_missing();
    FAIL() << "a missing counting file must end the run";
  } catch (const UserStop& s) {
    EXPECT_EQ(s.status, EXIT_FAILURE_INPUT);
  }
  try {
    d.none_taken(TableList::nuclides);
    FAIL() << "a table without the planned entry must end the run";
  } catch (const RunFailure& e) {
    EXPECT_STREQ(e.what(), "the data table lab.tab no longer holds the nuclide entry 4 the measurement names");
  }
}

TEST(Fault, AMessageFormedAtRunTimeTravelsWithItsCopies) {
  Fallible<double> failed = Fault("source " + std::to_string(2) + ": no activity");
  const Fallible<double> copy = failed;
  failed = 1.5;
  EXPECT_FALSE(copy.ok());
  EXPECT_STREQ(copy.reason(), "source 2: no activity");
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(*failed, 1.5);
  EXPECT_EQ(failed.reason(), nullptr);
  EXPECT_EQ(Fault("static reason").message(), "static reason");
  EXPECT_EQ(Fault(std::string()).reason(), nullptr);  // an empty message is no fault
}

}  // namespace
}  // namespace orv
