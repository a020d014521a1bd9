// The counting-efficiency model: exact small cases, symmetries, the domain of
// the logarithms, and a realistic tritium source.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "efficiency/efficiency.h"
#include "equal_merit.h"
#include "tritium.h"

namespace orv {
namespace {

using testing::equal_merit_at_tdcr;
using testing::EqualMeritPoint;

struct Eff {
  double AB, BC, AC, T, D;
  float PHEL;
  bool ok;
  const char* why;  // the fault's reason, or nullptr
};

Eff effic(double e1, double e2, double e3, double PARL, float PAR3, int NCAN, const Bins& FE,
          const Bins& SPEB) {
  Eff r;
  r.why = EFFIC2(e1, e2, e3, PARL, PAR3, NCAN, FE, SPEB, r.AB, r.BC, r.AC, r.T, r.D, r.PHEL);
  r.ok = r.why == nullptr;
  return r;
}

TEST(Effic2, OneBinOfTenPhotonsMatchesTheClosedForm) {
  // FE = 10 keV with PARL = 0.0032 is N = 10 photons; each photomultiplier
  // sees a photoelectron with probability 0.1 per photon. No response of one,
  // two, three of them: 0.9^10, 0.8^10, 0.7^10 (binomial), 1.1^-10, 1.2^-10,
  // 1.3^-10 (Polya), e^-1, e^-2, e^-3 (Poisson: e^(-N E / 3), N E / 3 = 1
  // for each photomultiplier).
  Bins FE, SPEB;
  FE(1) = 10;
  SPEB(1) = 1;
  struct Case { float PAR3; double p1, p2, p3; };
  for (const Case c : {Case{1.0f, std::pow(0.9, 10), std::pow(0.8, 10), std::pow(0.7, 10)},
                       Case{-1.0f, std::pow(1.1, -10), std::pow(1.2, -10), std::pow(1.3, -10)},
                       Case{PAR3_POISSON, std::exp(-1.0), std::exp(-2.0), std::exp(-3.0)}}) {
    const Eff r = effic(0.3, 0.3, 0.3, 0.0032, c.PAR3, 1, FE, SPEB);
    ASSERT_TRUE(r.ok);
    const double tol = 1e-14;
    const double doubles = 1 - 2 * c.p1 + c.p2;
    EXPECT_NEAR(r.AB, doubles, tol) << "PAR3 " << c.PAR3;
    EXPECT_NEAR(r.BC, doubles, tol);
    EXPECT_NEAR(r.AC, doubles, tol);
    EXPECT_NEAR(r.T, 1 - 3 * c.p1 + 3 * c.p2 - c.p3, tol);
    EXPECT_NEAR(r.D, 1 - 3 * c.p2 + 2 * c.p3, tol);
    EXPECT_EQ(r.PHEL, 9.0f);
  }
}

TEST(Effic2, EqualFiguresOfMeritGiveEqualDoubles) {
  const auto& t = testing::tritium();
  for (float PAR3 : {1.0f, -1.0f, PAR3_POISSON}) {
    const Eff r = effic(0.07, 0.07, 0.07, t.PARL, PAR3, 500, t.FE, t.SPEB);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.AB, r.BC);
    EXPECT_EQ(r.AB, r.AC);
  }
}

TEST(Effic2, ZeroSelectorIsBinomial) {
  const auto& t = testing::tritium();
  const Eff zero = effic(0.04, 0.06, 0.05, t.PARL, 0.0f, 500, t.FE, t.SPEB);
  const Eff binomial = effic(0.04, 0.06, 0.05, t.PARL, 1.0f, 500, t.FE, t.SPEB);
  const Eff polya = effic(0.04, 0.06, 0.05, t.PARL, -1.0f, 500, t.FE, t.SPEB);
  EXPECT_EQ(zero.T, binomial.T);
  EXPECT_EQ(zero.D, binomial.D);
  EXPECT_NE(zero.D, polya.D);
}

TEST(Effic2, EmptyBinsAddNothing) {
  // The tritium spectrum on 200 bins, against the same bins with a bin of no
  // visible energy and a bin of no weight after each of them.
  const auto& t = testing::tritium();
  Bins FE, SPEB, FE3, SPEB3;
  for (int I = 1; I <= 150; ++I) {
    FE(I) = t.FE(I);
    SPEB(I) = t.SPEB(I);
    FE3(3 * I - 2) = t.FE(I);
    SPEB3(3 * I - 2) = t.SPEB(I);
    FE3(3 * I - 1) = 0;
    SPEB3(3 * I - 1) = 0.01;
    FE3(3 * I) = 5;
    SPEB3(3 * I) = 0;
  }
  const Eff compact = effic(0.05, 0.06, 0.04, t.PARL, 1.0f, 150, FE, SPEB);
  const Eff spread = effic(0.05, 0.06, 0.04, t.PARL, 1.0f, 450, FE3, SPEB3);
  EXPECT_EQ(spread.AB, compact.AB);
  EXPECT_EQ(spread.BC, compact.BC);
  EXPECT_EQ(spread.AC, compact.AC);
  EXPECT_EQ(spread.T, compact.T);
  EXPECT_EQ(spread.D, compact.D);
  EXPECT_EQ(spread.PHEL, compact.PHEL);
}

TEST(Effic2, NoFigureOfMeritMeansNothingCounted) {
  const auto& t = testing::tritium();
  const Eff r = effic(0, 0, 0, t.PARL, 1.0f, 500, t.FE, t.SPEB);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.AB, 0.0);
  EXPECT_EQ(r.T, 0.0);
  EXPECT_EQ(r.D, 0.0);
  EXPECT_EQ(r.PHEL, 0.0f);
}

