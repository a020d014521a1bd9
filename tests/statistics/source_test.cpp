// Regression of a source's point activities on TDCR.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "statistics/statistics.h"

namespace orv {
namespace {

struct Results {
  const char* why = nullptr;  // the fault's reason
  double ACT = -1, SIGMA = -1, AX = -1, BX = -1, SIGAX = -1;
};

Results run(const std::vector<double>& tdcr, const std::vector<double>& a,
            std::int32_t NP = -1) {
  PerPoint<double> A, TDCR;
  for (std::size_t i = 0; i < a.size(); ++i) {
    A(i + 1) = a[i];
    TDCR(i + 1) = tdcr[i];
  }
  if (NP < 0) NP = static_cast<std::int32_t>(a.size());
  Results r;
  r.why = SOURCE(NP, A, TDCR, r.ACT, r.SIGMA, r.AX, r.BX, r.SIGAX);
  return r;
}

// Cases whose sums are exact in binary, worked by hand, so every result but the
// final square root is exact.
struct ExactCase {
  const char* name;
  std::vector<double> tdcr, a;
  double ACT, SIGMA, AX, BX, SIGAX;
};

TEST(SOURCE, ExactCasesWorkedByHand) {
  const ExactCase cases[] = {
      // Three points: TD = .5, deviations -.25, 0, .25.
      // SIGMA^2 = (533 - 3 * 13^2) / (3 * 2) = 26 / 6.
      // AX = 1.75 / .125 = 14, BX = 13 - 14 * .5 = 6; residuals .5, -1, .5,
      // so the residual sum 1.5 over (3 - 2) * .125 gives SIGAX^2 = 12.
      {"three points", {.25, .5, .75}, {10, 12, 17}, 13, std::sqrt(26.0 / 6.0), 14, 6,
       std::sqrt(12.0)},
      // A = 2 + 8 TDCR exactly: no residual, so SIGAX = 0, while SIGMA keeps
      // the spread along the line, (216 - 4 * 7^2) / (4 * 3) = 20 / 12.
      {"points on a line", {.25, .5, .75, 1}, {4, 6, 8, 10}, 7, std::sqrt(20.0 / 12.0), 8, 2,
       0},
      // Equal activities: nothing to explain, nothing left over.
      {"equal activities", {.25, .5, .75, 1}, {12.5, 12.5, 12.5, 12.5}, 12.5, 0, 0, 12.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Results r = run(c.tdcr, c.a);
    EXPECT_EQ(r.why, nullptr);
    EXPECT_EQ(r.ACT, c.ACT);
    EXPECT_DOUBLE_EQ(r.SIGMA, c.SIGMA);
    EXPECT_EQ(r.AX, c.AX);
    EXPECT_EQ(r.BX, c.BX);
    EXPECT_DOUBLE_EQ(r.SIGAX, c.SIGAX);
  }
}

// Realistic equal activities: in double both radicands come out a few ulps
// below zero (about -2e-13 and -6e-12 here). They count as zero, not nan.
TEST(SOURCE, EqualActivitiesGiveZeroDeviationsNotNan) {
  const Results r = run({.31, .42, .55, .63, .71}, {57.123, 57.123, 57.123, 57.123, 57.123});
  EXPECT_EQ(r.why, nullptr);
  EXPECT_NEAR(r.ACT, 57.123, 1e-13);
  EXPECT_EQ(r.SIGMA, 0.0);
  EXPECT_EQ(r.SIGAX, 0.0);
  EXPECT_FALSE(std::signbit(r.SIGMA));
  // The slope is zero up to the rounding of the deviations from the mean TDCR.
  EXPECT_NEAR(r.AX, 0.0, 1e-12);
  EXPECT_NEAR(r.BX, 57.123, 1e-12);
}

// Five points of a tritium-like source: a slope of a few percent per unit
// TDCR and a scatter of a few tenths of a kBq/g.
const std::vector<double> kTdcr = {.352, .418, .463, .507, .549};
const std::vector<double> kA = {102.31, 101.87, 102.64, 102.05, 102.92};

TEST(SOURCE, MatchesTextbookRegression) {
  // The same quantities through fully centred sums in long double.
  const int n = static_cast<int>(kA.size());
  long double mt = 0, ma = 0;
  for (int i = 0; i < n; ++i) {
    mt += kTdcr[i];
    ma += kA[i];
  }
  mt /= n;
  ma /= n;
  long double sta = 0, stt = 0, saa = 0;
  for (int i = 0; i < n; ++i) {
    sta += (kTdcr[i] - mt) * (kA[i] - ma);
    stt += (kTdcr[i] - mt) * (kTdcr[i] - mt);
    saa += (kA[i] - ma) * (kA[i] - ma);
  }
  const long double slope = sta / stt;
  const long double rss = saa - slope * sta;

  const Results r = run(kTdcr, kA);
  ASSERT_EQ(r.why, nullptr);
  EXPECT_NEAR(r.ACT, static_cast<double>(ma), 1e-13);
  // SIGMA's radicand is a difference of sums of order 5e4 (ulp 7e-12): a few
  // 1e-11 absolute, so about 1e-11 on SIGMA.
  EXPECT_NEAR(r.SIGMA, static_cast<double>(std::sqrt(saa / (n * (n - 1)))), 1e-10);
  EXPECT_NEAR(r.AX, static_cast<double>(slope), 1e-10);
  EXPECT_NEAR(r.BX, static_cast<double>(ma - slope * mt), 1e-10);
  // The residual sum is formed by difference from sums of order 5e4, so it
  // keeps about 1e-11 absolute; SIGAX follows to about 1e-9.
  EXPECT_NEAR(r.SIGAX, static_cast<double>(std::sqrt(rss / ((n - 2) * stt))), 1e-8);
}

TEST(SOURCE, ReversedPointOrderChangesOnlyRounding) {
  const Results f = run(kTdcr, kA);
  const Results b = run({kTdcr.rbegin(), kTdcr.rend()}, {kA.rbegin(), kA.rend()});
  ASSERT_EQ(f.why, nullptr);
  ASSERT_EQ(b.why, nullptr);
  EXPECT_NEAR(b.ACT, f.ACT, 1e-13);
  EXPECT_NEAR(b.SIGMA, f.SIGMA, 1e-10);
  EXPECT_NEAR(b.AX, f.AX, 1e-10);
  EXPECT_NEAR(b.BX, f.BX, 1e-10);
  EXPECT_NEAR(b.SIGAX, f.SIGAX, 1e-8);
}

// Data from which not every result can be formed: a fault with its reason,
// the results not formed are 0, and nothing is nan.
struct NotFiniteCase {
  const char* name;
  std::vector<double> tdcr, a;
  bool ACT, SIGMA, AX, SIGAX;  // formed
};

TEST(SOURCE, ReportsResultsItCannotForm) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const NotFiniteCase cases[] = {
      {"infinite activity", {.25, .5, .75}, {10, inf, 17}, false, false, false, false},
      {"nan TDCR", {.25, nan, .75}, {10, 12, 17}, true, true, false, false},
      // Squares of 1e200 overflow: the mean and the line are finite, the
      // deviations are not.
      {"overflowing squares", {.25, .5, .75}, {1e200, 2e200, 3e200}, true, false, true, false},
      // The run refuses one TDCR value before the fits; here it is 0 / 0.
      {"one TDCR value", {.5, .5, .5}, {10, 12, 17}, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Results r = run(c.tdcr, c.a);
    ASSERT_NE(r.why, nullptr);
    EXPECT_STRNE(r.why, "");
    for (double v : {r.ACT, r.SIGMA, r.AX, r.BX, r.SIGAX}) EXPECT_TRUE(std::isfinite(v)) << v;
    EXPECT_EQ(r.ACT != 0, c.ACT);
    EXPECT_EQ(r.SIGMA != 0, c.SIGMA);
    EXPECT_EQ(r.AX != 0, c.AX);
    if (!c.AX) {
      EXPECT_EQ(r.BX, 0.0);
    }
    EXPECT_EQ(r.SIGAX != 0, c.SIGAX);
  }
}

// Fewer than three points, or more than the tables hold, never reach the
// regression: the run refuses them where the counting data come in, and the
// checked builds catch a caller that does not.
#ifdef ORVANTIS_CHECK_INDEX
TEST(SOURCEDeathTest, PointCountsOutsideThreeToThirtyStopACheckedBuild) {
  for (std::int32_t NP : {0, 1, 2, MAXPOINT + 1}) {
    EXPECT_DEATH(run({.25, .5, .75}, {10, 12, 17}, NP), "expected NP >= 3 && NP <= MAXPOINT") << NP;
  }
}
#endif

}  // namespace
}  // namespace orv
