#include "run/budget.h"

#include <limits>

#include "run/activity.h"
#include "run/worker_pool.h"

namespace orv {

double rerun_solution(const Settings& s, const Spectrum& sp, const CountingData& cd) {
  // A fit started near an earlier result stops elsewhere within the fit's
  // tolerance, so every trial fits from the report's own start.
  // The trials already run in parallel: each analysis keeps to its thread.
  WorkerPool serial(1);
  const ActivityRun run = analyse_activity(s, cd, sp, serial);
  return run.complete ? run.solution.activity : std::numeric_limits<double>::quiet_NaN();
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
  MonteCarloResult mc = monte_carlo(
      cd, raw, o, [&](const CountingData& trial) { return rerun_solution(s, sp, trial); }, threads, progress);
  compare(u.gum, mc);
  u.monte_carlo = std::move(mc);
  u.has_monte_carlo = true;
}

}  // namespace orv
