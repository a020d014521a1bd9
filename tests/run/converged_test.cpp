// The converged analysis of the shipped examples: independent of where its
// fits start, and its reruns of the counts as read land on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "analysis/analysis.h"
#include "core/ending.h"
#include "core/worker_pool.h"
#include "counting/counting.h"
#include "run/jobs.h"
#include "run/startup.h"
#include "uncertainty/uncertainty.h"
#include "example_run.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

using testing::ExampleRun;

const char* const EXAMPLES[] = {"small-activity.answers", "h3-activity.answers", "c14-activity.answers",
                                "cl36-activity.answers",  "h3-budget.answers",   "p32-decay.toml",
                                "pu241-model.toml",       "s35-common-kb.toml"};

// Relative difference; two zero kB values (held at 0) are the same.
double relative(double a, double b) { return a == b ? 0 : std::fabs(a - b) / std::fabs(b); }

// The simplex's start shows in its answer; the converged one does not: seven
// classic results moved as a moved start would move them (every figure of
// merit scaled, each moved alone, all moved apart) polish to one solution.
TEST(ConvergedAnalysis, OfEveryExampleDoesNotDependOnWhereItsFitsStart) {
  const double moves[7][3] = {{1, 1, 1},         {1.001, 1.001, 1.001}, {0.999, 1, 1}, {1, 1.001, 1},
                              {1, 1, 0.999},     {1.05, 0.95, 1},       {0.95, 1.05, 1.05}};
  for (const char* answers : EXAMPLES) {
    SCOPED_TRACE(answers);
    const ExampleRun ex(answers);
    ASSERT_TRUE(ex.run().complete);
    ASSERT_TRUE(ex.run().converged) << "the run keeps its converged analysis";
    const ActivityRun& kept = *ex.run().converged;
    ASSERT_TRUE(kept.complete) << kept.failure;
    double first = 0, first_kB = 0, spread = 0, kB_spread = 0;
    for (int k = 0; k < 7; ++k) {
      ActivityRun moved = ex.run();
      for (SourceResult& src : moved.sources)
        for (SlotResult& slot : src.slots)
          for (PointResult& p : slot.points)
            for (int i = 0; i < 3; ++i) p.eta[i] *= moves[k][i];
      const ConvergedAnalysis c(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, moved);
      ASSERT_TRUE(c.run().complete) << c.run().failure;
      if (k == 0) {
        first = c.run().solution.activity;
        first_kB = c.run().solution.mean_kB;
        EXPECT_EQ(first, kept.solution.activity);
        std::printf("%-24s classic %.6f  converged %.6f kBq/g (%+.2e); mean kB classic %.6f converged %.6f\n",
                    answers, ex.run().solution.activity, first,
                    (first - ex.run().solution.activity) / ex.run().solution.activity, ex.run().solution.mean_kB,
                    first_kB);
      }
      EXPECT_LT(relative(c.run().solution.activity, first), 1e-9) << "start " << k;
      // The kB, where it is extrapolated from slopes near zero, carries the
      // fits' last digits further; furthest for P-32, whose efficiency, near
      // 1, hardly depends on kB (1.1e-8 there; the activity holds to 5e-12).
      EXPECT_LT(relative(c.run().solution.mean_kB, first_kB), 1e-7) << "start " << k;
      spread = std::max(spread, relative(c.run().solution.activity, first));
      kB_spread = std::max(kB_spread, relative(c.run().solution.mean_kB, first_kB));
    }
    std::printf("%-24s spread over seven starts: activity %.1e, mean kB %.1e (relative)\n", answers, spread, kB_spread);
  }
}

// The sources are polished side by side: the same bits on one thread and on
// four.
TEST(ConvergedAnalysis, OfEveryExampleIsTheSameOnAnyNumberOfThreads) {
  for (const char* answers : EXAMPLES) {
    SCOPED_TRACE(answers);
    const ExampleRun ex(answers);
    WorkerPool one(1), four(4);
    const ConvergedAnalysis a(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.run(), &one);
    const ConvergedAnalysis b(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.run(), &four);
    ASSERT_TRUE(a.run().complete);
    EXPECT_EQ(a.run().solution.activity, b.run().solution.activity);
    EXPECT_EQ(a.run().solution.mean_kB, b.run().solution.mean_kB);
    for (std::size_t i = 0; i < a.run().sources.size(); ++i)
      EXPECT_EQ(a.run().sources[i].activity_uncertainty, b.run().sources[i].activity_uncertainty);
  }
}

