// Regression of a source's point activities on TDCR.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "statistics/statistics.h"

namespace orv {
namespace {

struct Results {
  SourceStatus st;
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
  r.st = SOURCE(NP, A, TDCR, r.ACT, r.SIGMA, r.AX, r.BX, r.SIGAX);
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
    EXPECT_TRUE(r.st.ok());
    EXPECT_EQ(r.st.fault, SourceFault::kNone);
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
  EXPECT_TRUE(r.st.ok());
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
  ASSERT_TRUE(r.st.ok());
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
  ASSERT_TRUE(f.st.ok());
  ASSERT_TRUE(b.st.ok());
  EXPECT_NEAR(b.ACT, f.ACT, 1e-13);
  EXPECT_NEAR(b.SIGMA, f.SIGMA, 1e-10);
  EXPECT_NEAR(b.AX, f.AX, 1e-10);
  EXPECT_NEAR(b.BX, f.BX, 1e-10);
  EXPECT_NEAR(b.SIGAX, f.SIGAX, 1e-8);
}

// Data from which not every result can be formed: the flags say which, the
// results not formed are 0, and nothing is nan.
struct ShortCase {
  const char* name;
  std::vector<double> tdcr, a;
  std::int32_t NP;
  bool ACT, SIGMA, AX, SIGAX;
  SourceFault fault;
};

TEST(SOURCE, ReportsResultsItCannotForm) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ShortCase cases[] = {
      {"one point", {.5}, {10}, 1, true, false, false, false, SourceFault::kOnePoint},
      {"two points", {.25, .75}, {10, 12}, 2, true, true, true, false, SourceFault::kTwoPoints},
      {"two points, one TDCR", {.5, .5}, {10, 12}, 2, true, true, false, false,
       SourceFault::kTwoPoints},
      {"one TDCR value", {.5, .5, .5}, {10, 12, 17}, 3, true, true, false, false,
       SourceFault::kOneTdcr},
      {"no points", {}, {}, 0, false, false, false, false, SourceFault::kPointCount},
      {"more points than the tables hold", {}, {}, MAXPOINT + 1, false, false, false, false,
       SourceFault::kPointCount},
      {"infinite activity", {.25, .5, .75}, {10, inf, 17}, 3, false, false, false, false,
       SourceFault::kNotFinite},
      {"nan TDCR", {.25, nan, .75}, {10, 12, 17}, 3, true, true, false, false,
       SourceFault::kNotFinite},
      // Squares of 1e200 overflow: the mean and the line are finite, the
      // deviations are not.
      {"overflowing squares", {.25, .5, .75}, {1e200, 2e200, 3e200}, 3, true, false, true, false,
       SourceFault::kNotFinite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Results r = run(c.tdcr, c.a, c.NP);
    EXPECT_EQ(r.st.ACT, c.ACT);
    EXPECT_EQ(r.st.SIGMA, c.SIGMA);
    EXPECT_EQ(r.st.AX, c.AX);
    EXPECT_EQ(r.st.SIGAX, c.SIGAX);
    EXPECT_FALSE(r.st.ok());
    EXPECT_EQ(r.st.fault, c.fault);
    EXPECT_FALSE(describe(r.st.fault).empty());
    for (double v : {r.ACT, r.SIGMA, r.AX, r.BX, r.SIGAX}) EXPECT_TRUE(std::isfinite(v)) << v;
    if (!r.st.SIGMA) {
      EXPECT_EQ(r.SIGMA, 0.0);
    }
    if (!r.st.AX) {
      EXPECT_EQ(r.AX, 0.0);
      EXPECT_EQ(r.BX, 0.0);
    }
    if (!r.st.SIGAX) {
      EXPECT_EQ(r.SIGAX, 0.0);
    }
  }
}

TEST(SOURCE, ResultsFormedFromTooFewPointsAreStillRight) {
  // One point: its own activity. Two points: the line through both,
  // SIGMA^2 = (244 - 2 * 11^2) / (2 * 1) = 1.
  const Results one = run({.5}, {10});
  EXPECT_EQ(one.ACT, 10.0);
  const Results two = run({.25, .75}, {10, 12});
  EXPECT_EQ(two.ACT, 11.0);
  EXPECT_EQ(two.SIGMA, 1.0);
  EXPECT_EQ(two.AX, 4.0);
  EXPECT_EQ(two.BX, 9.0);
}

}  // namespace
}  // namespace orv
