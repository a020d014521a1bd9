#include <cmath>

#include "statistics/statistics.h"

namespace orv {

void SETSOUR(std::int32_t NS, const PerSource<double>& SACT, const PerSource<double>& SSIGMA,
             double& N0SOL1, double& ER1) {
  N0SOL1 = SACT(1);
  ER1 = SSIGMA(1);
  if (NS == 1) return;

  double SUM0 = 0;
  for (std::int32_t IS = 1; IS <= NS; ++IS) SUM0 = SUM0 + SACT(IS);
  N0SOL1 = SUM0 / NS;

  double SUM1 = 0;
  for (std::int32_t IS = 1; IS <= NS; ++IS) {
    const double dev = SACT(IS) - N0SOL1;
    SUM1 = SUM1 + dev * dev;
  }
  // The divisor is the integer product NS (NS - 1): the variance of the mean
  // of the sources, from their scatter alone.
  ER1 = std::sqrt(SUM1 / static_cast<double>(NS * (NS - 1)));
}

}  // namespace orv
