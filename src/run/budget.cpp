#include "run/budget.h"

#include <limits>
#include <memory>

#include "run/activity.h"
#include "run/worker_pool.h"

namespace orv {

namespace {

// The trials whose evaluations at the listed kB values the later ones share,
// besides the nominal analysis's. For the tritium example each adds some
// 3,500 points (330 kB), and 100 of them take a later trial from 10,600 to
// 8,700 model evaluations; more save little (8,600 with 300).
constexpr std::int64_t WARM_UP_TRIALS = 100;

}  // namespace

double rerun_solution(const Settings& s, const Spectrum& sp, const CountingData& cd, ListedEvaluations* listed) {
  // A fit started near an earlier result stops elsewhere within the fit's
  // tolerance, so every trial fits from the report's own start.
  // The trials already run in parallel: each analysis keeps to its thread.
  WorkerPool serial(1);
  const ActivityRun run = analyse_activity(s, cd, sp, serial, listed);
  return run.complete ? run.solution.activity : std::numeric_limits<double>::quiet_NaN();
}

std::unique_ptr<ListedEvaluations> nominal_evaluations(const Settings& s, const Spectrum& sp,
                                                       const CountingData& cd) {
  auto listed = std::make_unique<ListedEvaluations>(s.NKB - 1);
  (void)rerun_solution(s, sp, cd, listed.get());
  listed->publish(true);
  return listed;
}

UncertaintyResults evaluate_uncertainty(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                        const RawCounts& raw, const ActivityRun& run, const UncertaintyOptions& o,
                                        unsigned threads, const Progress& progress) {
  validate(o);
  UncertaintyResults u;
  u.L = run.L;
  u.gum = gum_budget(budget_inputs(run, cd, raw, s.NKB), o);
  if (o.monte_carlo) add_monte_carlo(u, s, sp, cd, raw, o, threads, progress);
  return u;
}

void add_monte_carlo(UncertaintyResults& u, const Settings& s, const Spectrum& sp, const CountingData& cd,
                     const RawCounts& raw, const UncertaintyOptions& o, unsigned threads, const Progress& progress) {
  // Every trial's fits at the listed kB values begin where the nominal fits
  // began and find what those worked out; the first trials add theirs.
  const std::unique_ptr<ListedEvaluations> listed = nominal_evaluations(s, sp, cd);
  const WarmUp warm_up{WARM_UP_TRIALS, [&] { listed->publish(false); }};
  MonteCarloResult mc = monte_carlo(
      cd, raw, o, [&](const CountingData& trial) { return rerun_solution(s, sp, trial, listed.get()); },
      threads, progress, warm_up);
  compare(u.gum, mc);
  u.monte_carlo = std::move(mc);
  u.has_monte_carlo = true;
}

}  // namespace orv
