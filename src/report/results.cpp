#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "report/report.h"
#include "core/record.h"

namespace orv {

namespace {

// Limits of the conclusions.
constexpr double DISTAM = 3.0;   // largest acceptable spread of the activities [%]
constexpr double DISKBM = 40.0;  // largest acceptable spread of the kB values [%]
constexpr double LKB = 0.002;    // kB at or below this is too low [cm/MeV]
constexpr double HKB = 0.02;     // kB at or above this is too high [cm/MeV]
constexpr double HSL = 2.0;      // relative slope of this magnitude is too steep [%]

Record& rule(Record& r) { return r.X(1).rep(74, "="); }

void put_title(Report& report) {
  Record r;
  rule(r.slash()).slash().lit(" * FITTING OF A THEORETICAL ")
      .lit("COUNTING EFFICIENCY TO THE COUNTING POINTS").slash()
      .lit(" * BY CHANGING kB PARAMETER VALUE");
  report.put(r);
}

// Activity and relative slope at every listed kB value and, in the last row,
// at the source's zero-slope kB; that row's slope is kept in SLOP.
void put_fitting_tables(Report& report, std::int32_t NS, std::int32_t NKB,
                        const Fixed<double, MAXSLOT>& KB, const RunResults& res,
                        PerSource<double>& SLOP) {
  for (std::int32_t IS = 1; IS <= NS; ++IS) {
    Record h;
    h.slash().lit(" * Source no.").I(2, IS).X(4).lit("kB [cm/MeV]").X(10).lit("ACT [kBq/g]")
        .X(13).lit("SLOPE [%]").slash();
    report.put(h);
    for (std::int32_t K = 1; K <= NKB; ++K) {
      const double SLOPE = res.AQ(K, IS) / res.ACT(K, IS) * 100;
      const double SIGSLOP = res.SIGAX(K, IS);
      const double kb = K < NKB ? KB(K) : res.SKB(IS);
      if (K == NKB) SLOP(IS) = SLOPE;
      Record r;
      r.lit(" *").X(19).F(7, 5, kb).X(5).F(11, 5, res.ACT(K, IS)).lit(" +-")
          .F(8, 5, res.SIGMA(K, IS)).X(3).F(6, 2, SLOPE).lit(" +-").F(7, 2, SIGSLOP);
      report.put(r);
    }
  }
}

// One line per source at its zero-slope kB; returns the mean of those kB values.
double put_summary(Report& report, std::int32_t NS, std::int32_t NKB,
                   const PerSource<float>& MASS, const RunResults& res,
                   const PerSource<double>& SLOP) {
  Record h;
  rule(h.slash()).slash().lit(" Source  Mass       Activity").X(15).lit("kB       ")
      .lit("        Slope  TDCRm").slash().lit(" no.     [mg]       [kBq/g]").X(16)
      .lit("[cm/MeV]").slash();
  report.put(h);
  double MKB = 0;
  for (std::int32_t IS = 1; IS <= NS; ++IS) {
    Record r;
    r.X(1).I(2, IS).F(10, 3, MASS(IS)).F(11, 4, res.ACT(NKB, IS)).lit(" +-")
        .F(7, 4, res.SSIGMA(IS)).X(3).F(7, 4, res.SKB(IS)).lit(" +-").F(8, 4, res.SIGMAK(IS))
        .X(2).F(6, 2, SLOP(IS)).lit(" %").F(7, 4, res.TDCRM(IS));
    report.put(r);
    MKB += res.SKB(IS);
  }
  return MKB / NS;
}

void put_solution(Report& report, const RunResults& res, double MKB) {
  const float ERR1 = static_cast<float>(res.ER1 / res.N0SOL1 * 100);
  Record m;
  m.slash().lit(" MEAN").X(8).F(11, 4, res.N0SOL1).lit(" +-").F(7, 4, res.ER1).X(4)
      .F(7, 5, MKB).slash().X(23).lit(" (+-").F(5, 2, ERR1).lit(" %)");
  report.put(m);

  Record s;
  rule(s.slash()).slash().slash().X(10).lit("MEAN SOLUTION ACTIVITY").lit(" = ")
      .F(9, 3, res.N0SOL1).lit(" +-").F(6, 3, res.ER1).lit(" kBq/g   ( +-").F(5, 2, ERR1)
      .lit(" % )");
  report.put(s);
}

// The range of values in percent of the largest; not a number when the
// largest is 0, so that it prints as asterisks and raises no warning.
double spread_percent(double smallest, double largest) {
  if (largest == 0) return std::numeric_limits<double>::quiet_NaN();
  return std::fabs(smallest - largest) * 100 / largest;
}

// A list of sources under its heading, printed only when not empty; every
// number is followed by ", ".
template <class Pred>
void put_list(Report& report, std::int32_t NS, std::string_view heading, Pred listed) {
  PerSource<std::int32_t> NZ;
  std::int32_t J = 0;
  for (std::int32_t IS = 1; IS <= NS; ++IS)
    if (listed(IS)) NZ(++J) = IS;
  if (J == 0) return;
  Record r;
  r.slash().lit(heading).slash().lit(" * for the source No.");
  for (std::int32_t j = 1; j <= J; ++j) r.I(2, NZ(j)).lit(", ");
  report.put(r);
}

void put_conclusions(Report& report, std::int32_t NS, std::int32_t NKB, const RunResults& res,
                     const PerSource<double>& SLOP) {
  Record h;
  rule(h.slash()).slash().slash().X(10).lit("CONCLUSIONS  which may be")
      .lit(" drawn from the results :").slash();
  report.put(h);

  // Strict comparisons: among equal values the lowest source number is named.
  std::int32_t I1 = 1, I2 = 1, J1 = 1, J2 = 1;
  for (std::int32_t IS = 1; IS <= NS; ++IS) {
    if (res.SKB(IS) < res.SKB(I1)) I1 = IS;
    if (res.SKB(IS) > res.SKB(I2)) I2 = IS;
    if (res.ACT(NKB, IS) < res.ACT(NKB, J1)) J1 = IS;
    if (res.ACT(NKB, IS) > res.ACT(NKB, J2)) J2 = IS;
  }
  const double DISTKB = spread_percent(res.SKB(I1), res.SKB(I2));
  const double DISTA = spread_percent(res.ACT(NKB, J1), res.ACT(NKB, J2));

  Record a;
  a.lit(" * Difference between a source activity ").lit("No.").I(2, J1).lit(" and No.")
      .I(2, J2).lit(" is ").F(6, 2, DISTA).lit(" %");
  report.put(a);
  if (DISTA > DISTAM) {
    Record w;
    w.lit(" * SPREAD OF THE ").lit("RESULTS SEEMS TO BE TOO HIGH");
    report.put(w);
  }

  Record k;
  k.slash().lit(" * Difference between kB values for ").lit("a source No.").I(2, I1)
      .lit(" and No.").I(2, I2).lit(" is ").F(6, 2, DISTKB).lit(" %");
  report.put(k);
  if (DISTKB > DISKBM) {
    Record w;
    w.lit(" * THE DIFFERENCE ").lit("SEEMS TO BE TOO HIGH");
    report.put(w);
  }

  put_list(report, NS, " * kB VALUE SEEMS TO BE TOO LOW",
           [&](std::int32_t IS) { return res.SKB(IS) <= LKB; });
  put_list(report, NS, " * kB VALUE SEEMS TO BE TOO HIGH",
           [&](std::int32_t IS) { return res.SKB(IS) >= HKB; });
  put_list(report, NS, " * A REGRESSION LINE SEEMS TO BE TOO MUCH INCLINED",
           [&](std::int32_t IS) { return std::fabs(SLOP(IS)) >= HSL; });
}

}  // namespace

void RESULT(Report& report, std::int32_t NS, std::int32_t NKB2, const PerSource<float>& MASS,
            const Fixed<double, MAXSLOT>& KB, const RunResults& res) {
  ORVANTIS_EXPECTS(NS >= 1 && NS <= MAXSOURCE);
  ORVANTIS_EXPECTS(NKB2 >= 3 && NKB2 <= MAXSLOT);
  // The zero-slope slot comes after the listed kB values and before the two
  // that bound its uncertainty.
  const std::int32_t NKB = NKB2 - 2;
  PerSource<double> SLOP;

  put_title(report);
  put_fitting_tables(report, NS, NKB, KB, res, SLOP);
  const double MKB = put_summary(report, NS, NKB, MASS, res, SLOP);
  put_solution(report, res, MKB);
  put_conclusions(report, NS, NKB, res, SLOP);
}

}  // namespace orv
