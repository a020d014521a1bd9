// The Monte Carlo propagation on data small enough to follow: the redraw
// keeps the counter's identity for D, the summary of known values, and the
// same seed giving the same result whatever the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "uncertainty/uncertainty.h"

namespace orv {
namespace {

// Two sources, two points, three repetitions; a background at both points.
struct Data {
  Data() {
    cd.NS = 2;
    cd.NP = 2;
    for (std::int32_t IS = 1; IS <= 2; ++IS) {
      cd.MASS(IS) = 20.0f;
      cd.T(IS) = 100.0f;
      cd.NR(IS) = 3;
      for (std::int32_t L = 1; L <= 2; ++L)
        for (std::int32_t I = 1; I <= 3; ++I) {
          // AB, BC, AC, T; D = AB + BC + AC - 2T.
          const double T = 40000 + 1000 * L, AB = 52000 + 900 * L, BC = 51000 + 700 * L, AC = 50500 + 100 * IS;
          raw->SRC(CH_AB, I, L, IS) = AB;
          raw->SRC(CH_BC, I, L, IS) = BC;
          raw->SRC(CH_AC, I, L, IS) = AC;
          raw->SRC(CH_T, I, L, IS) = T;
          raw->SRC(CH_D, I, L, IS) = AB + BC + AC - 2 * T;
        }
    }
    raw->background = true;
    raw->TMP = 100.0f;
    raw->NREPS = 2;
    raw->NPB = 2;
    for (std::int32_t L = 1; L <= 2; ++L)
      for (std::int32_t I = 1; I <= 2; ++I) {
        raw->BKG(CH_AB, I, L) = 300;
        raw->BKG(CH_BC, I, L) = 280;
        raw->BKG(CH_AC, I, L) = 290;
        raw->BKG(CH_T, I, L) = 100;
        // A D that departs from the identity by 7, as a counter with its own
        // dead time for D may write it.
        raw->BKG(CH_D, I, L) = 300 + 280 + 290 - 200 + 7;
      }
  }
  CountingData cd;
  std::unique_ptr<RawCounts> raw = std::make_unique<RawCounts>();
};

TEST(Redraw, KeepsDAsTheCounterFormsIt) {
  const Data d;
  auto trial = std::make_unique<RawCounts>();
  Xoshiro256 g = trial_generator(7, 0);
  redraw_counts(d.cd, *d.raw, g, *trial);
  bool moved = false;
  for (std::int32_t IS = 1; IS <= 2; ++IS)
    for (std::int32_t L = 1; L <= 2; ++L)
      for (std::int32_t I = 1; I <= 3; ++I) {
        const auto c = [&](std::int32_t J) { return trial->SRC(J, I, L, IS); };
        EXPECT_EQ(c(CH_D), c(CH_AB) + c(CH_BC) + c(CH_AC) - 2 * c(CH_T));
        EXPECT_LE(c(CH_T), c(CH_AB));
        moved = moved || c(CH_T) != d.raw->SRC(CH_T, I, L, IS);
      }
  EXPECT_TRUE(moved);
  for (std::int32_t L = 1; L <= 2; ++L)
    for (std::int32_t I = 1; I <= 2; ++I) {
      const auto c = [&](std::int32_t J) { return trial->BKG(J, I, L); };
      EXPECT_EQ(c(CH_D), c(CH_AB) + c(CH_BC) + c(CH_AC) - 2 * c(CH_T) + 7);
    }
  EXPECT_TRUE(trial->background);
  EXPECT_EQ(trial->NREPS, 2);
}

TEST(Redraw, HasThePoissonSpreadOfEachPattern) {
  // The triple pattern of 41000 counts: variance 41000; the AB-only pattern
  // 52900 - 41000 = 11900.
  const Data d;
  auto trial = std::make_unique<RawCounts>();
  double sT = 0, sT2 = 0, sAB = 0, sAB2 = 0;
  constexpr int N = 4000;
  for (int t = 0; t < N; ++t) {
    Xoshiro256 g = trial_generator(11, std::uint64_t(t));
    redraw_counts(d.cd, *d.raw, g, *trial);
    const double T = trial->SRC(CH_T, 1, 1, 1), ab = trial->SRC(CH_AB, 1, 1, 1) - T;
    sT += T;
    sT2 += T * T;
    sAB += ab;
    sAB2 += ab * ab;
  }
  const double mT = sT / N, vT = sT2 / N - mT * mT, mAB = sAB / N, vAB = sAB2 / N - mAB * mAB;
  EXPECT_NEAR(mT, 41000, 5 * std::sqrt(41000.0 / N));
  EXPECT_NEAR(mAB, 11900, 5 * std::sqrt(11900.0 / N));
  // The variance of a sample variance of N values: about 2 sigma^4 / N.
  EXPECT_NEAR(vT / 41000, 1, 5 * std::sqrt(2.0 / N));
  EXPECT_NEAR(vAB / 11900, 1, 5 * std::sqrt(2.0 / N));
}

TEST(Summary, IntervalsOfKnownValues) {
  // 1..1000 reversed: q = 950, r = (1000 - 950) / 2 = 25, the interval runs
  // from the 25th to the 975th value; a uniform law has none shorter.
  std::vector<double> v;
  for (int i = 1000; i >= 1; --i) v.push_back(i);
  MonteCarloResult r = summarise(v, 0.95, 10);
  EXPECT_EQ(r.trials, 1000);
  EXPECT_DOUBLE_EQ(r.mean, 500.5);
  EXPECT_NEAR(r.standard_uncertainty, std::sqrt(1000.0 * 1001 / 12), 1e-9);
  EXPECT_EQ(r.low, 25);
  EXPECT_EQ(r.high, 975);
  EXPECT_EQ(r.shortest_high - r.shortest_low, 950);
  EXPECT_EQ(r.histogram.counts.size(), 10u);
  std::int64_t n = 0;
  for (const auto c : r.histogram.counts) n += c;
  EXPECT_EQ(n, 1000);

  // A skewed law: the shortest interval lies towards the dense end.
  std::vector<double> w;
  for (int i = 0; i < 1000; ++i) w.push_back(std::exp(i / 200.0));
  r = summarise(w, 0.9, 10);
  EXPECT_LT(r.shortest_low, r.low);
  EXPECT_LT(r.shortest_high - r.shortest_low, r.high - r.low);
}

TEST(Summary, NumericalToleranceIsHalfTheSecondDigit) {
  EXPECT_DOUBLE_EQ(numerical_tolerance(0.237), 0.005);
  EXPECT_DOUBLE_EQ(numerical_tolerance(1.5), 0.05);
  EXPECT_DOUBLE_EQ(numerical_tolerance(12), 0.5);
  EXPECT_EQ(numerical_tolerance(0), 0);
  // u is stated to two digits first: 0.0999 is stated 0.10, 9.96 is 10.
  EXPECT_DOUBLE_EQ(numerical_tolerance(0.0999), 0.005);
  EXPECT_DOUBLE_EQ(numerical_tolerance(0.09949), 0.0005);
  EXPECT_DOUBLE_EQ(numerical_tolerance(9.96), 0.5);
}

// A stand-in for the analysis that sees every count and mass: the mean
// triple-to-double ratio of the sources times 100 over the masses.
double ratio_analysis(const CountingData& cd) {
  double s = 0;
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS)
    for (std::int32_t L = 1; L <= cd.NP; ++L) s += cd.COUNT(CH_T, L, IS) / cd.COUNT(CH_D, L, IS) * 20 / cd.MASS(IS);
  return 100 * s / (cd.NS * cd.NP);
}

TEST(Propagation, SameSeedSameResultOnOneAndEightThreads) {
  const Data d;
  UncertaintyOptions o;
  o.monte_carlo = true;
  o.trials = 3000;
  o.seed = 42;
  o.components.push_back(make_component("weighing", "rectangular", 0.2, INFINITE_DOF, "source"));
  o.components.push_back(make_component("dead time", "normal", 0.1, INFINITE_DOF, "solution"));
  const MonteCarloResult one = monte_carlo(d.cd, *d.raw, o, ratio_analysis, 1);
  const MonteCarloResult eight = monte_carlo(d.cd, *d.raw, o, ratio_analysis, 8);
  EXPECT_EQ(one.trials, 3000);
  EXPECT_EQ(one.mean, eight.mean);
  EXPECT_EQ(one.standard_uncertainty, eight.standard_uncertainty);
  EXPECT_EQ(one.low, eight.low);
  EXPECT_EQ(one.high, eight.high);
  EXPECT_EQ(one.shortest_low, eight.shortest_low);
  EXPECT_EQ(one.histogram.counts, eight.histogram.counts);
  o.seed = 43;
  EXPECT_NE(monte_carlo(d.cd, *d.raw, o, ratio_analysis, 4).mean, one.mean);
}

TEST(Propagation, ProgressRisesOneCallAtATimeAndEndsOnceAtTheTotal) {
  const Data d;
  UncertaintyOptions o;
  o.monte_carlo = true;
  o.trials = 2000;
  const Analysis slow = [](const CountingData& cd) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    return ratio_analysis(cd);
  };
  for (const unsigned threads : {1u, 6u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::vector<std::int64_t> seen;
    std::atomic<int> inside{0};
    bool overlapped = false;
    const Progress progress = [&](std::int64_t done, std::int64_t total) {
      if (inside.fetch_add(1) != 0) overlapped = true;
      EXPECT_EQ(total, 2000);
      seen.push_back(done);
      --inside;
    };
    monte_carlo(d.cd, *d.raw, o, slow, threads, progress);
    EXPECT_FALSE(overlapped);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 2000);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 2000), 1);
  }
}

