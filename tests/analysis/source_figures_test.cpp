// How a source's activity and kB get their uncertainties, on values worked
// out by hand: the relative slope of a slot and its uncertainty, the kB
// values at zero slope and at plus and minus that uncertainty, and the band
// of activities between the two bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/analysis.h"

namespace orv {
namespace {

TEST(SourceFigures, RelativeSlopeAndItsUncertainty) {
  struct Case {
    double ACT, SIGMA, AX, SIGAX;
    double percent, uncertainty;  // by hand
  };
  const Case cases[] = {
      // 2/100 = 2 %; (.5 * 2 / 100)^2 = 1e-4 beside 3^2: 100 sqrt(9.0001) / 100.
      {100, 0.5, 2, 3, 2, std::sqrt(9.0001)},
      // No scatter of the mean: the slope's own uncertainty alone, .5 / 50.
      {50, 0, -1, 0.5, -2, 1},
      // No uncertainty of the slope: SIGMA AX / ACT = .04, then 100 * .04 / 200.
      {200, 2, 4, 0, 2, 0.02},
      // A negative slope gives the same uncertainty as a positive one.
      {200, 2, -4, 0, -2, 0.02},
  };
  for (const Case& c : cases) {
    const RelativeSlope r = relative_slope(c.ACT, c.SIGMA, c.AX, c.SIGAX);
    EXPECT_NEAR(r.percent, c.percent, 1e-13) << c.ACT << " " << c.AX;
    EXPECT_NEAR(r.uncertainty_percent, c.uncertainty, 1e-13) << c.ACT << " " << c.AX;
  }
}

// Listed kB values .004 ... .012 whose relative slopes are 1000 (kB - k0):
// the slope is 0 at k0 and rises by 1 % per .001 cm/MeV.
TEST(SourceFigures, ZeroSlopeKbAndItsBoundsArePlusThenMinusTheSlopeUncertainty) {
  Settings s;
  const double listed[] = {0.004, 0.006, 0.008, 0.010, 0.012};
  for (int K = 1; K <= 5; ++K) s.KB(K) = listed[K - 1];
  struct Case {
    double k0, SLOPEX, kB;
  };
  const Case cases[] = {
      {0.007, 0, 0.007},
      {0.007, 0.5, 0.0075},   // the first bound, at plus the uncertainty: the larger kB here
      {0.007, -0.5, 0.0065},  // the second, at minus
      {0.003, 0, 0.003},      // extrapolated below the listed values
      {-0.002, 0, 0},         // a negative kB is raised to 0
      {0.001, -2, 0},
  };
  for (const Case& c : cases) {
    Fixed<double, MAXSLOT> SLOPE;
    for (int K = 1; K <= 5; ++K) SLOPE(K) = 1000 * (s.KB(K) - c.k0);
    std::vector<DroppedPoint> dropped;
    EXPECT_NEAR(kb_at_slope(s, SLOPE, c.SLOPEX, dropped), c.kB, 1e-15) << c.k0 << " at " << c.SLOPEX;
    EXPECT_TRUE(dropped.empty());
  }

  // Two listed kB values with the same slope: the first is dropped, reported
  // with its slope and kB.
  Fixed<double, MAXSLOT> SLOPE;
  const double slopes[] = {-3, -1, -1, 3, 5};
  for (int K = 1; K <= 5; ++K) SLOPE(K) = slopes[K - 1];
  std::vector<DroppedPoint> dropped;
  kb_at_slope(s, SLOPE, 0, dropped);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].slope_percent, -1);
  EXPECT_EQ(dropped[0].kB, 0.006);
}

TEST(SourceFigures, ActivityBandBetweenTheBoundsAndKbUncertainty) {
  const auto slot = [](double kB, double activity, double sigma) {
    SlotResult r;
    r.kB = kB;
    r.activity = activity;
    r.sigma = sigma;
    return r;
  };
  struct Case {
    const char* what;
    SlotResult zero, plus, minus;
    double SSIGMA, SIGMAK;  // by hand
  };
  const Case cases[] = {
      // Half band (99.6 - 100.8) / 2 = -.6: sqrt(.3^2 + .6^2) = sqrt(.45).
      {"bounds on either side", slot(0.006, 100, 0.3), slot(0.007, 100.8, 0.2), slot(0.005, 99.6, 0.2),
       std::sqrt(0.45), 0.001},
      // Half band (100.6 - 99.4) / 2 = .6: sqrt(.4^2 + .6^2) = sqrt(.52). The
      // bounds' own SIGMA plays no part, nor which of them has the larger kB.
      {"the activity falls towards the plus bound", slot(0.006, 100, 0.4), slot(0.0055, 99.4, 9),
       slot(0.0065, 100.6, 9), std::sqrt(0.52), 0.0005},
      {"bounds at the zero-slope kB", slot(0.004, 50, 0.25), slot(0.004, 50, 0.25), slot(0.004, 50, 0.25), 0.25,
       0},
  };
  for (const Case& c : cases) {
    SourceResult r;
    combine_bounds(c.zero, c.plus, c.minus, r);
    EXPECT_EQ(r.activity, c.zero.activity) << c.what;
    EXPECT_EQ(r.zero_slope_kB, c.zero.kB) << c.what;
    EXPECT_NEAR(r.activity_uncertainty, c.SSIGMA, 1e-14) << c.what;
    EXPECT_NEAR(r.kB_uncertainty, c.SIGMAK, 1e-17) << c.what;
  }
}

}  // namespace
}  // namespace orv
