// The corrections of the rates: the counter's live fraction, the decay to a
// reference time over each repetition's own interval, the dilution, and how
// the reader applies them repetition by repetition.
#include "counting/counting.h"
#include "memory_dialogue.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/ending.h"

namespace orv {
namespace {

TEST(LiveFraction, OfBothKindsGivesBackTheMeasuredRate) {
  const double tau = 50e-6;
  for (const double m : {0.0, 10.0, 1000.0, 5000.0, 7000.0}) {
    SCOPED_TRACE(m);
    // Non-extending: the true rate n = m / (1 - m tau), live 1 - m tau.
    const double f = *live_fraction(m, tau, DeadTimeKind::non_extending);
    EXPECT_DOUBLE_EQ(f, 1 - m * tau);
    // Extending: the true rate n = m / f must count as m = n exp(-n tau).
    const double g = *live_fraction(m, tau, DeadTimeKind::extending);
    const double n = m > 0 ? m / g : 0;
    EXPECT_NEAR(n * std::exp(-n * tau), m, 1e-9 * std::max(m, 1.0));
    EXPECT_NEAR(g, std::exp(-n * tau), 1e-15);
    // An extending dead time loses more of the same true rate.
    EXPECT_LE(g, f + 1e-15);
  }
}

TEST(LiveFraction, RefusesARateTheCounterCannotGive) {
  const double tau = 1e-4;
  EXPECT_FALSE(live_fraction(1e4, tau, DeadTimeKind::non_extending));  // m tau = 1
  EXPECT_TRUE(live_fraction(3600, tau, DeadTimeKind::extending));      // m tau = 0.36 < 1/e
  EXPECT_FALSE(live_fraction(3700, tau, DeadTimeKind::extending));     // above 1/e: no true rate gives it
  EXPECT_FALSE(live_fraction(-1, tau, DeadTimeKind::extending));
}

// The mean of the decay over [t0, t0 + T] from the reference time, by the
// midpoint rule on a fine grid: the factor is its inverse.
double mean_decay(double lambda, double since, double T) {
  const int n = 200000;
  double s = 0;
  for (int i = 0; i < n; ++i) s += std::exp(-lambda * (since + (i + 0.5) * T / n));
  return s / n;
}

TEST(DecayFactor, IsTheInverseOfTheMeanDecayOverTheInterval) {
  const double day = 86400;
  const double lambda = std::log(2.0) / (14.268 * day);  // P-32
  const struct {
    double since, T;
  } cases[] = {{10 * day, 100}, {10 * day, 2 * day}, {-3 * day, 5 * day}, {0, 14.268 * day}};
  for (const auto& c : cases) {
    const double F = decay_factor(lambda, c.since, c.T);
    EXPECT_NEAR(F * mean_decay(lambda, c.since, c.T), 1, 1e-9) << c.since << " " << c.T;
  }
  // A whole half-life counted from the reference: lambda T / (1 - 1/2) = 2 ln 2,
  // where the rate at the middle of the interval would give sqrt(2), 2 % less.
  EXPECT_NEAR(decay_factor(lambda, 0, 14.268 * day), 2 * std::log(2.0), 1e-12);
  EXPECT_NEAR(std::exp(lambda * 7.134 * day) / decay_factor(lambda, 0, 14.268 * day), std::sqrt(2.0) / (2 * std::log(2.0)),
              1e-12);
  EXPECT_EQ(decay_factor(0, 1e6, 100), 1);
}

TEST(RepetitionStart, FollowsThePointsAndRepetitionsInFileOrder) {
  CountingClock c;
  c.started = {{1000, "a"}, {5000, "b"}};
  c.gap_s = 2;
  // 3 repetitions of 100 s at each point, 2 s apart.
  EXPECT_EQ(repetition_start(c, 100, 3, 1, 1, 1), 1000);
  EXPECT_EQ(repetition_start(c, 100, 3, 1, 3, 1), 1000 + 2 * 102);
  EXPECT_EQ(repetition_start(c, 100, 3, 2, 1, 1), 1000 + 3 * 102);
  EXPECT_EQ(repetition_start(c, 100, 3, 2, 2, 2), 5000 + 4 * 102);
}

class CorrectedRates : public ::testing::Test {
 protected:
  CorrectedRates() {
    std::ofstream("bkg.dat") << "BKG\nX        01.02.2024\nBlank\n1 1\n10.0\n0.0\n200.0 2\n"
                                "180 160 170 60 400\n220 200 210 80 400\n";
    std::ofstream("src.dat") << "SRC\nX        01.02.2024\nSource\n1 1\n10.0\n0.0\n100.0 2\n"
                                "50000 48000 49000 40000 60000\n49000 47000 48000 39200 58800\n";
  }
  CountingData read(const Corrections& c) {
    orv::testing::Dialogue d("y\nbkg.dat\nsrc.dat\n");
    CountingData cd;
    cd.corrections = c;
    DATAEXP(d.io, cd);
    return cd;
  }
  orv::testing::ScratchDir dir_{"corrected"};
  orv::testing::WorkingDirectory here_{dir_.path()};
};

TEST_F(CorrectedRates, EachRepetitionIsCorrectedBeforeTheMean) {
  Corrections c;
  c.decay = DecayCorrection{};
  c.decay->half_life_s = 3600;
  c.decay->reference = {0, "1970-01-01T00:00:00Z"};
  c.clock = CountingClock{};
  c.clock->started = {{7200, ""}};
  c.clock->gap_s = 10;
  c.clock->real_time = true;
  c.clock->dead_time_s = 20e-6;
  c.clock->dead_time_kind = DeadTimeKind::non_extending;
  c.solution = SolutionIdentity{};
  c.solution->dilution_factor = 1.5;
  const CountingData cd = read(c);

  // Worked here from the formulas: the background's own live fraction (400
  // D counts in 200 s), the sources' from each repetition's D rate, the decay
  // from each repetition's start two hours and 110 s apart.
  const double lambda = std::log(2.0) / 3600;
  const double bkg_live = 1 - 2.0 * 20e-6;
  const double counts[2][5] = {{50000, 48000, 49000, 40000, 60000}, {49000, 47000, 48000, 39200, 58800}};
  const double bkg[5] = {(180 + 220) / bkg_live / 400, (160 + 200) / bkg_live / 400, (170 + 210) / bkg_live / 400,
                         (60 + 80) / bkg_live / 400, 800 / bkg_live / 400};
  for (int J = 0; J < 5; ++J) {
    double mean = 0;
    for (int I = 0; I < 2; ++I) {
      const double live = 1 - counts[I][4] / 100 * 20e-6;
      const double t0 = 7200 + I * 110;
      const double F = std::exp(lambda * t0) * lambda * 100 / (1 - std::exp(-lambda * 100));
      mean += (counts[I][J] / 100 / live - bkg[J]) / 10 * F * 1.5 / 2;
    }
    EXPECT_FLOAT_EQ(cd.COUNT(J + 1, 1, 1), float(mean)) << "channel " << J + 1;
  }
}

TEST_F(CorrectedRates, DecayAndDilutionLeaveTheTdcrOfARepetitionAsItWas) {
  Corrections c;
  c.decay = DecayCorrection{};
  c.decay->half_life_s = 600;
  c.clock = CountingClock{};
  c.clock->started = {{3000, ""}};
  c.solution = SolutionIdentity{};
  c.solution->dilution_factor = 2;
  const CountingData plain = read({});
  const CountingData corrected = read(c);
  EXPECT_GT(corrected.COUNT(CH_D, 1, 1) / plain.COUNT(CH_D, 1, 1), 2 * 16);  // five half-lives and more
  // One factor a repetition on every channel: the ratios move only as far as
  // the two repetitions' factors differ.
  const double tdcr = double(plain.COUNT(CH_T, 1, 1)) / plain.COUNT(CH_D, 1, 1);
  EXPECT_NEAR(double(corrected.COUNT(CH_T, 1, 1)) / corrected.COUNT(CH_D, 1, 1), tdcr, 2e-4);
}

TEST_F(CorrectedRates, ARateBeyondTheDeadTimeIsRefusedWithItsPoint) {
  Corrections c;
  c.clock = CountingClock{};
  c.clock->real_time = true;
  c.clock->dead_time_s = 2e-3;  // 600 cps x 2 ms > 1
  c.clock->dead_time_kind = DeadTimeKind::non_extending;
  try {
    read(c);
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("src.dat"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("point 1 of source 1"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace orv
