// The figure-of-merit fit on the tritium source: start, fitting known figures
// of merit back, the iteration limit and rejected trial points.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "efficiency/efficiency.h"
#include "efficiency/fit.h"
#include "tritium.h"

namespace orv {
namespace {

struct Point {
  double TDCR1, TDCR2, TDCR3;
  double CED;
  float PHEL;
};

// The ratios a counter with these figures of merit would measure.
Point measured(double e1, double e2, double e3, float PAR3) {
  const auto& t = testing::tritium();
  double AB, BC, AC, T, D;
  float PHEL;
  EXPECT_EQ(EFFIC2(e1, e2, e3, t.PARL, PAR3, 500, t.FE, t.SPEB, AB, BC, AC, T, D, PHEL), nullptr);
  return {T / AB, T / BC, T / AC, D, PHEL};
}

FitResult fit(const Point& p, float PAR3, double DEL = 1e-8) {
  const auto& t = testing::tritium();
  return fit_point(500, t.FE, t.SPEB, p.TDCR1, p.TDCR2, p.TDCR3, DEL, t.PARL, PAR3);
}

TEST(Fit, StopsAtTheStartSimplexWhenItAlreadyFits) {
  // A tolerance above every RTOL: no iteration, the centroid of the start
  // simplex, (0.1 + 0.01 + 0.01 + 0.4) / 4 with the constants in single precision.
  const FitResult r = fit({0.5, 0.5, 0.5, 0, 0}, 1.0f, 1e30);
  EXPECT_EQ(r.ITER, 0);
  const double centroid =
      (static_cast<double>(0.1f) + static_cast<double>(0.01f) + static_cast<double>(0.01f) +
       static_cast<double>(0.4f)) / 4;
  EXPECT_EQ(r.ETA1M, centroid);
  EXPECT_EQ(r.ETA2M, centroid);
  EXPECT_EQ(r.ETA3M, centroid);
  EXPECT_NEAR(centroid, 0.13, 1e-8);
  EXPECT_EQ(r.evaluations, 5);  // four vertices and the result
  EXPECT_FALSE(r.iteration_limit);
  // The efficiencies returned are those at the centroid.
  const Point at = measured(centroid, centroid, centroid, 1.0f);
  EXPECT_EQ(r.CED, at.CED);
  EXPECT_EQ(r.PHEL, at.PHEL);
}

TEST(Fit, RecoversKnownFiguresOfMerit) {
  struct Case { double e1, e2, e3; float PAR3; };
  for (const Case c : {Case{0.045, 0.055, 0.05, 1.0f}, Case{0.045, 0.055, 0.05, -1.0f},
                       Case{0.045, 0.055, 0.05, PAR3_POISSON}, Case{0.3, 0.2, 0.25, 1.0f}}) {
    const Point p = measured(c.e1, c.e2, c.e3, c.PAR3);
    const FitResult r = fit(p, c.PAR3);
    SCOPED_TRACE(::testing::Message() << c.e1 << " " << c.e2 << " " << c.e3 << " PAR3 " << c.PAR3);
    ASSERT_TRUE(r.finite);
    EXPECT_LT(r.ITER, ITMAX);
    EXPECT_FALSE(r.iteration_limit);
    // The stopping test holds every vertex's ratios within 1e-4; so does the centroid.
    EXPECT_NEAR(r.CET / r.CEAB, p.TDCR1, 1e-4);
    EXPECT_NEAR(r.CET / r.CEBC, p.TDCR2, 1e-4);
    EXPECT_NEAR(r.CET / r.CEAC, p.TDCR3, 1e-4);
    EXPECT_NEAR(r.ETA1M, c.e1, 1e-3 * c.e1);
    EXPECT_NEAR(r.ETA2M, c.e2, 1e-3 * c.e2);
    EXPECT_NEAR(r.ETA3M, c.e3, 1e-3 * c.e3);
    EXPECT_NEAR(r.CED, p.CED, 2e-4 * p.CED);
    EXPECT_NEAR(r.PHEL, p.PHEL, 1e-3 * p.PHEL);
    EXPECT_GE(r.evaluations, 5 + r.ITER);
    EXPECT_LE(r.evaluations, 5 + 5 * r.ITER);
  }
}

TEST(Fit, RejectsTrialPointsOutsideTheBinomialModel) {
  // Near the top of the binomial range every sum of figures of merit must stay
  // below 3: expansions step over it, those points are rejected, and the search
  // still converges.
  const auto& t = testing::tritium();
  const Point p = measured(0.9, 0.9, 0.9, 1.0f);
  int rejected = 0;
  const auto objective = [&](double e1, double e2, double e3) {
    const double v =
        fit_objective(e1, e2, e3, t.PARL, 1.0f, 500, t.FE, t.SPEB, p.TDCR1, p.TDCR2, p.TDCR3);
    if (v == std::numeric_limits<double>::infinity()) ++rejected;
    return v;
  };
  Simplex P = start_simplex();
  double e1, e2, e3;
  const SearchOutcome s = simplex_search(P, 1e-8, objective, e1, e2, e3);
  EXPECT_GT(rejected, 0);
  EXPECT_LT(s.ITER, ITMAX);

  const FitResult r = fit(p, 1.0f);
  EXPECT_TRUE(r.finite);
  EXPECT_EQ(r.ETA1M, e1);
  EXPECT_NEAR(r.CET / r.CEAB, p.TDCR1, 1e-4);
}

TEST(Fit, StopsAtTheIterationLimitForARatioAboveOne) {
  // T/AB cannot exceed 1: the search never meets the tolerance.
  const FitResult r = fit({1.5, 1.5, 1.5, 0, 0}, 1.0f);
  EXPECT_EQ(r.ITER, ITMAX);
  EXPECT_LE(r.evaluations, 2505);
  EXPECT_TRUE(r.iteration_limit);
}

TEST(Fit, ReportsAResultThatIsNotFinite) {
  // A measured ratio that is not finite (no AB counts) leaves no finite objective.
  const FitResult r = fit({std::numeric_limits<double>::infinity(), 0.5, 0.5, 0, 0}, 1.0f);
  EXPECT_FALSE(r.finite);
  const FitResult ordinary = fit({0.5, 0.5, 0.5, 0, 0}, 1.0f);
  EXPECT_TRUE(ordinary.finite);
}

}  // namespace
}  // namespace orv
