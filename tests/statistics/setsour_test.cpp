// Mean activity of the solution from its sources.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "statistics/statistics.h"

namespace orv {
namespace {

struct Case {
  const char* name;
  std::int32_t NS;
  std::vector<double> sact, ssigma;
  double N0SOL1, ER1;
};

TEST(SETSOUR, CasesWorkedByHand) {
  const Case cases[] = {
      // A single source passes on its own values, whatever the rest of the table holds.
      {"one source", 1, {123.456, 999}, {.789, 999}, 123.456, .789},
      // Deviations 1 and 1 over 2 * 1.
      {"two sources", 2, {10, 12}, {5, 7}, 11, 1},
      // Deviations 4 + 1 + 0 + 1 + 4 over 5 * 4: the divisor of the mean's variance.
      {"five sources", 5, {10, 11, 12, 13, 14}, {.1, .1, .1, .1, .1}, 12, std::sqrt(.5)},
      // The scatter alone counts, not the sources' own uncertainties.
      {"identical activities", 4, {12.5, 12.5, 12.5, 12.5}, {.1, .2, .3, .4}, 12.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PerSource<double> SACT, SSIGMA;
    for (std::size_t i = 0; i < c.sact.size(); ++i) {
      SACT(i + 1) = c.sact[i];
      SSIGMA(i + 1) = c.ssigma[i];
    }
    double N0SOL1 = -1, ER1 = -1;
    SETSOUR(c.NS, SACT, SSIGMA, N0SOL1, ER1);
    EXPECT_EQ(N0SOL1, c.N0SOL1);
    EXPECT_DOUBLE_EQ(ER1, c.ER1);
  }
}

TEST(SETSOUR, IdenticalRealisticActivitiesGiveNoScatter) {
  // 3 * 57.123 is not exact in binary, so the mean may miss by an ulp.
  PerSource<double> SACT, SSIGMA;
  for (int i = 1; i <= 3; ++i) {
    SACT(i) = 57.123;
    SSIGMA(i) = .05 * i;
  }
  double N0SOL1 = -1, ER1 = -1;
  SETSOUR(3, SACT, SSIGMA, N0SOL1, ER1);
  EXPECT_NEAR(N0SOL1, 57.123, 1e-13);
  EXPECT_NEAR(ER1, 0.0, 1e-13);
}

}  // namespace
}  // namespace orv
