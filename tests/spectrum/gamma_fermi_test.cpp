// Gamma functions and the Fermi function against exact identities.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "spectrum/spectrum.h"

namespace orv {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
// The series carries ln sqrt(2 pi) to 14 digits (3e-15 off) and the shift of
// the argument adds ten rounded logarithms: tens of ulps, not a few.
const double kPi = std::acos(-1.0);

Complex cplx(double re, double im) {
  Complex z;
  z(1) = re;
  z(2) = im;
  return z;
}

TEST(Gammar, IsExactAtWholeArguments) {
  // Fractional part 0: every polynomial term vanishes, the recurrence is exact.
  EXPECT_EQ(GAMMAR(1.0), 1.0);
  EXPECT_EQ(GAMMAR(2.0), 1.0);
  EXPECT_EQ(GAMMAR(3.0), 2.0);
  EXPECT_EQ(MODGAR(3.0), 4.0);
}

TEST(Gammar, AgreesWithTgammaToThePolynomialAccuracy) {
  // Abramowitz and Stegun 6.1.36 is good to 3e-7 absolute on Gamma(1 + x),
  // about 3.4e-7 relative; the single-precision coefficients add ~1e-7.
  double worst = 0;
  for (int k = 0; k <= 2000; ++k) {
    const double y = 1 + k / 1000.0;
    const double rel = std::fabs(GAMMAR(y) / std::tgamma(y) - 1);
    worst = std::max(worst, rel);
  }
  EXPECT_LT(worst, 5e-7);
}

TEST(Lstirl, AtTenGivesLogOfNineFactorial) {
  // The first omitted term, B_18 / (18 17 z^17), is 2e-18 at z = 10.
  Complex som;
  LSTIRL(cplx(10, 0), som);
  EXPECT_NEAR(som(1), std::log(362880.0), 8 * kEps * 13);
  EXPECT_EQ(som(2), 0.0);
}

TEST(Logaco, RealArgumentsGiveLnGammaAndNoImaginaryPart) {
  for (double x : {0.05, 0.5, 0.999, 1.0, 2.5, 9.99, 10.0, 17.3}) {
    Complex y;
    LOGACO(cplx(x, 0), y);
    EXPECT_NEAR(y(1), std::lgamma(x), 64 * kEps * std::max(1.0, std::fabs(std::lgamma(x))))
        << "x = " << x;
    EXPECT_EQ(y(2), 0.0) << "x = " << x;
  }
}

TEST(Modgac, MatchesClosedForms) {
  // |Gamma(1/2)|^2 = pi; |Gamma(1 + i)|^2 = pi / sinh(pi).
  EXPECT_NEAR(MODGAC(0.5, 0), kPi, 64 * kEps * kPi);
  const double one_i = kPi / std::sinh(kPi);
  EXPECT_NEAR(MODGAC(1, 1), one_i, 64 * kEps * one_i);
  // |Gamma(1/2 + iy)|^2 = pi / cosh(pi y), far into the complex plane.
  for (double y : {0.3, 2.0, 7.5}) {
    const double expect = kPi / std::cosh(kPi * y);
    EXPECT_NEAR(MODGAC(0.5, y), expect, 256 * kEps * expect) << "y = " << y;
  }
}

TEST(Modgac, IsEvenInTheImaginaryPart) {
  for (double a : {0.02, 0.73, 1.0, 12.0})
    for (double b : {0.1, 3.7, 60.0}) EXPECT_EQ(MODGAC(a, -b), MODGAC(a, b)) << a << " " << b;
}

TEST(Fermi, IsOneWithoutCoulombField) {
  // GAMMA = 1, DELTA = 0: (2pR)^0 |Gamma(1)|^2 2 e^0 2 / Gamma(3)^2.
  for (int sign : {+1, -1}) EXPECT_NEAR(FERMI(sign, 0.4, 3.14159274, 0.01, 1.0, 0.0), 1.0, 16 * kEps);
}

TEST(Fermi, RaisesElectronsAndLowersPositronsMoreAtLowEnergy) {
  // Daughter Z = 30, R for A = 64.
  const double alpha = 0.007297353079644819, Z = 30;
  const double gamma = std::sqrt(1 - (alpha * Z) * (alpha * Z));
  const double R = 0.002908 * std::cbrt(64.0) - 0.002437 / std::cbrt(64.0);
  double prev_gap = std::numeric_limits<double>::infinity();
  for (double W : {1.001, 1.05, 1.5, 3.0}) {
    const double p = std::sqrt(W * W - 1);
    const double eta = alpha * Z * W / p;
    const double fe = FERMI(+1, p, 3.14159274, R, gamma, eta);
    const double fp = FERMI(-1, p, 3.14159274, R, gamma, eta);
    EXPECT_GT(fe, 1.0) << "W = " << W;
    EXPECT_LT(fp, 1.0) << "W = " << W;
    EXPECT_LT(fe - fp, prev_gap) << "W = " << W;
    prev_gap = fe - fp;
  }
}

}  // namespace
}  // namespace orv