TEST(Effic2, ReportsFiguresOfMeritOutsideTheModel) {
  // Binomial needs every sum of figures of merit below 3, Polya above -3; a
  // negative figure of merit with many photons overflows the probabilities.
  const auto& t = testing::tritium();
  struct Case { double e1, e2, e3; float PAR3; const char* what; };
  const Case cases[] = {
      {3.0, 0, 0, 1.0f, "one photomultiplier at 3"},
      {1.5, 1.5, 0, 1.0f, "a pair at 3"},
      {1.0, 1.0, 1.2, 1.0f, "all three above 3"},
      {-1.0, -1.0, -1.0, -1.0f, "Polya, all three at -3"},
      {-1e6, 0, 0, 1.0f, "a negative figure of merit, binomial"},
      {-1e6, 0, 0, PAR3_POISSON, "a negative figure of merit, Poisson"},
      {std::numeric_limits<double>::quiet_NaN(), 0.1, 0.1, 1.0f, "not a number"},
  };
  const Eff inside = effic(0.05, 0.05, 0.05, t.PARL, 1.0f, 500, t.FE, t.SPEB);
  for (const Case& c : cases) {
    const Eff r = effic(c.e1, c.e2, c.e3, t.PARL, c.PAR3, 500, t.FE, t.SPEB);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.why, nullptr) << c.what;
    EXPECT_TRUE(std::isnan(r.AB) && std::isnan(r.BC) && std::isnan(r.AC) && std::isnan(r.T) &&
                std::isnan(r.D))
        << c.what;
    // PHEL is linear in the sum of the figures of merit and always defined.
    const double sum = c.e1 + c.e2 + c.e3;
    if (!std::isnan(sum)) {
      EXPECT_NEAR(r.PHEL, inside.PHEL * sum / 0.15, 1e-5 * std::fabs(r.PHEL)) << c.what;
    }
  }
}

TEST(Effic2, TritiumGivesTheEfficienciesMetrologistsSee) {
  // A TDCR counter with tritium works at TDCR 0.3-0.6 and D efficiencies
  // 0.3-0.6; the T and D efficiencies and the TDCR fall together as the
  // figure of merit falls.
  const auto& t = testing::tritium();
  const Eff r = effic(0.05, 0.05, 0.05, t.PARL, 1.0f, 500, t.FE, t.SPEB);
  ASSERT_TRUE(r.ok);
  const double tdcr = r.T / r.D;
  EXPECT_GT(tdcr, 0.3);
  EXPECT_LT(tdcr, 0.6);
  EXPECT_GT(r.D, 0.3);
  EXPECT_LT(r.D, 0.6);
  EXPECT_LT(r.T, r.AB);
  EXPECT_LT(r.AB, r.D);
  const Eff lower = effic(0.03, 0.03, 0.03, t.PARL, 1.0f, 500, t.FE, t.SPEB);
  EXPECT_LT(lower.D, r.D);
  EXPECT_LT(lower.T / lower.D, tdcr);
}

TEST(Poisson, OneBinWithUnequalFiguresOfMeritMatchesTheClosedForm) {
  // N = 30 photons (FE = 30 keV, PARL = 0.0032); photomultiplier k stays dark
  // with probability e^(-N E_k / 3), a group with e^(-N (sum of its E) / 3).
  Bins FE, SPEB;
  FE(1) = 30;
  SPEB(1) = 1;
  const double E1 = 0.09, E2 = 0.15, E3 = 0.21;
  const auto dark = [](double E) { return std::exp(-30 * E / 3); };
  const double PA = dark(E1), PB = dark(E2), PC = dark(E3);
  const double PAB = dark(E1 + E2), PAC = dark(E1 + E3), PBC = dark(E2 + E3);
  const double PT = dark(E1 + E2 + E3);
  const Eff r = effic(E1, E2, E3, 0.0032, PAR3_POISSON, 1, FE, SPEB);
  ASSERT_TRUE(r.ok);
  const double tol = 1e-14;
  EXPECT_NEAR(r.AB, 1 - PA - PB + PAB, tol);
  EXPECT_NEAR(r.BC, 1 - PB - PC + PBC, tol);
  EXPECT_NEAR(r.AC, 1 - PA - PC + PAC, tol);
  EXPECT_NEAR(r.T, 1 - PA - PB - PC + PAB + PBC + PAC - PT, tol);
  EXPECT_NEAR(r.D, 1 - PAB - PBC - PAC + 2 * PT, tol);
  EXPECT_FLOAT_EQ(r.PHEL, 30 * 0.45f);
}

