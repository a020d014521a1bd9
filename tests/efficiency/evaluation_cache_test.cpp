// The cache of model evaluations: what it keeps it gives back bit for bit,
// and fits that share it, one after the other or side by side, end exactly
// where fits without it end.
#include "efficiency/efficiency.h"

#include <bit>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tritium.h"

namespace orv {
namespace {

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

TEST(EvaluationCache, GivesBackWhatItKeptByTheBitsOfTheFiguresOfMerit) {
  EvaluationCache cache(100);
  const double eta[3] = {0.1, 0.01, 0.01};
  ChannelEfficiencies e{0.5, 0.25, 0.125, 0.0625, true}, out;
  EXPECT_FALSE(cache.find(eta, out));
  cache.keep(eta, e);
  ASSERT_TRUE(cache.find(eta, out));
  EXPECT_EQ(bits(out.CEAB), bits(e.CEAB));
  EXPECT_EQ(bits(out.CET), bits(e.CET));
  EXPECT_TRUE(out.defined);
  // A figure of merit one ulp away, or zero of the other sign, is another point.
  const double next[3] = {std::nextafter(0.1, 1.0), 0.01, 0.01};
  const double zero[3] = {0.0, 0.0, 0.0}, minus_zero[3] = {0.0, -0.0, 0.0};
  EXPECT_FALSE(cache.find(next, out));
  cache.keep(zero, {1, 1, 1, 1, false});
  EXPECT_FALSE(cache.find(minus_zero, out));
  ASSERT_TRUE(cache.find(zero, out));
  EXPECT_FALSE(out.defined);
  EXPECT_EQ(cache.size(), 2u);
}

// Room for a few thousand evaluations comes from the heap; room for tens of
// thousands (megabytes) is mapped in whole huge pages. All start empty.
constexpr std::size_t CAPACITIES[] = {1000, 5760, 20000};

TEST(EvaluationCache, WhenFullKeepsNoMoreAndStillFindsWhatItHolds) {
  for (const std::size_t capacity : CAPACITIES) {
    SCOPED_TRACE(capacity);
    EvaluationCache cache(capacity);
    const int offered = static_cast<int>(20 * capacity);
    for (int i = 0; i < offered; ++i) {
      const double eta[3] = {0.001 * i, 0.5, 0.25};
      cache.keep(eta, {double(i), 0, 0, 0, true});
    }
    EXPECT_LT(cache.size(), 3 * capacity);
    EXPECT_GE(cache.size(), capacity * 9 / 10);
    std::size_t found = 0;
    for (int i = 0; i < offered; ++i) {
      const double eta[3] = {0.001 * i, 0.5, 0.25};
      ChannelEfficiencies out;
      if (!cache.find(eta, out)) continue;
      ++found;
      EXPECT_EQ(out.CEAB, double(i));
    }
    EXPECT_EQ(found, cache.size());
  }
}

TEST(EvaluationCache, ClearedHoldsNothingAndHasItsWholeRoomAgain) {
  for (const std::size_t capacity : CAPACITIES) {
    SCOPED_TRACE(capacity);
    EvaluationCache cache(capacity);
    const int offered = static_cast<int>(20 * capacity);
    const auto fill = [&](double offset) {
      for (int i = 0; i < offered; ++i) {
        const double eta[3] = {0.001 * i + offset, 0.5, 0.25};
        cache.keep(eta, {double(i), 0, 0, 0, true});
      }
    };
    fill(0);
    const std::size_t full = cache.size();
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    ChannelEfficiencies out;
    for (int i = 0; i < offered; ++i) {
      const double eta[3] = {0.001 * i, 0.5, 0.25};
      ASSERT_FALSE(cache.find(eta, out)) << i;
    }
    fill(1000);
    EXPECT_EQ(cache.size(), full);
  }
}

// Measured ratios of counters with these figures of merit (tritium).
struct Counter {
  double e1, e2, e3;
};
const Counter COUNTERS[] = {{0.05, 0.045, 0.055}, {0.2, 0.21, 0.19}, {0.35, 0.3, 0.4},
                            {0.6, 0.62, 0.58},    {0.1, 0.3, 0.2},   {0.9, 0.85, 0.95}};

struct Ratios {
  double TDCR1, TDCR2, TDCR3;
};

std::vector<Ratios> measured(float PAR3) {
  const auto& t = testing::tritium();
  std::vector<Ratios> v;
  for (const Counter& c : COUNTERS) {
    double AB, BC, AC, T, D;
    float PHEL;
    (void)EFFIC2(c.e1, c.e2, c.e3, t.PARL, PAR3, 500, t.FE, t.SPEB, AB, BC, AC, T, D, PHEL);
    v.push_back({T / AB, T / BC, T / AC});
  }
  return v;
}

FitResult fit(const Ratios& r, float PAR3, EvaluationCache* cache) {
  const auto& t = testing::tritium();
  return fit_point(500, t.FE, t.SPEB, r.TDCR1, r.TDCR2, r.TDCR3, 1e-8, t.PARL, PAR3, cache);
}

std::string differences(const FitResult& a, const FitResult& b) {
  std::string d;
  const auto one = [&](const char* name, double x, double y) {
    if (bits(x) != bits(y)) d += std::string(" ") + name;
  };
  one("ETA1M", a.ETA1M, b.ETA1M);
  one("ETA2M", a.ETA2M, b.ETA2M);
  one("ETA3M", a.ETA3M, b.ETA3M);
  one("CEAB", a.CEAB, b.CEAB);
  one("CEBC", a.CEBC, b.CEBC);
  one("CEAC", a.CEAC, b.CEAC);
  one("CET", a.CET, b.CET);
  one("CED", a.CED, b.CED);
  if (std::bit_cast<std::uint32_t>(a.PHEL) != std::bit_cast<std::uint32_t>(b.PHEL)) d += " PHEL";
  if (a.ITER != b.ITER) d += " ITER";
  if (a.evaluations != b.evaluations) d += " evaluations";
  if (a.finite != b.finite) d += " finite";
  return d;
}

TEST(EvaluationCache, FitsSharingItEndWhereFitsWithoutItEnd) {
  for (const float PAR3 : {1.0f, -1.0f}) {
    const std::vector<Ratios> points = measured(PAR3);
    std::vector<FitResult> plain;
    for (const Ratios& r : points) plain.push_back(fit(r, PAR3, nullptr));

    // One after the other, twice: the second round finds all its early
    // evaluations kept.
    EvaluationCache cache(points.size() * CACHED_PER_FIT);
    for (int round = 1; round <= 2; ++round)
      for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(differences(fit(points[i], PAR3, &cache), plain[i]), "")
            << "PAR3 " << PAR3 << ", point " << i << ", round " << round;
    EXPECT_GT(cache.size(), 0u);

    // Side by side, each point on several threads at once.
    EvaluationCache shared(points.size() * CACHED_PER_FIT);
    std::vector<FitResult> got(points.size() * 3);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < got.size(); ++k)
      threads.emplace_back([&, k] { got[k] = fit(points[k % points.size()], PAR3, &shared); });
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_EQ(differences(got[k], plain[k % points.size()]), "") << "PAR3 " << PAR3 << ", fit " << k;
  }
}

TEST(EvaluationCache, AFullCacheChangesNoFit) {
  const std::vector<Ratios> points = measured(1.0f);
  EvaluationCache tiny(1);
  for (const Ratios& r : points) EXPECT_EQ(differences(fit(r, 1.0f, &tiny), fit(r, 1.0f, nullptr)), "");
}

}  // namespace
}  // namespace orv
