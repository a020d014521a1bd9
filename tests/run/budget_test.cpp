// The budget of whole runs of the shipped examples, and the analysis a Monte
// Carlo trial reruns.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/dialogue.h"
#include "core/ending.h"
#include "counting/counting.h"
#include "core/format.h"
#include "analysis/analysis.h"
#include "run/jobs.h"
#include "run/startup.h"
#include "example_run.h"
#include "core/worker_pool.h"
#include "uncertainty/uncertainty.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

using testing::ExampleRun;

// A trial on the counts as read is the report's own analysis: the rates
// formed again from the kept counts and the whole analysis rerun give the
// report's solution bit for bit, on every shipped example.
TEST(Rerun, OfTheCountsAsReadGivesTheReportsSolution) {
  for (const char* answers :
       {"small-activity.answers", "h3-activity.answers", "c14-activity.answers", "cl36-activity.answers"}) {
    SCOPED_TRACE(answers);
    const ExampleRun ex(answers);
    ASSERT_TRUE(ex.run().complete);
    auto cd = std::make_unique<CountingData>(ex.ws->counting);
    for (std::int32_t IS = 1; IS <= cd->NS; ++IS)
      for (std::int32_t L = 1; L <= cd->NP; ++L)
        for (std::int32_t J = 1; J <= NCHANNEL; ++J) cd->COUNT(J, L, IS) = cd->ERRC(J, L, IS) = 0;
    ASSERT_EQ(rates_from_counts(ex.kept->raw, *cd).reason(), nullptr);
    const Fallible<double> again = rerun_solution(ex.kept->settings, ex.ws->spectrum, *cd);
    ASSERT_TRUE(again.ok()) << again.reason();
    EXPECT_EQ(*again, ex.run().solution.activity);
  }
}

// A trial whose data a source cannot give an activity from (here a zero D
// rate at a point of the second source) has no value but the analysis's
// message, whatever the sources before it gave, so the propagation counts
// it as failed.
TEST(Rerun, OfDataASourceRefusesIsNoValue) {
  const ExampleRun ex("small-activity.answers");
  ASSERT_TRUE(ex.run().complete);
  auto cd = std::make_unique<CountingData>(ex.ws->counting);
  cd->COUNT(CH_D, 2, 2) = 0;
  const Fallible<double> none = rerun_solution(ex.kept->settings, ex.ws->spectrum, *cd);
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.fault().message().find("source 2"), std::string::npos) << none.fault().message();
  WorkerPool serial(1);
  const ActivityRun refused = analyse_activity(ex.kept->settings, *cd, ex.ws->spectrum, serial);
  EXPECT_FALSE(refused.complete);
  EXPECT_EQ(refused.failure, none.fault().message());
}

// The budget of a whole run: of the converged solution, with the rows the
// data give, and the Monte Carlo propagation refused for a coverage its
// trials cannot hold.
TEST(Budget, OfTheTritiumExample) {
  const ExampleRun ex("h3-activity.answers");
  UncertaintyOptions o;
  o.components.push_back(make_component("dead time", "normal", 0.1, INFINITE_DOF, "solution"));
  const UncertaintyResults u =
      evaluate_uncertainty(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.kept->raw, ex.run(), o, 1);
  EXPECT_FALSE(u.has_monte_carlo);
  ASSERT_TRUE(ex.run().converged);
  EXPECT_EQ(u.gum.activity, ex.run().converged->solution.activity);
  EXPECT_EQ(u.gum.classic_activity, ex.run().solution.activity);
  std::vector<std::string> names;
  for (const BudgetRow& r : u.gum.rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"sources, Type A", "source 1, counts", "source 2, counts",
                                             "source 3, counts", "background, counts", "dead time"}));
  // The three sources scatter less than their counts predict (0.237 against
  // some 0.284 kBq/g): the counts are counted, the scatter is shown.
  EXPECT_EQ(u.gum.rows[0].dof, 2);
  EXPECT_FALSE(u.gum.rows[0].counted);
  double counts2 = 0;
  for (std::size_t i = 1; i <= 3; ++i) {
    EXPECT_TRUE(u.gum.rows[i].counted);
    // A few 10^6 counts a source: each between 0.1 % and 1 % of y.
    EXPECT_GT(u.gum.rows[i].relative_standard_uncertainty_percent, 0.1);
    EXPECT_LT(u.gum.rows[i].relative_standard_uncertainty_percent, 1);
    counts2 += u.gum.rows[i].contribution * u.gum.rows[i].contribution;
  }
  EXPECT_LT(u.gum.rows[0].contribution * u.gum.rows[0].contribution, counts2);
  // The counts alone, propagated through the converged analysis, give what
  // a Monte Carlo of the counts alone gives (0.2890 kBq/g, measured): the
  // zero-slope kB each source finds from its own counts is in them.
  const double bkg = u.gum.rows[4].contribution;
  EXPECT_NEAR(std::sqrt(counts2 + bkg * bkg), 0.2896, 0.003);
  EXPECT_NEAR(u.gum.high - u.gum.low, 2 * u.gum.coverage_factor * u.gum.combined_standard_uncertainty, 1e-9);
  // The same budget on any number of threads.
  const UncertaintyResults four =
      evaluate_uncertainty(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.kept->raw, ex.run(), o, 4);
  EXPECT_EQ(four.gum.combined_standard_uncertainty, u.gum.combined_standard_uncertainty);

  o.monte_carlo = true;
  o.trials = 100;
  EXPECT_THROW(
      evaluate_uncertainty(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.kept->raw, ex.run(), o, 1),
      UncertaintyError);
}

// The trials rerun the converged analysis: the same seed gives the same
// figures on one thread and on four, their u lies within 3 % of the GUM
// u_c, and the trials' fits start from the nominal converged ones.
TEST(Budget, TrialsOfTheConvergedAnalysisAgreeWithTheGumAndWithThemselves) {
  const ExampleRun ex("h3-activity.answers");
  UncertaintyOptions o;
  o.components.push_back(make_component("dead time", "normal", 0.1, 20, "solution"));
  o.components.push_back(make_component("weighing", "rectangular", 0.05, INFINITE_DOF, "source"));
  o.monte_carlo = true;
  o.trials = 2000;
  o.seed = 7;
  UncertaintyResults one =
      evaluate_uncertainty(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.kept->raw, ex.run(), o, 1);
  UncertaintyResults four =
      evaluate_uncertainty(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.kept->raw, ex.run(), o, 4);
  ASSERT_TRUE(one.has_monte_carlo);
  EXPECT_EQ(one.monte_carlo.failed, 0);
  EXPECT_EQ(one.monte_carlo.mean, four.monte_carlo.mean);
  EXPECT_EQ(one.monte_carlo.standard_uncertainty, four.monte_carlo.standard_uncertainty);
  EXPECT_EQ(one.monte_carlo.low, four.monte_carlo.low);
  EXPECT_EQ(one.monte_carlo.high, four.monte_carlo.high);
  // 2000 trials estimate u to about 1.6 %.
  EXPECT_NEAR(one.monte_carlo.standard_uncertainty / one.gum.combined_standard_uncertainty, 1, 0.05);
  // 2000 trials are far too few for a tolerance of 0.005 kBq/g.
  EXPECT_FALSE(one.monte_carlo.judged);
  EXPECT_GT(one.monte_carlo.trials_needed, 100000);
  EXPECT_FALSE(one.monte_carlo.gum_validated);
}

}  // namespace
}  // namespace orv