TEST(Poisson, IsTheLimitOfBinomialAndPolyaForSmallProbabilitiesAndManyPhotons) {
  // One bin with N E / 3 = 1 per photomultiplier held fixed while E / 3
  // shrinks: (1 - E/3)^N and (1 + E/3)^-N both tend to e^-1, from below and
  // from above, their distance falling like E / 3. In D, binomial, with the
  // narrowest spread of photoelectrons, counts most.
  struct Case { double E, N; };
  const Case cases[] = {{0.3, 10}, {0.03, 100}, {0.003, 1000}, {0.0003, 10000}};
  double last_gap = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "E " << c.E << " N " << c.N);
    Bins FE, SPEB;
    FE(1) = c.N * 0.0032;  // PARL = 1: N photons
    SPEB(1) = 1;
    const Eff b = effic(c.E, c.E, c.E, 1, 1.0f, 1, FE, SPEB);
    const Eff p = effic(c.E, c.E, c.E, 1, -1.0f, 1, FE, SPEB);
    const Eff q = effic(c.E, c.E, c.E, 1, PAR3_POISSON, 1, FE, SPEB);
    EXPECT_NEAR(q.D, 1 - 3 * std::exp(-2.0) + 2 * std::exp(-3.0), 1e-13);
    EXPECT_GT(b.D, q.D);
    EXPECT_LT(p.D, q.D);
    const double gap = std::max({b.D - q.D, q.D - p.D, std::fabs(b.T - q.T), std::fabs(p.T - q.T)});
    EXPECT_LT(gap, c.E / 3);
    EXPECT_LT(gap, last_gap / 5);
    last_gap = gap;
  }
}

TEST(Poisson, HasNoDomainEdge) {
  // Sums of figures of merit at and beyond 3, where the binomial logarithms
  // end, are ordinary figures of merit for the Poisson law.
  const auto& t = testing::tritium();
  for (double e : {1.0, 1.5, 4.0}) {
    const Eff r = effic(e, e, e, t.PARL, PAR3_POISSON, 500, t.FE, t.SPEB);
    ASSERT_TRUE(r.ok) << e;
    EXPECT_GT(r.D, 0.9);
    EXPECT_LE(r.D, 1.0);
    EXPECT_LE(r.T, r.D);
  }
}

TEST(EqualMeritAtTdcr, FindsTheFigureOfMeritOfATdcrUnderEachLaw) {
  const auto& t = testing::tritium();
  for (float PAR3 : {1.0f, -1.0f, PAR3_POISSON}) {
    for (double tdcr : {0.2, 0.5, 0.668, 0.9}) {
      SCOPED_TRACE(::testing::Message() << "PAR3 " << PAR3 << " TDCR " << tdcr);
      EqualMeritPoint at;
      ASSERT_EQ(equal_merit_at_tdcr(tdcr, t.PARL, PAR3, 500, t.FE, t.SPEB, at), nullptr);
      EXPECT_NEAR(at.CET / at.CED, tdcr, 1e-13);
      const double e = at.ETA0 / 3;
      const Eff r = effic(e, e, e, t.PARL, PAR3, 500, t.FE, t.SPEB);
      EXPECT_EQ(r.D, at.CED);
      EXPECT_EQ(r.T, at.CET);
      EXPECT_EQ(r.AB, at.CEAB);
    }
  }
}

TEST(EqualMeritAtTdcr, RefusesATdcrOutsideZeroToOneOrOutOfReach) {
  const auto& t = testing::tritium();
  EqualMeritPoint at;
  for (double tdcr : {0.0, 1.0, -0.5, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_STREQ(equal_merit_at_tdcr(tdcr, t.PARL, 1.0f, 500, t.FE, t.SPEB, at), "the TDCR is not between 0 and 1")
        << tdcr;
  // The binomial law ends at ETA0 = 3, below a TDCR of 0.99 for tritium.
  EXPECT_STREQ(equal_merit_at_tdcr(0.99, t.PARL, 1.0f, 500, t.FE, t.SPEB, at),
               "the TDCR is out of reach of the photoelectron statistics");
}

}  // namespace
}  // namespace orv
