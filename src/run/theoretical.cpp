#include "run/theoretical.h"

#include "analysis/analysis.h"

namespace orv {

namespace {

const char* const COLUMN_HEADS = "kB     ETA0     TDCR     PHEL    effAB     effT     effD";

void report_heading(Report& report, int indent) {
  report.put(Record()
                 .slash()
                 .X(indent)
                 .lit("THEORETICAL COUNTING EFFICIENCY FOR A GIVEN kB AND ETA0 PARAMETER VALUES")
                 .slash()
                 .slash()
                 .X(8)
                 .lit(COLUMN_HEADS)
                 .slash());
}

// One table: IX rows per kB slot 1 .. NKB - 1, starting from ETAI; each kB
// value's rows are printed as soon as they are computed.
void table(Workspace& ws, Io& io, std::int32_t IX, double ETAI, TheoreticalTable& out) {
  const Settings& s = ws.settings;
  for (std::int32_t K = 1; K <= s.NKB + 2; ++K) {
    if (K >= s.NKB) continue;
    const std::size_t first = out.rows.size();
    theoretical_rows(s, ws.spectrum, s.KB(K), IX, ETAI, out.rows);
    for (std::size_t i = first; i < out.rows.size(); ++i) {
      const TheoreticalRow& t = out.rows[i];
      const Record row = Record()
                             .X(2)
                             .F(8, 4, t.kB)
                             .X(1)
                             .F(8, 3, t.eta0)
                             .X(1)
                             .F(8, 4, t.tdcr)
                             .X(1)
                             .F(8, 2, t.photoelectrons)
                             .F(9, 4, t.eff_ab)
                             .F(9, 4, t.eff_t)
                             .F(9, 4, t.eff_d);
      io.report.put(row);
      io.screen.put(row);
    }
    if (IX != 1) io.report.put(Record());
  }
}

}  // namespace

void theoretical_mode(Workspace& ws, Io& io, Results& results) {
  std::int32_t IX = 22;
  double ETAI = starting_figure_of_merit(ws.settings.EMAX);
  report_heading(io.report, 1);
  for (;;) {
    table(ws, io, IX, ETAI, results.theoretical.emplace_back());
    io.screen.put(Record()
                      .slash()
                      .X(1)
                      .lit("       ")
                      .lit(COLUMN_HEADS)
                      .slash()
                      .X(4)
                      .lit("[cm/MeV]")
                      .lit("  [el/keV]")
                      .X(13)
                      .lit("\\__expected number of photoelectrons in total"));
    const char REP = io.keyboard.ask_answer(
        Record().slash().X(1).lit("==>  Calculation for another ETA0 value ? (Y/N) "), "the answer Y or N");
    if (REP == 'N' || REP == 'n') return;
    IX = 1;
    ETAI = io.keyboard.ask_real64(Record().X(1).lit("==>  Give a new value of ETA0 = "), "a new value of ETA0");
    io.screen.put(Record());
    report_heading(io.report, 4);
  }
}

}  // namespace orv
