// The counting statistics of the simulator and the Monte Carlo budget: the
// seeding generator against its published outputs, ln k! against the
// library's log-gamma, and the Poisson sampler against the exact Poisson law
// in both of its regimes.
#include "core/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orv {
namespace {

TEST(Generator, SplitMixGivesItsPublishedOutputsFromStateZero) {
  std::uint64_t state = 0;
  EXPECT_EQ(splitmix64(state), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(splitmix64(state), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(splitmix64(state), 0x06c45d188009454fULL);
}

TEST(Generator, StreamsOfOneSeedAndNeighbouringSeedsDiffer) {
  Xoshiro256 a(7, 0), b(7, 1), c(8, 0), again(7, 0);
  const std::uint64_t x = a.next();
  EXPECT_NE(x, b.next());
  EXPECT_NE(x, c.next());
  EXPECT_EQ(x, again.next());
}

TEST(LogFactorial, AgreesWithLogGammaOnBothSidesOfTheSeriesThreshold) {
  for (const std::int64_t k : {0LL, 1LL, 2LL, 9LL, 10LL, 11LL, 57LL, 1000LL, 123456789LL, 1000000000000LL}) {
    const double expected = std::lgamma(double(k) + 1.0);
    // The series is good to 4e-13 at k = 10; lgamma to a few ulps.
    EXPECT_NEAR(log_factorial(k), expected, 1e-12 + 4e-16 * expected) << "k = " << k;
  }
}

// Cells of consecutive k, each with an expected share of at least `least`
// of the draws; the first and last take the tails.
struct Cells {
  std::vector<std::int64_t> upper;  // last k of each cell
  std::vector<double> p;
};

Cells poisson_cells(double mean, double least) {
  const double sd = std::sqrt(mean);
  const auto hi = std::int64_t(mean + 10 * sd + 20);
  Cells c;
  double cell = 0, total = 0;
  for (std::int64_t k = 0; k <= hi; ++k) {
    cell += std::exp(-mean + double(k) * std::log(mean) - std::lgamma(double(k) + 1.0));
    if (cell >= least) {
      c.upper.push_back(k);
      c.p.push_back(cell);
      total += cell;
      cell = 0;
    }
  }
  c.p.back() += 1.0 - total;  // the tail beyond hi, and the rest below `least`
  c.upper.back() = INT64_MAX;
  return c;
}

TEST(Poisson, DrawsFollowThePoissonLawBelowAndAboveTheSwitchToRejection) {
  // Means on both sides of the switch from inversion to PTRS at 10, and far
  // into the rejection regime where the counts of a TDCR run lie.
  constexpr int N = 200000;
  for (const double mean : {0.3, 3.7, 9.99, 10.0, 31.6, 1234.5, 2.5e6}) {
    Xoshiro256 g(2024);
    const Cells cells = poisson_cells(mean, 0.01);
    std::vector<double> observed(cells.p.size(), 0.0);
    double sum = 0;
    for (int i = 0; i < N; ++i) {
      const std::int64_t k = poisson(g, mean);
      ASSERT_GE(k, 0);
      sum += double(k);
      std::size_t j = 0;
      while (k > cells.upper[j]) ++j;
      observed[j] += 1;
    }
    double chi2 = 0;
    for (std::size_t j = 0; j < cells.p.size(); ++j) {
      const double e = N * cells.p[j];
      chi2 += (observed[j] - e) * (observed[j] - e) / e;
    }
    // Upper 1e-5 point of chi-square with dof degrees of freedom
    // (Wilson-Hilferty); a wrong constant of the hat or the squeeze lifts
    // chi2 far above it.
    const double dof = double(cells.p.size() - 1);
    const double z = 4.265;
    const double limit = dof * std::pow(1 - 2 / (9 * dof) + z * std::sqrt(2 / (9 * dof)), 3);
    EXPECT_LT(chi2, limit) << "mean " << mean << ", " << cells.p.size() << " cells";
    EXPECT_NEAR(sum / N, mean, 5 * std::sqrt(mean / N)) << "mean " << mean;
  }
}

TEST(Poisson, AMeanOfZeroGivesZero) {
  Xoshiro256 g(1);
  EXPECT_EQ(poisson(g, 0.0), 0);
}

}  // namespace
}  // namespace orv