TEST(Propagation, AdaptiveStopsWithinTheTolerance) {
  const Data d;
  UncertaintyOptions o;
  o.monte_carlo = true;
  o.coverage = 0.9;  // batches of 10^4 trials
  o.components.push_back(make_component("decay correction", "normal", 0.5, INFINITE_DOF, "solution"));
  const MonteCarloResult r = monte_carlo(d.cd, *d.raw, o, ratio_analysis, 4);
  EXPECT_EQ(r.trials % 10000, 0);
  EXPECT_GE(r.trials, 20000);
  // The 0.5 % component dominates: u is 0.5 % of the mean, nearly.
  EXPECT_NEAR(r.standard_uncertainty / r.mean, 0.005, 0.0005);
  EXPECT_DOUBLE_EQ(r.tolerance, numerical_tolerance(r.standard_uncertainty));
  // Stopped by its rule: every standard error within a fifth of the tolerance.
  EXPECT_TRUE(r.adaptive);
  EXPECT_FALSE(r.cap_reached);
  EXPECT_TRUE(r.judged);
  EXPECT_EQ(r.batches, r.trials / 10000);
  EXPECT_LE(std::max({r.se_mean, r.se_standard_uncertainty, r.se_low, r.se_high}), r.tolerance / 5);
}

// The propagation's own accuracy: the standard errors from batches have the
// size the law of the values gives them, and they decide whether the
// comparison with the GUM interval is judged at all.
TEST(Propagation, StandardErrorsFromBatchesDecideWhetherTheGumIntervalIsJudged) {
  const Data d;
  UncertaintyOptions o;
  o.monte_carlo = true;
  o.trials = 20000;
  o.components.push_back(make_component("decay correction", "normal", 1.0, INFINITE_DOF, "solution"));
  const Analysis constant = [](const CountingData&) { return 50.0; };
  MonteCarloResult r = monte_carlo(d.cd, *d.raw, o, constant, 4);
  EXPECT_EQ(r.batches, 10);
  // y = 50 (1 + 0.01 z): u = 0.5, the error of the mean u / sqrt(M) and that
  // of a 2.5 % quantile about 2.7 u / sqrt(M); ten batches estimate each to
  // within some 50 %.
  const double sem = 0.5 / std::sqrt(20000.0);
  EXPECT_NEAR(r.se_mean / sem, 1, 0.6);
  EXPECT_NEAR(r.se_low / (2.7 * sem), 1, 0.6);
  EXPECT_NEAR(r.se_high / (2.7 * sem), 1, 0.6);
  EXPECT_NEAR(r.se_standard_uncertainty / (sem / std::sqrt(2.0)), 1, 0.6);
  // u = 0.50 gives a tolerance of 0.005; a fifth of it asks for errors of
  // 0.001, which 20,000 trials do not reach: about 20000 (se / 0.001)^2 would.
  EXPECT_DOUBLE_EQ(r.tolerance, 0.005);
  EXPECT_FALSE(r.judged);
  const double worst = std::max({r.se_mean, r.se_standard_uncertainty, r.se_low, r.se_high});
  EXPECT_GE(double(r.trials_needed), 20000 * (worst / 0.001) * (worst / 0.001));
  EXPECT_LE(double(r.trials_needed), 1.1 * 20000 * (worst / 0.001) * (worst / 0.001));
  // Not judged: not validated, however close the ends.
  Budget gum;
  gum.low = r.low;
  gum.high = r.high;
  compare(gum, r);
  EXPECT_FALSE(r.gum_validated);
  // Judged once the errors are small enough: the same ends validate.
  r.judged = true;
  compare(gum, r);
  EXPECT_TRUE(r.gum_validated);
}

