#include <limits>
#include <memory>

#include "analysis/analysis.h"
#include "uncertainty/uncertainty.h"

namespace orv {

UncertaintyResults evaluate_uncertainty(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                        const RawCounts& raw, const ActivityRun& run, const UncertaintyOptions& o,
                                        unsigned threads, const Progress& progress) {
  validate(o);
  UncertaintyResults u;
  u.L = run.L;
  BudgetInputs in = budget_inputs(run, cd, raw, s.NKB);
  if (o.common_kB) {
    // The nominal activities from the converged slots when there are some.
    const ActivityRun& at = run.converged && run.converged->complete ? *run.converged : run;
    if (const auto c = common_kB(at, s.NKB)) at_common_kB(in, *c);
  }
  u.gum = gum_budget(in, o);
  show_inputs(u.gum, o.components);
  if (o.monte_carlo) add_monte_carlo(u, s, sp, cd, raw, o, threads, progress);
  return u;
}

void add_monte_carlo(UncertaintyResults& u, const Settings& s, const Spectrum& sp, const CountingData& cd,
                     const RawCounts& raw, const UncertaintyOptions& o, unsigned threads, const Progress& progress) {
  // Every trial's fits at the listed kB values begin where the nominal fits
  // began and find what those worked out; the first trials add theirs.
  const std::unique_ptr<ListedEvaluations> listed = nominal_evaluations(s, sp, cd);
  const WarmUp warm_up{WARM_UP_TRIALS, [&] { listed->publish(false); }};
  const Analysis solution = [&](const CountingData& trial) { return rerun_solution(s, sp, trial, listed.get()); };
  // With one kB a trial's sources are taken at its own weighted mean kB.
  const Analysis at_common = [&](const CountingData& trial) {
    WorkerPool serial(1);
    const ActivityRun run = analyse_activity(s, trial, sp, serial, listed.get());
    const auto c = run.complete ? common_kB(run, s.NKB) : std::nullopt;
    return c ? c->solution : std::numeric_limits<double>::quiet_NaN();
  };
  MonteCarloResult mc = monte_carlo(cd, raw, o, o.common_kB ? at_common : solution, threads, progress, warm_up);
  compare(u.gum, mc);
  u.monte_carlo = std::move(mc);
  u.has_monte_carlo = true;
}

}  // namespace orv
