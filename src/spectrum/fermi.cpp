// Fermi function and the gamma functions behind it.
#include <cmath>

#include "spectrum/spectrum.h"

namespace orv {

namespace {

// Gamma(1 + x) on 0 <= x <= 1 (Abramowitz and Stegun 6.1.36), the
// coefficients as the single-precision values the tables were computed with.
constexpr double GAMMAR_B[8] = {
    -0.5771916508674622, 0.9882059097290039,  -0.8970569372177124,  0.9182068705558777,
    -0.7567040920257568, 0.48219940066337585, -0.19352781772613525, 0.03586834296584129};

// B_2k / (2k (2k - 1)), k = 1..8.
constexpr double STIRLING_COEF[8] = {
    0.08333333333333333,   -0.002777777777777778, 0.0007936507936507937, -0.0005952380952380953,
    0.0008417508417508417, -0.0019175269175269176, 0.00641025641025641,   -0.029550653594771242};

constexpr double LN_SQRT_2PI = 0.91893853320467;

}  // namespace

// For GAMMA = 1 and DELTA = 0 the power, MODGAC and the exponential are each 1, and (1 + 1) * 2 /
// Gamma(3)^2 = 4 / 4 gives F = 1.
double FERMI(std::int32_t ISIGNE, double P, double PI, double R, double GAMMA, double DELTA) {
  const double PSIG = ISIGNE;
  return std::pow(2 * P * R, 2 * (GAMMA - 1)) * MODGAC(GAMMA, DELTA) * (GAMMA + 1) *
         std::exp(PI * DELTA * PSIG) * 2 / MODGAR(2 * GAMMA + 1);
}

// LOGACO returns the logarithm, so exp(Y(1)) is the modulus and Y(2) the phase. Squaring and
// adding the two parts removes the phase, up to rounding.
double MODGAC(double A, double B) {
  Complex X;
  X(1) = A;
  X(2) = B;
  Complex Y;
  LOGACO(X, Y);
  const double Z1 = std::exp(Y(1)) * std::fabs(std::cos(Y(2)));
  const double Z2 = std::exp(Y(1)) * std::fabs(std::sin(Y(2)));
  return Z1 * Z1 + Z2 * Z2;
}

double MODGAR(double U) { return GAMMAR(U) * GAMMAR(U); }

// Y = 3.5 splits into N = 3 and X = 0.5: D approximates Gamma(1.5) = 0.8862, F = 1.5 * 2.5 = 3.75,
// and the product is 3.323. Below Y = 1 the product is empty and the result would be Gamma(1 + Y).
double GAMMAR(double Y) {
  const auto N = static_cast<std::int32_t>(Y);
  const double X = Y - N;
  double D = 1;
  for (int I = 1; I <= 8; ++I) D = D + GAMMAR_B[I - 1] * std::pow(X, static_cast<double>(I));
  double F = 1;
  for (int I = 1; I <= N - 1; ++I) F = F * (I + X);
  return F * D;
}

void LOGACO(const Complex& X, Complex& Y) {
  if (!(X(1) < 10)) {
    LSTIRL(X, Y);
    return;
  }
  // The shift is chosen from the single-precision value of the real part, so
  // an argument just below 1 that rounds to 1 is shifted by 9, not 10.
  const float A = static_cast<float>(X(1));
  // The shift is a whole number so that the loop below can undo it in unit steps: 0.8 moves by 10
  // to 10.8, 2.3 by 8 to 10.3.
  const double DECAL = 10 - std::trunc(static_cast<double>(A));
  Complex X1;
  X1(1) = X(1) + DECAL;
  X1(2) = X(2);
  LSTIRL(X1, Y);
  const auto N = static_cast<std::int32_t>(DECAL);
  X1(1) = X(1);
  for (std::int32_t I = 1; I <= N; ++I) {
    // Gamma(z + 1) = z Gamma(z), so each step subtracts one ln z. The arctangent of the quotient
    // is the phase of z only while the real part is positive.
    Y(1) = Y(1) - std::log(X1(1) * X1(1) + X1(2) * X1(2)) / 2;
    Y(2) = Y(2) - std::atan(X1(2) / X1(1));
    X1(1) = X1(1) + 1;
  }
}

void LSTIRL(const Complex& X, Complex& SOM) {
  const double x = X(1);
  const double y = X(2);
  const double X11 = x - 0.5, X12 = y;
  const double X21 = std::log(x * x + y * y) / 2, X22 = std::atan(y / x);
  SOM(1) = X11 * X21 - X12 * X22;
  SOM(2) = X11 * X22 + X12 * X21;
  SOM(1) = SOM(1) - x;
  SOM(2) = SOM(2) - y;
  SOM(1) = SOM(1) + LN_SQRT_2PI;

  const double XINV1 = x / (x * x + y * y), XINV2I = -y / (x * x + y * y);
  const double XINV21 = XINV1 * XINV1 - XINV2I * XINV2I, XINV22 = 2 * XINV1 * XINV2I;
  SOM(1) = SOM(1) + STIRLING_COEF[0] * XINV1;
  SOM(2) = SOM(2) + STIRLING_COEF[0] * XINV2I;
  double T1 = XINV1, T2 = XINV2I;
  for (int I = 2; I <= 8; ++I) {
    // T1 + i T2 runs through the odd powers 1/z, 1/z^3, 1/z^5 and so on, each step multiplying by
    // 1/z^2. Both products need the old T1, hence the temporaries.
    const double T1N = T1 * XINV21 - T2 * XINV22;
    const double T2N = T1 * XINV22 + T2 * XINV21;
    T1 = T1N;
    T2 = T2N;
    SOM(1) = SOM(1) + STIRLING_COEF[I - 1] * T1;
    SOM(2) = SOM(2) + STIRLING_COEF[I - 1] * T2;
  }
}

}  // namespace orv
