#include "run/activity.h"

#include "analysis/analysis.h"
#include "core/ending.h"
#include "report/report.h"

namespace orv {

bool activity_run(Workspace& ws, Io& io, WorkerPool& pool, Results& results) {
  Settings& s = ws.settings;
  ActivityRun& run = results.runs.emplace_back();
  ClassicLayout layout(io, s, ws.counting, results.warnings);
  analyse(s, ws.counting, ws.spectrum, pool, run, &layout);
  if (!run.complete) throw RunFailure(run.failure);
  RESULT(io.report, run, s.NKB2);
  const char REP = io.keyboard.ask_answer(Record()
                                              .slash()
                                              .X(1)
                                              .lit("==>  Calculation of the theoretical counting efficiency table")
                                              .slash()
                                              .X(6)
                                              .lit("for the mean value of the interpolated kB parameter ? (Y/N) "),
                                          "the answer Y or N");
  if (REP == 'N' || REP == 'n') return true;
  s.IEFF = 2;
  s.KB(1) = run.solution.mean_kB;
  s.NKB = 2;
  return false;
}

}  // namespace orv
