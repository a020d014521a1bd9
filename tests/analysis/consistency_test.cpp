// The sources' values tested against each other.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/analysis.h"

namespace orv {
namespace {

TEST(ChiSquared, UpperTailMatchesKnownQuantiles) {
  const struct {
    double chi2;
    std::int32_t dof;
    double p;
  } cases[] = {
      {3.841458820694124, 1, 0.05},   // the 95 % quantile on 1 degree of freedom
      {6.634896601021214, 1, 0.01},
      {11.34486673014437, 3, 0.01},
      {2.0, 2, std::exp(-1.0)},        // on 2 degrees of freedom p = exp(-chi2 / 2)
      {40.0, 2, std::exp(-20.0)},      // far in the tail (the continued fraction)
      {18.30703805327515, 10, 0.05},
  };
  for (const auto& c : cases) EXPECT_NEAR(chi_squared_p(c.chi2, c.dof) / c.p, 1, 1e-9) << c.chi2 << " " << c.dof;
  EXPECT_EQ(chi_squared_p(0, 3), 1);
}

TEST(Consistency, WeightedMeanChiSquaredAndBirgeRatio) {
  // Weights 1, 1/4, 1/4 (u = 1, 2, 2): mean (10 + 14/4 + 4/4) / 1.5 = 9.666...
  const auto c = consistency({10, 14, 4}, {1, 2, 2});
  ASSERT_TRUE(c);
  const double mean = (10 + 14.0 / 4 + 4.0 / 4) / 1.5;
  EXPECT_DOUBLE_EQ(c->weighted_mean, mean);
  const double chi2 = std::pow(10 - mean, 2) + std::pow((14 - mean) / 2, 2) + std::pow((4 - mean) / 2, 2);
  EXPECT_DOUBLE_EQ(c->chi_squared, chi2);
  EXPECT_DOUBLE_EQ(c->birge_ratio, std::sqrt(chi2 / 2));
  // Above 1 the Birge ratio inflates the mean's uncertainty 1/sqrt(1.5).
  EXPECT_DOUBLE_EQ(c->weighted_mean_uncertainty, std::sqrt(chi2 / 2) / std::sqrt(1.5));
  EXPECT_NEAR(c->p_value, std::exp(-chi2 / 2), 1e-12);

  // Values that agree better than their uncertainties keep 1/sqrt(sum of weights).
  const auto close = consistency({1.0, 1.1}, {1, 1});
  EXPECT_DOUBLE_EQ(close->weighted_mean_uncertainty, 1 / std::sqrt(2.0));
}

TEST(Consistency, NeedsTwoValuesWithUncertainties) {
  EXPECT_FALSE(consistency({1}, {1}));
  EXPECT_FALSE(consistency({1, 2}, {1, 0}));
  EXPECT_FALSE(consistency({1, NAN}, {1, 1}));
}

}  // namespace
}  // namespace orv
