#include "run/theoretical.h"

#include <span>

#include "analysis/analysis.h"
#include "report/report.h"

namespace orv {

namespace {

// One table: IX rows per kB slot 1 .. NKB - 1, starting from ETAI; each kB
// value's rows are printed as soon as they are computed.
void table(Workspace& ws, Io& io, std::int32_t IX, double ETAI, TheoreticalTable& out) {
  const Settings& s = ws.settings;
  for (std::int32_t K = 1; K < s.NKB; ++K) {
    const std::size_t first = out.rows.size();
    theoretical_rows(s, ws.spectrum, s.KB(K), IX, ETAI, out.rows);
    put_theoretical_rows(io.report, io.screen, std::span(out.rows).subspan(first), IX != 1);
  }
}

}  // namespace

void theoretical_mode(Workspace& ws, Io& io, Results& results) {
  std::int32_t IX = 22;
  double ETAI = starting_figure_of_merit(ws.settings.EMAX);
  put_theoretical_heading(io.report);
  for (;;) {
    table(ws, io, IX, ETAI, results.theoretical.emplace_back());
    put_theoretical_key(io.screen);
    const std::optional<double> another = io.decisions.another_eta0();
    if (!another) return;
    IX = 1;
    ETAI = *another;
    put_typed_heading(io.report, io.screen);
  }
}

}  // namespace orv
