#include "run/theoretical.h"

#include <cmath>
#include <string>
#include <vector>

#include "efficiency/efficiency.h"
#include "quenching/quenching.h"
#include "core/ending.h"
#include "core/format.h"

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

// Quenched energies for one kB value; a value the quenching model cannot
// take stops the job before anything is printed for it.
void quench(Workspace& ws, double XKB) {
  const Settings& s = ws.settings;
  Spectrum& sp = ws.spectrum;
  if (const char* why = FJON(s.NCAN, sp.EB, XKB, s.R, s.H, s.RO, s.ZA, s.EJ, s.model.quenched_energy, sp.FE))
    throw RunFailure("the quenched energies for kB = " + format_fixed(5, XKB) + " cm/MeV cannot be computed: " + why);
}

// The IX rows of one kB value, from ETAI down, with no I/O. Outside the
// model's domain the efficiencies are NaN and print as asterisks; PHEL is
// defined for every figure of merit.
void rows_at(const Settings& s, const Spectrum& sp, double XKB, std::int32_t IX, double ETAI,
             std::vector<TheoreticalRow>& rows) {
  const float X2 = IX == 1 ? 1.0f : 1.5f;
  const float X1 = 1.333f;
  float X0 = X1;
  double ETAX = ETAI;
  for (std::int32_t I = 1; I <= IX; ++I) {
    X0 = X0 == X2 ? X1 : X2;
    ETAX = ETAX / X0;
    const double ETA1 = ETAX / 3, ETA2 = ETAX / 3, ETA3 = ETAX / 3;
    TheoreticalRow& row = rows.emplace_back();
    double CEBC, CEAC;
    (void)EFFIC2(ETA1, ETA2, ETA3, s.PARL, s.PAR3(), s.NCAN, sp.FE, sp.SPEB, row.eff_ab, CEBC, CEAC,
                 row.eff_t, row.eff_d, row.photoelectrons);
    row.kB = XKB;
    row.eta0 = ETAX;
    row.tdcr = row.eff_t / row.eff_d;
  }
}

// One table: IX rows per kB slot 1 .. NKB - 1, starting from ETAI; each kB
// value's rows are printed as soon as they are computed.
void table(Workspace& ws, Io& io, std::int32_t IX, double ETAI, TheoreticalTable& out) {
  const Settings& s = ws.settings;
  for (std::int32_t K = 1; K <= s.NKB + 2; ++K) {
    if (K >= s.NKB) continue;
    const double XKB = s.KB(K);
    quench(ws, XKB);
    const std::size_t first = out.rows.size();
    rows_at(s, ws.spectrum, XKB, IX, ETAI, out.rows);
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

double starting_figure_of_merit(float EMAX) {
  return 102.1 * std::exp(std::log(10.0) * (1.335 - std::log10(static_cast<double>(EMAX))) / 0.925);
}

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
    const std::optional<double> another = io.decisions.another_eta0();
    if (!another) return;
    IX = 1;
    ETAI = *another;
    io.screen.put(Record());
    report_heading(io.report, 4);
  }
}

}  // namespace orv