TEST(Propagation, AComponentWithFiniteDegreesOfFreedomIsDrawnFromStudentsT) {
  // The GUM row of u with nu degrees of freedom is a t law of scale u: its
  // standard deviation is u sqrt(nu / (nu - 2)).
  const Data d;
  const Analysis constant = [](const CountingData&) { return 1.0; };
  struct Case {
    double dof, spread;
  };
  for (const Case c : {Case{INFINITE_DOF, 1.0}, Case{5, std::sqrt(5.0 / 3)}, Case{2.5, std::sqrt(5.0)}}) {
    SCOPED_TRACE(c.dof);
    UncertaintyOptions o;
    o.monte_carlo = true;
    o.trials = 40000;
    o.components.push_back(make_component("dead time", "normal", 1.0, c.dof, "solution"));
    const MonteCarloResult r = monte_carlo(d.cd, *d.raw, o, constant, 4);
    EXPECT_NEAR(r.mean, 1, 0.0005);
    if (c.dof > 4) {
      EXPECT_NEAR(r.standard_uncertainty / 0.01, c.spread, 0.04 * c.spread);
    }
    // The 97.5 % quantile of t with nu degrees of freedom, whatever its variance.
    EXPECT_NEAR((r.high - 1) / 0.01, coverage_factor(0.95, c.dof), 0.05 * coverage_factor(0.95, c.dof));
  }
}

