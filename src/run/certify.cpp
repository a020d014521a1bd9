/*
 * Completes the Results of a finished job and then prints from it. conclude comes first:
 * say_result prints nothing until a headline has been set, and the consistency figures are worked
 * out only beside one.
 */
#include "run/certify.h"

#include <ctime>

#include "analysis/analysis.h"
#include "core/sha256.h"
#include "report/report.h"
#include "uncertainty/uncertainty.h"

namespace orv {

void conclude(Results& res, const std::string& measurement, bool common) {
  Traceability& t = res.traceability;
  t.version = ORVANTIS_VERSION;
  t.run_time = utc_text(double(std::time(nullptr)));
  // A file that cannot be hashed keeps its path with an empty checksum.
  if (!measurement.empty()) t.measurement_file = {measurement, sha256_file(measurement).value_or("")};
  if (common && !res.runs.empty() && res.runs.back().complete) {
    const ActivityRun& run = res.runs.back();
    const bool converged = run.converged && run.converged->complete;
    // kB_list holds the values from 1 to NKB - 1, so its size plus one gives back NKB: four listed
    // values give 5. The settings may already hold NKB = 2 for the final table.
    res.common_kB = common_kB(converged ? *run.converged : run, std::int32_t(res.inputs.kB_list.size()) + 1);
    if (res.common_kB) res.common_kB->estimate = converged ? "converged" : "classic";
  }
  res.result = headline(res);
  if (res.result && !res.runs.empty()) {
    const ActivityRun& run = res.runs.back();
    const ActivityRun& best = run.converged && run.converged->complete ? *run.converged : run;
    res.kB_consistency = kB_consistency(best);
    res.activity_consistency = activity_consistency(best);
  }
}

void say_result(const Results& res, const SummaryChoice& choice, std::ostream& out, std::ostream& err) {
  if (!res.result) return;
  if (choice.consistency && res.kB_consistency) {
    out << "\n " << consistency_line("kB of the sources", "cm/MeV", *res.kB_consistency) << '\n';
    if (res.common_kB) out << ' ' << common_kB_line(*res.common_kB) << '\n';
    out.flush();
  }
  if (choice.reasons) {
    for (const Reason& r : res.result->reasons) err << " *** Warning: " << r.text << ".\n";
    err.flush();
  }
  if (choice.summary) print_summary(out, res, solution_line(res.runs.back().solution));
}

}  // namespace orv
