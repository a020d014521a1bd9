// Ranking and stopping measure of the simplex search.
#include "efficiency/simplex.h"

namespace orv {

// Ranks the four vertex values in one pass and measures their size for the stopping test; Y = (3,
// 1, 2, 5) gives ILO = 2, IHI = 4 and INHI = 1.
Ranking rank_vertices(const SimplexValues& Y) {
  Ranking r{1, 2, 1};
  if (Y(1) > Y(2)) {
    r.IHI = 1;
    r.INHI = 2;
  }
  for (std::int32_t I = 1; I <= 4; ++I) {
    if (Y(I) < Y(r.ILO)) r.ILO = I;
    if (Y(I) > Y(r.IHI)) {
      r.INHI = r.IHI;
      r.IHI = I;
    } else if (Y(I) > Y(r.INHI) && I != r.IHI) {
      r.INHI = I;
    }
  }
  return r;
}

float simplex_rtol(const SimplexValues& Y) {
  float sum = 0;
  for (std::int32_t I = 1; I <= 4; ++I) sum = static_cast<float>(sum + Y(I) * Y(I));
  return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

}  // namespace orv
