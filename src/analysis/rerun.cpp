#include "analysis/analysis.h"

#include <limits>
#include <memory>

namespace orv {

double rerun_solution(const Settings& s, const Spectrum& sp, const CountingData& cd) {
  // The trials already run in parallel: each analysis keeps to its thread.
  WorkerPool serial(1);
  const ActivityRun run = analyse_activity(s, cd, sp, serial);
  return run.complete ? run.solution.activity : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace orv
