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
