// Rules of the simplex search, seen on small objectives.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "efficiency/fit.h"
#include "efficiency/simplex.h"

namespace orv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

SimplexValues values(double a, double b, double c, double d) {
  SimplexValues Y;
  Y(1) = a;
  Y(2) = b;
  Y(3) = c;
  Y(4) = d;
  return Y;
}

TEST(RankVertices, FollowsTheStrictComparisonsAndTieRules) {
  struct Case {
    double y1, y2, y3, y4;
    int ILO, IHI, INHI;
    const char* what;
  };
  const Case cases[] = {
      {1, 2, 3, 4, 1, 4, 3, "increasing"},
      {4, 3, 2, 1, 4, 1, 2, "decreasing"},
      {1, 1, 2, 3, 1, 4, 3, "Y(1) = Y(2): vertex 2 is the first worst candidate"},
      {5, 5, 5, 5, 1, 2, 1, "all equal"},
      {3, 1, 1, 2, 2, 1, 4, "equal lowest values: the lowest index"},
      {2, 2, 2, 1, 4, 2, 1, "equal values never displace IHI or INHI"},
      {1, 2, 3, 3, 1, 3, 4, "equal to IHI: takes INHI, not IHI"},
      {kInf, 1, kInf, 0.5, 4, 1, 3, "rejected vertices rank as worst"},
  };
  for (const Case& c : cases) {
    const Ranking r = rank_vertices(values(c.y1, c.y2, c.y3, c.y4));
    EXPECT_EQ(r.ILO, c.ILO) << c.what;
    EXPECT_EQ(r.IHI, c.IHI) << c.what;
    EXPECT_EQ(r.INHI, c.INHI) << c.what;
  }
}

TEST(SimplexRtol, SumsAndRootsInSinglePrecision) {
  EXPECT_EQ(simplex_rtol(values(3, 4, 0, 0)), 5.0f);
  // Each square below is under half an ulp of 1 in single precision, so the
  // running single sum stays 1; summed in double the three of them would
  // round the root up to the next float.
  const double y = 0.95 * std::ldexp(1.0, -12);
  EXPECT_EQ(simplex_rtol(values(1, y, y, y)), 1.0f);
  EXPECT_EQ(simplex_rtol(values(kInf, 0, 0, 0)), std::numeric_limits<float>::infinity());
}

TEST(SimplexSearch, FinishesOnlyWhenTheToleranceExceedsRtol) {
  // A flat objective of 0.5 gives RTOL = 1 at every step.
  const auto flat = [](double, double, double) { return 0.5; };
  for (const auto& [DEL, ITER] : {std::pair{1.0, ITMAX}, std::pair{std::nextafter(1.0, 2.0), 0}}) {
    Simplex P = start_simplex();
    double e1, e2, e3;
    EXPECT_EQ(simplex_search(P, DEL, flat, e1, e2, e3).ITER, ITER) << "DEL " << DEL;
  }
}

TEST(SimplexSearch, FindsAQuadraticMinimumAtTheCentroid) {
  const auto bowl = [](double x, double y, double z) {
    return (x - 0.3) * (x - 0.3) + 2 * (y - 0.2) * (y - 0.2) + 3 * (z - 0.25) * (z - 0.25);
  };
  Simplex P = start_simplex();
  double e1, e2, e3;
  const SearchOutcome s = simplex_search(P, 1e-8, bowl, e1, e2, e3);
  EXPECT_LT(s.ITER, ITMAX);
  // Every vertex value is below 1e-8, so each coordinate is within 1e-4.
  EXPECT_NEAR(e1, 0.3, 1e-4);
  EXPECT_NEAR(e2, 0.2, 1e-4);
  EXPECT_NEAR(e3, 0.25, 1e-4);
  double cx = 0;
  for (int I = 1; I <= 4; ++I) cx += P(I, 1);
  EXPECT_EQ(e1, cx / 4);
  // Start, then one or two per iteration, or five with a shrink.
  EXPECT_GE(s.evaluations, 4 + s.ITER);
  EXPECT_LE(s.evaluations, 4 + 5 * s.ITER);
}

TEST(SimplexSearch, MovesAwayFromPointsWithoutAValue) {
  // Undefined (NaN) above x + y + z = 0.9, which already holds at the fourth
  // start vertex; the minimum lies inside.
  int rejected = 0;
  const auto fenced = [&](double x, double y, double z) {
    if (x + y + z > 0.9) {
      ++rejected;
      return std::numeric_limits<double>::quiet_NaN();
    }
    return (x - 0.3) * (x - 0.3) + (y - 0.2) * (y - 0.2) + (z - 0.25) * (z - 0.25);
  };
  Simplex P = start_simplex();
  double e1, e2, e3;
  const SearchOutcome s = simplex_search(P, 1e-8, fenced, e1, e2, e3);
  EXPECT_GT(rejected, 0);
  EXPECT_LT(s.ITER, ITMAX);
  EXPECT_NEAR(e1, 0.3, 1e-4);
  EXPECT_NEAR(e2, 0.2, 1e-4);
  EXPECT_NEAR(e3, 0.25, 1e-4);
}

}  // namespace
}  // namespace orv