TEST(Propagation, CountsFailedTrialsAndSaysWhenThereAreTooMany) {
  // A weighing of half-width 1 % draws the mass of source 1 uniformly; the
  // trials whose mass lies in the lowest `fraction` of its range fail.
  const Data d;
  UncertaintyOptions o;
  o.monte_carlo = true;
  o.trials = 4000;
  o.components.push_back(make_component("weighing", "rectangular", 1.0, INFINITE_DOF, "source"));
  struct Case {
    double fraction;
    bool too_many;  // above 0.1 % of the trials
  };
  for (const Case c : {Case{0, false}, Case{0.01, true}}) {
    SCOPED_TRACE(c.fraction);
    std::atomic<std::int64_t> failures{0};
    const Analysis sometimes = [&](const CountingData& cd) {
      if (cd.MASS(1) < 20 * (0.99 + 0.02 * c.fraction)) {
        ++failures;
        return std::nan("");
      }
      return 1.0;
    };
    const MonteCarloResult r = monte_carlo(d.cd, *d.raw, o, sometimes, 4);
    EXPECT_EQ(r.failed, failures.load());
    EXPECT_EQ(r.trials + r.failed, 4000);
    EXPECT_NEAR(double(r.failed), 4000 * c.fraction, 4 * std::sqrt(4000 * c.fraction) + 0.5);
    EXPECT_EQ(r.too_many_failed, c.too_many) << r.failed << " failed";
  }
}

