// Stopping power, Birks integrals and the visible energy of the spectrum bins.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "quenching/quenching.h"

namespace orv {
namespace {

// A toluene-based cocktail: C7H8 has Z/A = 50 / 92.14, I = 62.5 eV.
constexpr float kRO = 0.867f, kZA = 0.5427f, kEJ = 0.0625f;
// A volume so large that no track reaches the wall: the wall factor is 1.
constexpr float kHuge = 1e30f;

Bins grid(int NCAN, double width) {
  Bins EB;
  for (int I = 1; I <= NCAN; ++I) EB(I) = (I - 0.5) * width;
  return EB;
}

Bins visible(const Bins& EB, double kB, float R, float H, int NCAN = 500) {
  Bins FE;
  const char* why = FJON(NCAN, EB, kB, R, H, kRO, kZA, kEJ, FE);
  EXPECT_EQ(why, nullptr) << why;
  return FE;
}

TEST(StoppingPower, MatchesTheBetheValueForWater) {
  // Water (Z/A = 0.5551, I = 75 eV, rho = 1): the collision stopping power of
  // electrons is 22.56 MeV cm2/g at 10 keV and 4.115 at 100 keV in the
  // published tables; the density effect is negligible there.
  const StoppingMedium water = stopping_medium(1.0f, 0.5551f, 0.075f);
  EXPECT_NEAR(stopping_power(10, water), 22.56, 0.02);
  EXPECT_NEAR(stopping_power(100, water), 4.115, 0.002);
}

TEST(StoppingPower, IsConstantUpTo100EvAndFallsThroughTheKevRange) {
  const StoppingMedium m = stopping_medium(kRO, kZA, kEJ);
  EXPECT_EQ(stopping_power(1e-6, m), stopping_power(0.1, m));
  EXPECT_EQ(stopping_power(0.05, m), stopping_power(0.1, m));
  // The Bethe curve peaks just above 0.1 keV; from 1 keV on it falls.
  double prev = stopping_power(0.1, m);
  for (double E : {1.0, 3.0, 10.0, 100.0, 1000.0}) {
    const double S = stopping_power(E, m);
    EXPECT_LT(S, prev) << "E = " << E;
    prev = S;
  }
}

TEST(Birks, SamplesAtOrBelowZeroAddNothing) {
  // Bin 1 of a grid from zero: its lowest sample is at 0, so with kB = 0 the
  // Simpson weights 4 + 2 + 4 + 1 of the other samples give 11/12 of the width.
  double S1, S2;
  BIRKS(0.5, 1.0, 0.0, kRO, kZA, kEJ, S1, S2);
  EXPECT_NEAR(S1, 11.0 / 12.0, 4 * std::numeric_limits<double>::epsilon());
  EXPECT_GT(S2, 0.0);
  BIRKS(-3.0, 1.0, 0.01, kRO, kZA, kEJ, S1, S2);
  EXPECT_EQ(S1, 0.0);
  EXPECT_EQ(S2, 0.0);
}

TEST(Fjon, WithoutQuenchingCountsTheEnergyUpToTheBinsUpperEdge) {
  // Every sample is 1 except the one at zero: QE(N) = (N - 1/12) PAS.
  const double PAS = 18.591 * static_cast<double>(0.001f) * 1000 / 500;
  const Bins FE = visible(grid(500, PAS), 0.0, kHuge, kHuge);
  for (int N : {1, 2, 10, 250, 500})
    EXPECT_NEAR(FE(N), (N - 1.0 / 12) * PAS, 1e-13 * N * PAS) << "bin " << N;
}

TEST(Fjon, QuenchingIsStrongestInTheLowestBinsAndGrowsWithEnergy) {
  const double PAS = 0.2;
  const Bins FE = visible(grid(500, PAS), 0.01, kHuge, kHuge);
  double prev_gap = 0, prev_ratio = 0;
  for (int N = 1; N <= 500; ++N) {
    const double edge = N * PAS;
    ASSERT_LT(FE(N), edge) << "bin " << N;
    ASSERT_GT(edge - FE(N), prev_gap) << "bin " << N;
    ASSERT_GT(FE(N) / edge, prev_ratio) << "bin " << N;  // the light yield per keV rises
    prev_gap = edge - FE(N);
    prev_ratio = FE(N) / edge;
  }
}

TEST(Fjon, WallFactorDependsOnTheRangeAlone) {
  // FE in a small volume over FE in an unbounded one is the wall factor WE;
  // it must be the same for every kB.
  const Bins EB = grid(500, 2.0);
  const Bins open0 = visible(EB, 0.0, kHuge, kHuge), small0 = visible(EB, 0.0, 0.05f, 0.08f);
  const Bins open1 = visible(EB, 0.015, kHuge, kHuge), small1 = visible(EB, 0.015, 0.05f, 0.08f);
  for (int N = 1; N <= 500; ++N)
    ASSERT_NEAR(small0(N) / open0(N), small1(N) / open1(N), 1e-12) << "bin " << N;
}

TEST(Fjon, FallsToZeroOnceTheRangeOutgrowsTheVolume) {
  // Electrons up to 1 MeV (range about 0.4 cm) in a cylinder 0.1 cm across.
  const Bins FE = visible(grid(500, 2.0), 0.01, 0.05f, 0.1f);
  int first_zero = 0;
  for (int N = 1; N <= 500 && first_zero == 0; ++N)
    if (FE(N) == 0) first_zero = N;
  ASSERT_GT(first_zero, 1);
  ASSERT_LT(first_zero, 500);
  EXPECT_LT(FE(first_zero - 1), FE(first_zero / 2));  // falling before it vanishes
  for (int N = first_zero; N <= 500; ++N) EXPECT_EQ(FE(N), 0.0) << "bin " << N;
}

TEST(Fjon, RefusesInputsOutsideTheModelAndLeavesFeAlone) {
  struct Case {
    int NCAN;
    double kB;
    float R, H, RO, ZA, EJ;
    const char* reason;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {500, -0.001, 1, 1, kRO, kZA, kEJ, "the kB value is negative"},
      {500, nan, 1, 1, kRO, kZA, kEJ, "the kB value is not a number"},
      {500, 0.01, 0, 1, kRO, kZA, kEJ, "the radius or the height of the scintillator volume is not positive"},
      {500, 0.01, 1, -2, kRO, kZA, kEJ, "the radius or the height of the scintillator volume is not positive"},
      // The Bethe bracket at 0.1 keV turns negative for I above about 0.15 keV.
      {500, 0.01, 1, 1, kRO, kZA, 0.2f, "the stopping power of the scintillator at 0.1 keV is not positive"},
      {500, 0.01, 1, 1, kRO, kZA, 0.0f, "the stopping power of the scintillator at 0.1 keV is not positive"},
      {500, 0.01, 1, 1, 0.0f, kZA, kEJ, "the stopping power of the scintillator at 0.1 keV is not positive"},
      {500, 0.01, 1, 1, kRO, -0.5f, kEJ, "the stopping power of the scintillator at 0.1 keV is not positive"},
      {0, 0.01, 1, 1, kRO, kZA, kEJ, "the number of spectrum bins is not between 1 and 10000"},
      {10001, 0.01, 1, 1, kRO, kZA, kEJ, "the number of spectrum bins is not between 1 and 10000"},
  };
  const Bins EB = grid(500, 1.0);
  for (const Case& c : cases) {
    for (QuenchedEnergy at : {QuenchedEnergy::upper_edge, QuenchedEnergy::centre}) {
      Bins FE;
      FE.fill(-7);
      const char* why = FJON(c.NCAN, EB, c.kB, c.R, c.H, c.RO, c.ZA, c.EJ, at, FE);
      ASSERT_NE(why, nullptr) << c.reason;
      EXPECT_EQ(std::string(why), c.reason);
      EXPECT_EQ(FE(1), -7) << c.reason;
    }
  }
}

TEST(FjonAt, UpperEdgeIsTheClassicFjon) {
  const Bins EB = grid(500, 0.037);
  Bins FE;
  ASSERT_EQ(FJON(500, EB, 0.012, 1.25f, 2.037f, kRO, kZA, kEJ, QuenchedEnergy::upper_edge, FE), nullptr);
  const Bins classic = visible(EB, 0.012, 1.25f, 2.037f);
  for (int N = 1; N <= 500; ++N) ASSERT_EQ(FE(N), classic(N)) << "bin " << N;
}

// The integral of f over [0, b] for an integrand held constant below 0.1 keV:
// exact up to 0.1 keV, Simpson's rule on M sub-intervals (M even) above.
template <class F>
double integral_from_zero(F f, double b, int M) {
  const double E1 = 0.1;
  if (b <= E1) return f(E1) * b;
  const double h = (b - E1) / M;
  double sum = f(E1) + f(b);
  for (int k = 1; k < M; ++k) sum += (k % 2 ? 4 : 2) * f(E1 + k * h);
  return f(E1) * E1 + sum * h / 3;
}

TEST(FjonAt, CentreIsTheLightAndWallFactorOfAnElectronStartingAtTheBinCentre) {
  // Against the integrals from zero to EB(N) done here on a fine grid, with
  // the stopping power held at its 0.1 keV value below 0.1 keV:
  // light = integral of dE / (1 + kB S), range = integral of 0.001 dE / S,
  // FE = light (1 - range (R + H) / (2 R H)). The bins' own Simpson steps
  // straddle the kink at 0.1 keV, where holding the stopping power ends, and
  // are coarse where the stopping power changes fastest: that costs them up
  // to 1e-5 keV, in the lowest bins.
  struct Case { double width, kB; float R, H; };
  const Case cases[] = {{0.037, 0.0, kHuge, kHuge},   // tritium's bins, no quenching
                        {0.037, 0.010, kHuge, kHuge},
                        {0.037, 0.010, 1.25f, 2.037f},
                        {0.2, 0.015, 0.005f, 0.008f}};  // range grows to the wall
  const StoppingMedium medium = stopping_medium(kRO, kZA, kEJ);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " kB " << c.kB << " R " << c.R);
    const Bins EB = grid(500, c.width);
    Bins FE;
    ASSERT_EQ(FJON(500, EB, c.kB, c.R, c.H, kRO, kZA, kEJ, QuenchedEnergy::centre, FE), nullptr);
    const double RH = (double(c.R) + c.H) / (double(c.R) * c.H * 2);
    for (int N : {1, 2, 7, 100, 250, 499, 500}) {
      const auto light = [&](double E) { return 1 / (1 + c.kB * stopping_power(E, medium)); };
      const auto path = [&](double E) { return 0.001 / stopping_power(E, medium); };
      const double WE = std::max(0.0, 1 - integral_from_zero(path, EB(N), 4000) * RH);
      const double want = integral_from_zero(light, EB(N), 4000) * WE;
      EXPECT_NEAR(FE(N), want, 1e-5 + 1e-9 * EB(N)) << "bin " << N;
    }
  }
}

TEST(FjonAt, CentreLiesBetweenTheUpperEdgesAroundIt) {
  const Bins EB = grid(500, 0.037);
  Bins centre;
  ASSERT_EQ(FJON(500, EB, 0.010, 1.25f, 2.037f, kRO, kZA, kEJ, QuenchedEnergy::centre, centre), nullptr);
  const Bins edge = visible(EB, 0.010, 1.25f, 2.037f);
  EXPECT_LT(centre(1), edge(1));
  for (int N = 2; N <= 500; ++N) {
    ASSERT_GT(centre(N), edge(N - 1)) << "bin " << N;
    ASSERT_LT(centre(N), edge(N)) << "bin " << N;
  }
}

}  // namespace
}  // namespace orv