// A rerun starts from the nominal converged fits; given the counts as read
// it is the nominal analysis again, whether or not it fits the bounds.
TEST(ConvergedAnalysis, RerunOfTheCountsAsReadIsTheNominalAnalysis) {
  for (const char* answers : EXAMPLES) {
    SCOPED_TRACE(answers);
    const ExampleRun ex(answers);
    const ConvergedAnalysis c(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.run());
    ASSERT_TRUE(c.run().complete) << c.run().failure;
    const ActivityRun full = c.rerun(ex.ws->counting, true);
    ASSERT_TRUE(full.complete) << full.failure;
    EXPECT_LT(relative(full.solution.activity, c.run().solution.activity), 1e-11);
    ASSERT_EQ(full.sources.size(), c.run().sources.size());
    for (std::size_t i = 0; i < full.sources.size(); ++i) {
      EXPECT_EQ(full.sources[i].slots.size(), 8u);
      EXPECT_LT(relative(full.sources[i].zero_slope_kB, c.run().sources[i].zero_slope_kB), 1e-9);
      EXPECT_LT(relative(full.sources[i].activity_uncertainty, c.run().sources[i].activity_uncertainty), 1e-6);
    }
    const ActivityRun lean = c.rerun(ex.ws->counting, false);
    ASSERT_TRUE(lean.complete);
    EXPECT_EQ(lean.sources.front().slots.size(), std::size_t(ex.kept->settings.NKB));
    EXPECT_EQ(*c.solution(ex.ws->counting), lean.solution.activity);
    EXPECT_EQ(lean.solution.activity, full.solution.activity);
  }
}

// A trial's fits start from the nominal ones with their ratios and their
// Jacobian, which each step refines: on the tritium budget example the 90
// fits of a trial take 379 model evaluations (4.2 a fit), 449 with the
// Jacobian kept as handed over.
TEST(ConvergedAnalysis, ATrialCostsAboutFourEvaluationsAFit) {
  const ExampleRun ex("h3-budget.answers");
  const ConvergedAnalysis c(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.run());
  ASSERT_TRUE(c.run().complete);
  std::atomic<long> fits{0}, evaluations{0};
  UncertaintyOptions o;
  o.monte_carlo = true;
  o.coverage = 0.5;
  o.trials = 200;
  const MonteCarloResult mc = monte_carlo(
      ex.ws->counting, ex.kept->raw, o,
      [&](const CountingData& trial) -> Fallible<double> {
        const ActivityRun r = c.rerun(trial, false);
        if (!r.complete) return Fault(r.failure);
        for (const SourceResult& src : r.sources)
          for (const SlotResult& slot : src.slots)
            for (const PointResult& p : slot.points) {
              ++fits;
              evaluations += p.evaluations;
            }
        return r.solution.activity;
      },
      1u);
  EXPECT_EQ(mc.failed, 0);
  EXPECT_EQ(fits.load(), 200L * 3 * 6 * 5);  // sources x (5 listed + zero-slope) slots x points
  const double per_trial = double(evaluations.load()) / 200;
  std::printf("a trial: %.1f model evaluations, %.2f a fit\n", per_trial, per_trial / 90);
  EXPECT_LT(per_trial, 400);
}

// Counts a fit cannot reach stop the converged analysis with where and why,
// as a value nobody should take.
TEST(ConvergedAnalysis, SaysWhereAFitDoesNotConverge) {
  const ExampleRun ex("h3-activity.answers");
  const ConvergedAnalysis c(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.run());
  auto cd = std::make_unique<CountingData>(ex.ws->counting);
  // More triples than AB coincidences at point 2 of source 2: T/AB above 1.
  cd->COUNT(CH_T, 2, 2) = cd->COUNT(CH_AB, 2, 2) * 1.5f;
  const ActivityRun r = c.rerun(*cd, true);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.failure.rfind("the converged analysis stops at source 2, counting point 2, kB = ", 0), 0u) << r.failure;
  const Fallible<double> y = c.solution(*cd);
  EXPECT_FALSE(y.ok());
  EXPECT_EQ(y.fault().message(), r.failure);
}

}  // namespace
}  // namespace orv
