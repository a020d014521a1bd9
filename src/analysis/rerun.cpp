#include "analysis/analysis.h"

#include <memory>

namespace orv {

Fallible<double> rerun_solution(const Settings& s, const Spectrum& sp, const CountingData& cd) {
  // The trials already run in parallel: each analysis keeps to its thread.
  WorkerPool serial(1);
  const ActivityRun run = analyse_activity(s, cd, sp, serial);
  if (!run.complete) return Fault(run.failure);
  return run.solution.activity;
}

}  // namespace orv
