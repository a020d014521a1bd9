#include <limits>
#include <string>

#include "report/diagram.h"
#include "report/report.h"
#include "core/record.h"

namespace orv {

namespace {

// A ratio with a zero divisor is not a number, so its field prints as
// asterisks instead of a value that looks like a result.
double quotient(double num, double den) {
  return den == 0 ? std::numeric_limits<double>::quiet_NaN() : num / den;
}

// Measured and computed ratios of the third table are single precision.
float single_quotient(double num, double den) { return static_cast<float>(quotient(num, den)); }

void put_kb_heading(Report& report, double XKB) {
  Record r;
  r.slash().lit(" *  kB=").F(8, 5, XKB).lit(" cm/MeV");
  report.put(r);
}

// Activity, figure of merit, T and D with their efficiencies, measured and
// computed TDCR.
void put_first_table(Report& report, std::int32_t NP, const PointArrays& p) {
  Record h;
  h.X(12).lit("A    SIGMA   ETA0         T   effT").lit("         D   effD   TDCR  TDCRt");
  report.put(h);
  for (std::int32_t IP = 1; IP <= NP; ++IP) {
    const double ETA0 = p.ETA1M(IP) + p.ETA2M(IP) + p.ETA3M(IP);
    const double TDCRt = quotient(p.EFFT(IP), p.EFFD(IP));
    Record r;
    r.X(1).A(1, std::string(1, point_symbol(IP))).F(11, 5, p.A(IP)).F(9, 5, p.ERRK(IP))
        .F(7, 4, ETA0);
    r.F(10, 3, p.SCOUNT(CH_T, IP)).F(7, 4, p.EFFT(IP));
    r.F(10, 3, p.SCOUNT(CH_D, IP)).F(7, 4, p.EFFD(IP));
    r.F(7, 5, p.TDCR(IP)).F(7, 5, TDCRt);
    report.put(r);
  }
}

// Photoelectrons, measured and computed channel consistency, the double
// coincidence rates and the three figures of merit.
void put_second_table(Report& report, std::int32_t NP, const PointArrays& p) {
  Record h;
  h.slash().X(6).lit("PHEL    DIFF   DIFFt        AB").lit("        BC        AC   ETA1   ETA2   ETA3");
  report.put(h);
  for (std::int32_t IP = 1; IP <= NP; ++IP) {
    const double DIFFT =
        quotient(p.EFFAB(IP) + p.EFFBC(IP) + p.EFFAC(IP), 2 * p.EFFT(IP) + p.EFFD(IP)) - 1;
    Record r;
    r.X(1).A(1, std::string(1, point_symbol(IP))).F(8, 3, p.PHEL(IP)).F(8, 6, p.DIFF(IP))
        .F(8, 6, DIFFT);
    r.F(10, 3, p.SCOUNT(CH_AB, IP)).F(10, 3, p.SCOUNT(CH_BC, IP)).F(10, 3, p.SCOUNT(CH_AC, IP));
    r.F(7, 4, p.ETA1M(IP)).F(7, 4, p.ETA2M(IP)).F(7, 4, p.ETA3M(IP));
    report.put(r);
  }
}

// Double-coincidence efficiencies and the three T-to-double ratios, each
// measured beside computed.
void put_third_table(Report& report, std::int32_t NP, const PointArrays& p) {
  Record h;
  h.slash().X(4).lit("EFFAB  EFFBC  EFFAC").X(6).lit("TAB   TABt")
      .lit("      TBC   TBCt      TAC   TACt");
  report.put(h);
  for (std::int32_t IP = 1; IP <= NP; ++IP) {
    const double T = p.SCOUNT(CH_T, IP);
    const float TAB = single_quotient(T, p.SCOUNT(CH_AB, IP));
    const float TBC = single_quotient(T, p.SCOUNT(CH_BC, IP));
    const float TAC = single_quotient(T, p.SCOUNT(CH_AC, IP));
    const float TABT = single_quotient(p.EFFT(IP), p.EFFAB(IP));
    const float TBCT = single_quotient(p.EFFT(IP), p.EFFBC(IP));
    const float TACT = single_quotient(p.EFFT(IP), p.EFFAC(IP));
    Record r;
    r.X(1).A(1, std::string(1, point_symbol(IP))).F(7, 4, p.EFFAB(IP)).F(7, 4, p.EFFBC(IP))
        .F(7, 4, p.EFFAC(IP));
    r.X(2).F(7, 5, TAB).F(7, 5, TABT);
    r.X(2).F(7, 5, TBC).F(7, 5, TBCT);
    r.X(2).F(7, 5, TAC).F(7, 5, TACT);
    report.put(r);
  }
}

}  // namespace

char point_symbol(std::int32_t IP) {
  return IP >= 1 && IP <= MAXPOINT ? PKT[IP - 1] : '?';
}

void DESSIN(Report& report, Screen& screen, Printing IPRINT, std::int32_t NOPRINT,
            std::int32_t IS, std::int32_t NP, const PointArrays& pts, double XKB, double ACT,
            double SIGMA) {
  ORVANTIS_EXPECTS(NP >= 0 && NP <= MAXPOINT);
  const bool to_report = NOPRINT == 1;
  if (IPRINT != Printing::interpolated_only || to_report) put_kb_heading(report, XKB);
  if (IPRINT != Printing::diagrams && to_report) {
    put_first_table(report, NP, pts);
    put_second_table(report, NP, pts);
    put_third_table(report, NP, pts);
  }
  draw_diagram(report, screen, to_report, IS, NP, pts, XKB, ACT, SIGMA);
}

}  // namespace orv
