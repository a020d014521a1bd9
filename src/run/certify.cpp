#include "run/certify.h"

#include <ctime>

#include "analysis/analysis.h"
#include "core/sha256.h"
#include "report/report.h"
#include "uncertainty/uncertainty.h"

namespace orv {

void conclude(Results& res, const std::string& measurement) {
  Traceability& t = res.traceability;
  t.version = ORVANTIS_VERSION;
  t.run_time = utc_text(double(std::time(nullptr)));
  if (!measurement.empty()) t.measurement_file = {measurement, sha256_file(measurement).value_or("")};
  res.result = headline(res);
  if (res.result && !res.runs.empty()) {
    res.kB_consistency = kB_consistency(res.runs.back());
    res.activity_consistency = activity_consistency(res.runs.back());
  }
}

void say_result(const Results& res, const SummaryChoice& choice, std::ostream& out, std::ostream& err) {
  if (!res.result) return;
  if (choice.consistency && res.kB_consistency) {
    out << "\n " << consistency_line("kB of the sources", "cm/MeV", *res.kB_consistency) << '\n';
    out.flush();
  }
  if (choice.reasons) {
    for (const Reason& r : res.result->reasons) err << " *** Warning: " << r.text << ".\n";
    err.flush();
  }
  if (choice.summary) print_summary(out, res, solution_line(res.runs.back().solution));
}

}  // namespace orv
