// The tabulated beta spectrum: grid, normalisation, shapes and refused inputs.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "spectrum/spectrum.h"

namespace orv {
namespace {

struct Tab {
  Bins EB, SPEB;
  const char* why = nullptr;
};

Tab tabulate(float NA, float NM, std::int32_t ISIGNE, float EMAX, std::int32_t IFORBN,
             std::int32_t NCAN = 500) {
  Tab t;
  t.why = SPECTB(NA, NM, ISIGNE, EMAX, IFORBN, NCAN, t.EB, t.SPEB);
  return t;
}

double mean_energy(const Tab& t, int NCAN = 500) {
  double m = 0;
  for (int I = 1; I <= NCAN; ++I) m += t.EB(I) * t.SPEB(I);
  return m;
}

TEST(Spectb, IsANormalisedPositiveSpectrumOnTheBinGrid) {
  // Tritium, and a high-Z positron emitter with an odd bin count.
  struct Case { float NA, NM; int sign; float EMAX; int NCAN; };
  for (const Case c : {Case{1, 3, -1, 18.591f, 500}, Case{29, 64, +1, 653.0f, 37}}) {
    const Tab t = tabulate(c.NA, c.NM, c.sign, c.EMAX, 1, c.NCAN);
    ASSERT_EQ(t.why, nullptr);
    double sum = 0;
    for (int I = 1; I <= c.NCAN; ++I) {
      EXPECT_GT(t.SPEB(I), 0.0) << "bin " << I;
      sum += t.SPEB(I);
    }
    EXPECT_NEAR(sum, 1.0, c.NCAN * std::numeric_limits<double>::epsilon());
    // Bin centres (I - 0.5) EMAX / NCAN, up to the single-precision keV factor.
    const double width = static_cast<double>(c.EMAX) / c.NCAN;
    EXPECT_NEAR(t.EB(1), width / 2, width * 1e-7);
    EXPECT_NEAR(t.EB(c.NCAN), c.EMAX - width / 2, c.EMAX * 1e-7);
    EXPECT_NEAR(t.EB(2) - t.EB(1), width, width * 1e-7);
  }
}

TEST(Spectb, LeavesElementsBeyondNcanAlone) {
  Bins EB, SPEB;
  EB.fill(-7);
  SPEB.fill(-7);
  ASSERT_EQ(SPECTB(1, 3, -1, 18.591f, 1, 100, EB, SPEB), nullptr);
  EXPECT_EQ(EB(101), -7);
  EXPECT_EQ(SPEB(500), -7);
}

TEST(Spectb, ShapeCodesOtherThanTwoToFourAreAllowed) {
  const Tab allowed = tabulate(19, 40, -1, 1311, 1);
  for (int code : {0, 5, -2, 99}) {
    const Tab t = tabulate(19, 40, -1, 1311, code);
    for (int I = 1; I <= 500; ++I) ASSERT_EQ(t.SPEB(I), allowed.SPEB(I)) << "code " << code;
  }
}

TEST(Spectb, MeanEnergyGrowsWithTheShapeCode) {
  double prev = 0;
  for (int code : {1, 2, 3, 4}) {
    const double m = mean_energy(tabulate(38, 90, -1, 546, code));
    EXPECT_GT(m, prev) << "code " << code;
    prev = m;
  }
}

TEST(Spectb, ZeroDaughterChargeGivesThePhaseSpaceShape) {
  // A positron emitter of Z = 1: the daughter charge is 0, the Fermi function
  // 1, so SPEB follows q^2 p W (rounded to single) at the bin centres.
  const float EMAX = 300;
  const Tab t = tabulate(1, 1, +1, EMAX, 1);
  ASSERT_EQ(t.why, nullptr);
  const double wend = EMAX * static_cast<double>(0.001f) / 0.51099906;
  double ref[501], sum = 0;
  for (int I = 1; I <= 500; ++I) {
    const double W = ((2 * I - 1) * (wend / 500)) / 2 + 1;
    const double p = std::sqrt(W * W - 1), q = wend + 1 - W;
    ref[I] = static_cast<float>(q * q * p * W);
    sum += ref[I];
  }
  for (int I = 1; I <= 500; ++I) EXPECT_NEAR(t.SPEB(I), ref[I] / sum, 1e-13 * ref[I] / sum);
}

TEST(Spectb, CoulombFieldRaisesElectronsAndLowersPositronsAtLowEnergy) {
  // The same parent as beta- (daughter Z + 1) and beta+ (daughter Z - 1),
  // against a parent whose positron daughter has no charge.
  const Tab minus = tabulate(20, 45, -1, 500, 1);
  const Tab plus = tabulate(20, 45, +1, 500, 1);
  const Tab bare = tabulate(1, 45, +1, 500, 1);
  EXPECT_GT(minus.SPEB(1), bare.SPEB(1));
  EXPECT_LT(plus.SPEB(1), bare.SPEB(1));
  EXPECT_LT(mean_energy(minus), mean_energy(bare));
  EXPECT_GT(mean_energy(plus), mean_energy(bare));
}

TEST(Spectb, RefusesInputsOutsideTheModel) {
  struct Case {
    float NA, NM;
    int sign;
    float EMAX;
    int NCAN;
    const char* reason;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {1, 3, -1, 0, 500, "the maximum beta energy is not positive"},
      {1, 3, -1, -5, 500, "the maximum beta energy is not positive"},
      {1, 3, -1, nan, 500, "the maximum beta energy is not positive"},
      {1, 3, -1, inf, 500, "the maximum beta energy is not finite"},
      {137, 300, -1, 100, 500, "the daughter atomic number is above 137"},
      {0, 1, +1, 100, 500, "the daughter atomic number is negative"},
      {1, 0.5f, -1, 100, 500, "the mass number is below 1"},
      {1, 3, 0, 100, 500, "the charge sign of the beta particle is neither -1 nor +1"},
      {1, 3, -1, 100, 0, "the number of spectrum bins is not between 1 and 10000"},
      {1, 3, -1, 100, 10001, "the number of spectrum bins is not between 1 and 10000"},
  };
  for (const Case& c : cases) {
    Bins EB, SPEB;
    EB.fill(-7);
    SPEB.fill(-7);
    const char* why = SPECTB(c.NA, c.NM, c.sign, c.EMAX, 1, c.NCAN, EB, SPEB);
    ASSERT_NE(why, nullptr) << c.reason;
    EXPECT_EQ(std::string(why), c.reason);
    EXPECT_EQ(EB(1), -7) << c.reason;
    EXPECT_EQ(SPEB(1), -7) << c.reason;
  }
}

TEST(Spectb, DaughterChargeOf137IsStillInside) {
  EXPECT_EQ(tabulate(136, 300, -1, 100, 1).why, nullptr);
}

TEST(Spectb, ReportsASpectrumThatOverflows) {
  // A tiny endpoint near the highest charge: e^(pi eta) overflows in the first bins.
  const Tab t = tabulate(100, 250, -1, 1e-6f, 1);
  ASSERT_NE(t.why, nullptr);
  EXPECT_EQ(std::string(t.why), "the beta spectrum is not finite for these nuclide data");
}

TEST(SpectbShaped, TheIdentityFactorIsTheClassicSpectrumBitForBit) {
  for (int code : {1, 2}) {
    const Tab classic = tabulate(55, 137, -1, 513.97f, code);
    Tab shaped;
    ASSERT_EQ(SPECTB(55, 137, -1, 513.97f, code, ShapeFactor{}, 500, shaped.EB, shaped.SPEB), nullptr);
    for (int I = 1; I <= 500; ++I) {
      ASSERT_EQ(shaped.SPEB(I), classic.SPEB(I)) << "code " << code << " bin " << I;
      ASSERT_EQ(shaped.EB(I), classic.EB(I));
    }
  }
}

TEST(SpectbShaped, MultipliesEveryBinByTheFactorAtItsCentre) {
  // Plutonium-241's measured factor and a made-up one with every term: the
  // shaped bins over the allowed ones, over C at the bin centre, are one
  // constant (the change of normalisation).
  struct Case { float NA, NM, EMAX; ShapeFactor C; };
  const Case cases[] = {{94, 241, 20.8f, {1, -1.9582, 0.96078, 0}},
                        {17, 36, 709.5f, {0.3, 0.4, 0.1, 0.2}}};
  for (const Case& c : cases) {
    const Tab allowed = tabulate(c.NA, c.NM, -1, c.EMAX, 1);
    Tab shaped;
    ASSERT_EQ(SPECTB(c.NA, c.NM, -1, c.EMAX, 1, c.C, 500, shaped.EB, shaped.SPEB), nullptr);
    const double W0 = c.EMAX / 510.99906 + 1;
    const auto ratio = [&](int I) {
      const double W = 1 + (I - 0.5) * (W0 - 1) / 500;
      return shaped.SPEB(I) / allowed.SPEB(I) / shape_factor_at(c.C, W);
    };
    for (int I : {1, 2, 100, 499, 500}) EXPECT_NEAR(ratio(I), ratio(250), 1e-6 * ratio(250)) << "bin " << I;
  }
}

TEST(ShapeFactor, MinimumOnTheSpectrumIsFoundAtAnEndOrATurningPoint) {
  // E0 = (W - 1) 510.99906 keV, the endpoint by way of MeV in single
  // precision as the spectrum forms it. The Pu-241 factor turns at
  // W = 1.9582 / (2 0.96078), where it is 1 - 1.9582^2 / (4 0.96078) > 0.
  const double me = 510.99906;
  const double Wpu = 1.9582 / (2 * 0.96078);
  struct Case { ShapeFactor C; float EMAX; double min, at_keV; const char* what; };
  const Case cases[] = {
      {{}, 100, 1, 0, "identity: 1 everywhere, the first end"},
      {{1, -0.1, 0, 0}, 1000, 1 - 0.1 * (1000 * double(0.001f) * 1000 / me + 1), 1000,
       "falling: the endpoint"},
      {{1, -1.9582, 0.96078, 0}, 20.8f, 1 - 1.9582 * 1.9582 / (4 * 0.96078), (Wpu - 1) * me,
       "Pu-241: a minimum just above zero energy"},
      {{0, 0.5, 0, 2}, 1000, 2, me, "0.5 W + 2 / W turns at W = 2"},
      {{1e4 * 1.01 * 1.01 - 1e-3, -2e4 * 1.01, 1e4, 0}, 18.591f, -1e-3, 0.01 * me,
       "a narrow dip below zero at W = 1.01"},
  };
  for (const Case& c : cases) {
    double at = -1;
    const double m = shape_factor_minimum(c.C, c.EMAX, at);
    EXPECT_NEAR(m, c.min, 1e-9 * (1 + std::fabs(c.C.a0))) << c.what;
    EXPECT_NEAR(at, c.at_keV, 1e-3 * me * 1e-3 + 1e-6 * c.EMAX) << c.what;
  }
}

TEST(SpectbShaped, RefusesAFactorThatIsNegativeOrNotFiniteAndLeavesTheBinsAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { ShapeFactor C; const char* reason; };
  const Case cases[] = {
      {{1, -0.9, 0, 0}, "the shape factor is negative on the spectrum"},  // below 0 above W = 1.11
      {{1e4 * 1.01 * 1.01 - 1e-3, -2e4 * 1.01, 1e4, 0}, "the shape factor is negative on the spectrum"},
      {{1, nan, 0, 0}, "a shape factor coefficient is not finite"},
      {{1, 0, 0, std::numeric_limits<double>::infinity()}, "a shape factor coefficient is not finite"},
  };
  for (const Case& c : cases) {
    Bins EB, SPEB;
    EB.fill(-7);
    SPEB.fill(-7);
    const char* why = SPECTB(1, 3, -1, 100, 1, c.C, 500, EB, SPEB);
    ASSERT_NE(why, nullptr) << c.reason;
    EXPECT_EQ(std::string(why), c.reason);
    EXPECT_EQ(EB(1), -7);
    EXPECT_EQ(SPEB(1), -7);
  }
  // Zero at one point is still a shape factor: (W - 1)^2 vanishes at W = 1.
  Bins EB, SPEB;
  EXPECT_EQ(SPECTB(1, 3, -1, 100, 1, ShapeFactor{1, -2, 1, 0}, 500, EB, SPEB), nullptr);
}

}  // namespace
}  // namespace orv
