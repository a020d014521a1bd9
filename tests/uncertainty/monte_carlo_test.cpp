// The Monte Carlo propagation on data small enough to follow: the redraw
// keeps the counter's identity for D, the summary of known values, and the
// same seed giving the same result whatever the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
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

// The warm-up's trials all end before its `done` and the others begin after
// it, once, wherever it ends (before the first trial, inside the first or a
// later adaptive batch, past the last trial: never), and the result is the
// propagation's without it.
TEST(Propagation, WarmUpEndsBetweenItsTrialsAndTheOthers) {
  const Data d;
  struct Case {
    std::int64_t trials, warm_up, done_after;  // done_after -1: never called
    unsigned threads;
  };
  const Case cases[] = {{3000, 100, 100, 1}, {3000, 100, 100, 8}, {3000, 0, 0, 8},
                        {3000, 3000, -1, 8}, {0, 10050, 10050, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE("warm-up " + std::to_string(c.warm_up) + " of " + std::to_string(c.trials) + " on " +
                 std::to_string(c.threads));
    UncertaintyOptions o;
    o.monte_carlo = true;
    o.trials = c.trials;
    o.coverage = c.trials ? 0.95 : 0.9;
    o.seed = 42;
    o.components.push_back(make_component("dead time", "normal", 0.5, INFINITE_DOF, "solution"));
    std::atomic<std::int64_t> analysed{0};
    std::vector<std::int64_t> done_at;
    const Analysis counted = [&](const CountingData& cd) {
      ++analysed;
      return ratio_analysis(cd);
    };
    const WarmUp w{c.warm_up, [&] { done_at.push_back(analysed.load()); }};
    const MonteCarloResult warmed = monte_carlo(d.cd, *d.raw, o, counted, c.threads, {}, w);
    const MonteCarloResult plain = monte_carlo(d.cd, *d.raw, o, ratio_analysis, c.threads);
    EXPECT_EQ(done_at, c.done_after < 0 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{c.done_after});
    EXPECT_EQ(warmed.trials, plain.trials);
    EXPECT_EQ(warmed.mean, plain.mean);
    EXPECT_EQ(warmed.low, plain.low);
    EXPECT_EQ(warmed.high, plain.high);
  }
}

// The progress, reported from whichever thread ends a trial, never goes
// back, begins at 0 and says the total exactly once, at the end; a slow
// analysis gives the reports in between.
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
