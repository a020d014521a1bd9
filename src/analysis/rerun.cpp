#include "analysis/analysis.h"

#include <memory>

namespace orv {

Fallible<double> rerun_solution(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                ListedEvaluations* listed) {
  // A fit started near an earlier result stops elsewhere within the fit's
  // tolerance, so every trial fits from the report's own start.
  // The trials already run in parallel: each analysis keeps to its thread.
  WorkerPool serial(1);
  const ActivityRun run = analyse_activity(s, cd, sp, serial, listed);
  if (!run.complete) return Fault(run.failure);
  return run.solution.activity;
}

std::unique_ptr<ListedEvaluations> nominal_evaluations(const Settings& s, const Spectrum& sp,
                                                       const CountingData& cd) {
  auto listed = std::make_unique<ListedEvaluations>(s.NKB - 1);
  (void)rerun_solution(s, sp, cd, listed.get());
  listed->publish(true);
  return listed;
}

}  // namespace orv
