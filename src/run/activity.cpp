/*
 * Appends the run to results.runs before the analysis fills it, so what was computed stays there
 * even when an incomplete run ends in RunFailure.
 */
#include "run/activity.h"

#include "analysis/analysis.h"
#include "core/ending.h"
#include "report/report.h"

namespace orv {

void activity_run(Workspace& ws, Io& io, WorkerPool& pool, Results& results) {
  Settings& s = ws.settings;
  ActivityRun& run = results.runs.emplace_back();
  ClassicLayout layout(io, s, ws.counting, results.warnings);
  analyse(s, ws.counting, ws.spectrum, pool, run, &layout);
  if (!run.complete) throw RunFailure(run.failure);
  RESULT(io.report, run, s.NKB2);
}

}  // namespace orv