TEST(Propagation, SaysWhenTooFewTrialsCanBeEvaluated) {
  const Data d;
  UncertaintyOptions o;
  o.monte_carlo = true;
  o.trials = 2000;
  const Analysis fails_mostly = [](const CountingData& cd) {
    return cd.COUNT(CH_T, 1, 1) > 2052.0f ? 1.0 : std::nan("");
  };
  try {
    monte_carlo(d.cd, *d.raw, o, fails_mostly, 2);
    ADD_FAILURE() << "accepted";
  } catch (const UncertaintyError& e) {
    EXPECT_NE(std::string(e.what()).find("Monte Carlo trials could be evaluated"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(Progress, RedrawsOneLineInPlaceAndEndsItWhenDone) {
  std::ostringstream out;
  const Progress p = terminal_progress(out);
  p(5, 10);
  EXPECT_EQ(out.str().rfind("\r Monte Carlo [" + std::string(15, '#') + std::string(15, ' ') + "] 5/10, ", 0), 0u)
      << out.str();
  // The rate and the expected end, as a time of day.
  EXPECT_NE(out.str().find(" trials/s, "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find(" s left, ends at "), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find('\n'), std::string::npos);
  out.str("");
  p(10, 10);
  EXPECT_EQ(out.str(), "\r Monte Carlo [" + std::string(30, '#') + "] 10/10   \n");
  out.str("");
  terminal_progress(out)(20000, 0);  // adaptive: no total
  EXPECT_EQ(out.str().rfind("\r Monte Carlo 20000 trials, ", 0), 0u) << out.str();
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The verdict on the GUM interval, of trials accurate enough to judge it:
// validated only when both of its ends lie within the Monte Carlo tolerance
// of the Monte Carlo ends, whichever side they lie on. Ends and tolerances are multiples of 1/64, so that the
// distances are exact and a distance equal to the tolerance is one.
TEST(Verdict, BothEndsWithinTheToleranceOnEitherSide) {
  struct Case {
    const char* what;
    double gum_low, gum_high, mc_low, mc_high, tolerance;
    double d_low, d_high;
    bool validated;
  };
  const Case cases[] = {
      {"both ends inside", 9.0, 11.0, 9.015625, 10.984375, 0.03125, 0.015625, 0.015625, true},
      {"the GUM interval wider at both ends", 8.984375, 11.015625, 9.0, 11.0, 0.03125, 0.015625, 0.015625, true},
      {"both ends at the tolerance", 9.0, 11.0, 9.03125, 11.03125, 0.03125, 0.03125, 0.03125, true},
      {"the low end out, below", 8.9375, 11.0, 9.0, 11.0, 0.03125, 0.0625, 0, false},
      {"the low end out, above", 9.0625, 11.0, 9.0, 11.0, 0.03125, 0.0625, 0, false},
      {"the high end out, below", 9.0, 10.9375, 9.0, 11.0, 0.03125, 0, 0.0625, false},
      {"the high end out, above", 9.0, 11.0625, 9.0, 11.0, 0.03125, 0, 0.0625, false},
      {"shifted: low end in, high end out", 9.015625, 11.046875, 9.0, 11.0, 0.03125, 0.015625, 0.046875, false},
      {"both ends out", 8.5, 11.5, 9.0, 11.0, 0.03125, 0.5, 0.5, false},
      {"no tolerance: only identical ends", 9.0, 11.0, 9.0, 11.0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Budget gum;
    gum.low = c.gum_low;
    gum.high = c.gum_high;
    MonteCarloResult mc;
    mc.low = c.mc_low;
    mc.high = c.mc_high;
    mc.tolerance = c.tolerance;
    mc.judged = true;  // the trials are accurate enough to judge
    compare(gum, mc);
    EXPECT_EQ(mc.d_low, c.d_low);
    EXPECT_EQ(mc.d_high, c.d_high);
    EXPECT_EQ(mc.gum_validated, c.validated);
  }
}

// The summary of M known values: the squares 1, 4, ..., M^2 given in reverse
// order. q = pM when that is whole, else pM rounded to nearest; the
// remainder M - q puts the low end at rank (M - q) / 2 when it is even and
// (M - q + 1) / 2 when it is odd, the high end q ranks above. The squares
// spread more at the top, so the shortest interval starts at rank 1. The
// mean and the standard deviation from the power sums:
//   sum i^2 = M (M + 1) (2M + 1) / 6, sum i^4 = M (M + 1) (2M + 1) (3M^2 + 3M - 1) / 30,
//   u^2 = (sum i^4 - M mean^2) / (M - 1).
TEST(Summary, IntervalEndsMeanAndUncertaintyOnOddAndEvenRemainders) {
  struct Case {
    int M;
    double p;  // binary fractions: pM is exact
    int low_rank, high_rank;
  };
  const Case cases[] = {
      {12, 0.75, 2, 11},   // pM = 9, remainder 3 (odd): ranks 2 and 11
      {12, 0.5, 3, 9},     // pM = 6, remainder 6 (even): ranks 3 and 9
      {10, 0.625, 2, 8},   // pM = 6.25 -> q = 6, remainder 4 (even)
      {10, 0.875, 1, 10},  // pM = 8.75 -> q = 9, remainder 1 (odd)
      {11, 0.75, 2, 10},   // pM = 8.25 -> q = 8, remainder 3 (odd)
      {12, 0.625, 2, 10},  // pM = 7.5 -> q = 8 (a half rounds up), remainder 4 (even)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("M " + std::to_string(c.M) + ", p " + std::to_string(c.p));
    std::vector<double> v;
    for (int i = c.M; i >= 1; --i) v.push_back(double(i) * i);
    const MonteCarloResult r = summarise(v, c.p, 4);
    const double M = c.M;
    const double s2 = M * (M + 1) * (2 * M + 1) / 6;
    const double s4 = M * (M + 1) * (2 * M + 1) * (3 * M * M + 3 * M - 1) / 30;
    const double mean = s2 / M;
    EXPECT_EQ(r.trials, c.M);
    EXPECT_NEAR(r.mean, mean, 1e-12 * mean);
    EXPECT_NEAR(r.standard_uncertainty, std::sqrt((s4 - M * mean * mean) / (M - 1)), 1e-9);
    EXPECT_EQ(r.low, double(c.low_rank) * c.low_rank);
    EXPECT_EQ(r.high, double(c.high_rank) * c.high_rank);
    const int q = c.high_rank - c.low_rank;
    EXPECT_EQ(r.shortest_low, 1);
    EXPECT_EQ(r.shortest_high, double(1 + q) * (1 + q));
  }
}

// Data with one source of one point, counted once, and no background: the
// cheapest redraw, for propagations of many trials whose analysis is a
// stand-in.
struct OnePoint {
  OnePoint() {
    cd.NS = 1;
    cd.NP = 1;
    cd.MASS(1) = 20.0f;
    cd.T(1) = 100.0f;
    cd.NR(1) = 1;
    raw->SRC(CH_AB, 1, 1, 1) = 52000;
    raw->SRC(CH_BC, 1, 1, 1) = 51000;
    raw->SRC(CH_AC, 1, 1, 1) = 50500;
    raw->SRC(CH_T, 1, 1, 1) = 40000;
    raw->SRC(CH_D, 1, 1, 1) = 52000 + 51000 + 50500 - 2 * 40000;
  }
  CountingData cd;
  std::unique_ptr<RawCounts> raw = std::make_unique<RawCounts>();
};

// A trial whose analysis fails (no finite value, or an exception) is counted
// as failed and left out: the propagation makes exactly the trials asked
// for, analyses each once, and its figures are those of the trials that
// gave a value.
TEST(Propagation, AFailedTrialIsCountedAndNotReplaced) {
  const OnePoint d;
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    UncertaintyOptions o;
    o.monte_carlo = true;
    o.trials = 2000;
    std::atomic<std::int64_t> calls{0};
    std::mutex m;
    std::vector<double> given;
    // Three calls in twenty fail: with the analysis's reason, with NaN, by
    // throwing; the others give a value of their own counts.
    const Analysis failing = [&](const CountingData& cd) -> Fallible<double> {
      const std::int64_t n = calls.fetch_add(1);
      if (n % 20 == 0) return Fault("the trial's source is refused");
      if (n % 20 == 5) return std::nan("");
      if (n % 20 == 10) throw std::runtime_error("the trial's data cannot be evaluated");
      const double v = 100 * cd.COUNT(CH_T, 1, 1) / cd.COUNT(CH_D, 1, 1);
      const std::lock_guard<std::mutex> lock(m);
      given.push_back(v);
      return v;
    };
    const MonteCarloResult r = monte_carlo(d.cd, *d.raw, o, failing, threads);
    EXPECT_EQ(calls.load(), 2000);
    EXPECT_EQ(r.failed, 300);
    EXPECT_EQ(r.trials, 1700);
    ASSERT_EQ(given.size(), 1700u);
    double sum = 0;
    for (const double v : given) sum += v;
    EXPECT_NEAR(r.mean, sum / 1700, 1e-12 * r.mean);
    // Of 1700 values q = 1615, r = (85 + 1) / 2 = 43: ranks 43 and 1658.
    std::sort(given.begin(), given.end());
    EXPECT_EQ(r.low, given[42]);
    EXPECT_EQ(r.high, given[1657]);
  }

  // The adaptive propagation counts the failures of every batch.
  UncertaintyOptions o;
  o.monte_carlo = true;
  o.coverage = 0.9;
  o.tolerance = 1e6;  // stops after its second batch of 10^4
  std::atomic<std::int64_t> calls{0};
  const Analysis failing = [&](const CountingData&) {
    return calls.fetch_add(1) % 10 == 0 ? std::nan("") : 1.0;
  };
  const MonteCarloResult r = monte_carlo(d.cd, *d.raw, o, failing, 2);
  EXPECT_EQ(calls.load(), 20000);
  EXPECT_EQ(r.failed, 2000);
  EXPECT_EQ(r.trials, 18000);
}

// The adaptive rule on a stand-in analysis that settles slowly. Trials run
// in batches of h = 10^4 (at p = 0.95), and the analysis gives, for the k-th
// trial of batch b, a value of a fixed pattern: of 10^4 values 300 at
// 100 - 10 (low tail), 300 at 100 + 10 (high tail) and 9400 in the middle,
// half at 100 - 1 and half at 100 + 1. The symmetric interval's ends are the
// values of rank 250 and 9750, the two tails. Each case moves one figure
// from batch to batch, by +A in even batches and -A in odd ones, and leaves
// the others (nearly) alone. After H batches of such a figure the standard
// deviation of the mean of its batch values is A / sqrt(H - 1) for even H and
// A sqrt(H + 1) / H for odd H; the rule stops at the first H >= 2 where that
// is within a fifth of the tolerance. With the tolerance 2.125 A (a fifth:
// 0.425 A): A / sqrt 5 = 0.447 A at H = 6 is above it, A sqrt 8 / 7 = 0.404 A
// at H = 7 below: 7 batches. A rule that forgot the moving figure would stop
// at 2.
TEST(Propagation, AdaptiveStopWaitsForEachFigureToSettle) {
  const OnePoint d;
  constexpr std::int64_t h = 10000;
  // The pattern's standard deviation with the middle at +-a and the tails at +-10.
  const auto sd = [](double a) { return std::sqrt((600 * 100 + 9400 * a * a) / 9999.0); };
  struct Case {
    const char* what;
    double mean_shift, middle_spread, low_shift, high_shift;  // of an even batch; odd ones the opposite
    double tolerance;  // 0: from the standard uncertainty
    std::int64_t batches;
  };
  const Case cases[] = {
      // The middle moved by +-1: the mean by +-0.94; the spread stays (it
      // depends on the shift's square), the tails stay.
      {"the mean", 1, 0, 0, 0, 2.125 * 0.94, 7},
      // The middle at +-1.5 and +-0.5 in turn: the standard deviation moves by
      // A = (sd(1.5) - sd(0.5)) / 2; the mean and the ends stay.
      {"the standard deviation", 0, 0.5, 0, 0, 2.125 * (sd(1.5) - sd(0.5)) / 2, 7},
      // A tail moved by +-1: its end by +-1, the mean by +-0.03 and the
      // standard deviation by about +-0.11, both settled after 2 batches.
      {"the low end", 0, 0, 1, 0, 2.125, 7},
      {"the high end", 0, 0, 0, 1, 2.125, 7},
      {"nothing: two batches at least", 0, 0, 0, 0, 2.125, 2},
      // No tolerance given: half a unit of the second digit of u = sd(1) =
      // 2.63, stated 2.6: 0.05; the mean moved by A = 0.05 / 2.125.
      {"the mean, at the tolerance of u", 0.05 / (2.125 * 0.94), 0, 0, 0, 0, 7},
      // A mean that never settles within the tolerance: stopped after 100 batches.
      {"never", 1000, 0, 0, 0, 2.125, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UncertaintyOptions o;
    o.monte_carlo = true;
    o.tolerance = c.tolerance;
    std::atomic<std::int64_t> calls{0};
    // Batches run one after the other, so the call number tells the batch
    // whichever thread runs a trial.
    const Analysis settling = [&](const CountingData&) {
      const std::int64_t n = calls.fetch_add(1);
      const std::int64_t k = n % h;
      const double s = (n / h) % 2 == 0 ? 1 : -1;
      if (k < 300) return 90 + s * c.low_shift;
      if (k < 600) return 110 + s * c.high_shift;
      const double a = 1 + s * c.middle_spread;
      return 100 + s * c.mean_shift + (k % 2 == 0 ? -a : a);
    };
    const MonteCarloResult r = monte_carlo(d.cd, *d.raw, o, settling, 4);
    EXPECT_EQ(r.trials, c.batches * h);
    EXPECT_EQ(calls.load(), c.batches * h);
    EXPECT_EQ(r.failed, 0);
    // Stopped by its cap only when it never settled; the standard errors it
    // stopped on are the results'.
    EXPECT_EQ(r.cap_reached, c.batches == 100);
    EXPECT_EQ(r.judged, c.batches < 100);
    EXPECT_EQ(r.batches, c.batches);
    if (c.tolerance == 0) {
      EXPECT_DOUBLE_EQ(r.tolerance, 0.05);
    }
  }
}

}  // namespace
}  // namespace orv
