#include "statistics/statistics.h"

namespace orv {

namespace {

// Working storage for the points kept after the sieve.
constexpr std::int32_t MAXKEPT = 10;
static_assert(MAXSLOT <= MAXKEPT, "every table point fits the working arrays");

}  // namespace

void INTRP(std::int32_t N, const Fixed<double, MAXSLOT>& X, const Fixed<double, MAXSLOT>& F,
           double XIN, double& FIN, std::vector<DroppedPoint>& dropped) {
  ORVANTIS_EXPECTS(N >= 1 && N <= MAXSLOT);

  // Sieve: a point whose abscissa comes again later is dropped, so of equal
  // abscissae the last survives and the kept points stay in table order.
  // Only exact equality counts: a difference in the last bit still gives a
  // finite divisor below.
  Fixed<double, MAXKEPT> Z, H;
  std::int32_t M = 0;
  for (std::int32_t K = 1; K <= N - 1; ++K) {
    bool repeated = false;
    for (std::int32_t L = K + 1; L <= N && !repeated; ++L) repeated = X(L) == X(K);
    if (repeated) {
      dropped.push_back({X(K), F(K)});
      continue;
    }
    M = M + 1;
    Z(M) = X(K);
    H(M) = F(K);
  }
  M = M + 1;
  Z(M) = X(N);
  H(M) = F(N);

  FIN = 0;
  for (std::int32_t I = 1; I <= M; ++I) {
    double B = 1;
    for (std::int32_t J = 1; J <= M; ++J) {
      if (J != I) B = (XIN - Z(J)) * B / (Z(I) - Z(J));
    }
    FIN = FIN + H(I) * B;
  }
}

}  // namespace orv
