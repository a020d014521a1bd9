// Lagrange interpolation with the sieve of repeated abscissae.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/ending.h"
#include "statistics/statistics.h"

namespace orv {
namespace {

struct Table {
  std::int32_t N;
  Fixed<double, MAXSLOT> X, F;
};

Table table(const std::vector<double>& x, const std::vector<double>& f) {
  Table t;
  t.N = static_cast<std::int32_t>(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    t.X(i + 1) = x[i];
    t.F(i + 1) = f[i];
  }
  return t;
}

using Dropped = std::vector<std::pair<double, double>>;

double interpolate(const Table& t, double XIN, Dropped& dropped) {
  double FIN = -999;
  std::vector<DroppedPoint> d;
  INTRP(t.N, t.X, t.F, XIN, FIN, d);
  for (const DroppedPoint& p : d) dropped.emplace_back(p.slope_percent, p.kB);
  return FIN;
}

TEST(INTRP, OnePointIsConstant) {
  const Table t = table({.3}, {.012});
  for (double XIN : {-5.0, 0.0, .3, 100.0}) {
    Dropped dropped;
    EXPECT_EQ(interpolate(t, XIN, dropped), .012) << XIN;
    EXPECT_EQ(dropped, Dropped{});
  }
}

// Lagrange through n distinct points reproduces any polynomial of degree below
// n, inside the range and outside it alike.
struct PolyCase {
  const char* name;
  std::vector<double> x;
  std::function<double(double)> p;
  std::vector<double> xin;
  double tol;
};

TEST(INTRP, ReproducesPolynomialsOfLowerDegree) {
  const PolyCase cases[] = {
      // Every product and quotient is exact: interpolation and extrapolation
      // on the straight line through (1, 10) and (3, 20).
      {"two points", {1, 3}, [](double s) { return 5 * s + 5; }, {2, 5, -1}, 0},
      // The activity run's use: kB against relative slope [%] at five kB
      // values, asked for slope 0 and plus and minus its uncertainty, and far
      // beyond the slopes seen.
      {"five kB values",
       {2.1, .9, -.3, -1.6, -2.8},
       [](double s) { return .011 - .002 * s + .0003 * s * s - .00002 * s * s * s; },
       {0, .45, -.45, 3.5},
       1e-15},
      {"full table", {1, 2, 3, 4, 5, 6, 7, 8}, [](double s) { return s * s - 3 * s; },
       {4.5, 0, 9},
       1e-11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> f;
    for (double s : c.x) f.push_back(c.p(s));
    const Table t = table(c.x, f);
    for (double XIN : c.xin) {
      Dropped dropped;
      EXPECT_NEAR(interpolate(t, XIN, dropped), c.p(XIN), c.tol) << "XIN = " << XIN;
      EXPECT_EQ(dropped, Dropped{});
    }
  }
}

TEST(INTRP, RepeatedAbscissaIsDroppedWithAWarning) {
  // The first point at .5 goes, the last stays: the line through (.2, 2)
  // and (.5, 3).
  const Table t = table({.5, .2, .5}, {1, 2, 3});
  Dropped dropped;
  EXPECT_NEAR(interpolate(t, .35, dropped), 2.5, 4e-16);
  EXPECT_EQ(dropped, (Dropped{{.5, 1}}));

  for (const auto& [XIN, FIN] : {std::pair{.5, 3.0}, std::pair{.2, 2.0}}) {
    Dropped again;
    EXPECT_EQ(interpolate(t, XIN, again), FIN) << XIN;
  }
}

TEST(INTRP, AllAbscissaeEqualLeaveTheLastPoint) {
  // One warning for each point dropped, even though each of the first points
  // has more than one later twin.
  const Table t = table({-1.23456789, -1.23456789, -1.23456789}, {.0075, .01, .0125});
  for (double XIN : {0.0, -1.23456789, 4.0}) {
    Dropped dropped;
    EXPECT_EQ(interpolate(t, XIN, dropped), .0125);
    EXPECT_EQ(dropped, (Dropped{{-1.23456789, .0075}, {-1.23456789, .01}}));
  }
}

TEST(INTRP, AbscissaeDifferingInTheLastBitAreBothKept) {
  const double x2 = std::nextafter(.5, 1.0);
  const Table t = table({.5, x2}, {1, 3});
  Dropped dropped;
  EXPECT_EQ(interpolate(t, .5, dropped), 1.0);
  EXPECT_EQ(interpolate(t, x2, dropped), 3.0);
  EXPECT_EQ(dropped, Dropped{});
}

// The run interpolates through its five listed slots only; the checked
// builds catch a caller that passes a count the tables cannot hold.
#ifdef ORVANTIS_CHECK_INDEX
TEST(INTRPDeathTest, PointCountsTheTablesCannotHoldStopACheckedBuild) {
  const Table t = table({1, 2, 3}, {1, 2, 3});
  for (std::int32_t N : {0, -1, MAXSLOT + 1}) {
    std::vector<DroppedPoint> dropped;
    double FIN = 42;
    EXPECT_DEATH(INTRP(N, t.X, t.F, 1.5, FIN, dropped), "expected N >= 1 && N <= MAXSLOT") << N;
  }
}
#endif

}  // namespace
}  // namespace orv
