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

// The points of a slot with the net rates of their source, as the tables
// take them.
struct Points {
  const CountingData& cd;
  std::int32_t IS;
  const SlotResult& slot;
  std::int32_t NP() const { return static_cast<std::int32_t>(slot.points.size()); }
  const PointResult& operator()(std::int32_t IP) const { return slot.points[static_cast<std::size_t>(IP - 1)]; }
  float rate(std::int32_t c, std::int32_t IP) const { return cd.COUNT(c, IP, IS); }
};

void put_kb_heading(Report& report, double XKB) {
  Record r;
  r.slash().lit(" *  kB=").F(8, 5, XKB).lit(" cm/MeV");
  report.put(r);
}

// Activity, figure of merit, T and D with their efficiencies, measured and
// computed TDCR.
void put_first_table(Report& report, const Points& p) {
  Record h;
  h.X(12).lit("A    SIGMA   ETA0         T   effT").lit("         D   effD   TDCR  TDCRt");
  report.put(h);
  for (std::int32_t IP = 1; IP <= p.NP(); ++IP) {
    const PointResult& q = p(IP);
    const double ETA0 = q.eta[0] + q.eta[1] + q.eta[2];
    const double TDCRt = quotient(q.eff_t, q.eff_d);
    Record r;
    r.X(1).A(1, std::string(1, point_symbol(IP))).F(11, 5, q.activity).F(9, 5, q.activity_uncertainty)
        .F(7, 4, ETA0);
    r.F(10, 3, p.rate(CH_T, IP)).F(7, 4, q.eff_t);
    r.F(10, 3, p.rate(CH_D, IP)).F(7, 4, q.eff_d);
    r.F(7, 5, q.tdcr).F(7, 5, TDCRt);
    report.put(r);
  }
}

// Photoelectrons, measured and computed channel consistency, the double
// coincidence rates and the three figures of merit.
void put_second_table(Report& report, const Points& p) {
  Record h;
  h.slash().X(6).lit("PHEL    DIFF   DIFFt        AB").lit("        BC        AC   ETA1   ETA2   ETA3");
  report.put(h);
  for (std::int32_t IP = 1; IP <= p.NP(); ++IP) {
    const PointResult& q = p(IP);
    const double DIFFT =
        quotient(q.eff_ab + q.eff_bc + q.eff_ac, 2 * q.eff_t + q.eff_d) - 1;
    Record r;
    r.X(1).A(1, std::string(1, point_symbol(IP))).F(8, 3, q.photoelectrons).F(8, 6, q.diff)
        .F(8, 6, DIFFT);
    r.F(10, 3, p.rate(CH_AB, IP)).F(10, 3, p.rate(CH_BC, IP)).F(10, 3, p.rate(CH_AC, IP));
    r.F(7, 4, q.eta[0]).F(7, 4, q.eta[1]).F(7, 4, q.eta[2]);
    report.put(r);
  }
}

// Double-coincidence efficiencies and the three T-to-double ratios, each
// measured beside computed.
void put_third_table(Report& report, const Points& p) {
  Record h;
  h.slash().X(4).lit("EFFAB  EFFBC  EFFAC").X(6).lit("TAB   TABt")
      .lit("      TBC   TBCt      TAC   TACt");
  report.put(h);
  for (std::int32_t IP = 1; IP <= p.NP(); ++IP) {
    const PointResult& q = p(IP);
    const double T = p.rate(CH_T, IP);
    const float TAB = single_quotient(T, p.rate(CH_AB, IP));
    const float TBC = single_quotient(T, p.rate(CH_BC, IP));
    const float TAC = single_quotient(T, p.rate(CH_AC, IP));
    const float TABT = single_quotient(q.eff_t, q.eff_ab);
    const float TBCT = single_quotient(q.eff_t, q.eff_bc);
    const float TACT = single_quotient(q.eff_t, q.eff_ac);
    Record r;
    r.X(1).A(1, std::string(1, point_symbol(IP))).F(7, 4, q.eff_ab).F(7, 4, q.eff_bc)
        .F(7, 4, q.eff_ac);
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
            const CountingData& cd, std::int32_t IS, const SlotResult& slot) {
  ORVANTIS_EXPECTS(slot.points.size() <= static_cast<std::size_t>(MAXPOINT));
  const bool to_report = NOPRINT == 1;
  if (IPRINT != Printing::interpolated_only || to_report) put_kb_heading(report, slot.kB);
  if (IPRINT != Printing::diagrams && to_report) {
    const Points p{cd, IS, slot};
    put_first_table(report, p);
    put_second_table(report, p);
    put_third_table(report, p);
  }
  draw_diagram(report, screen, to_report, IS, slot);
}

}  // namespace orv
