// The one scheduler of the analysis: what an observer sees of it, in which
// order and one call at a time, on any number of threads; a source that
// cannot be evaluated and an observer that throws both end it where they
// happen. The counts are made from the efficiency model itself, so that
// every fit has a place to go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "efficiency/efficiency.h"
#include "quenching/quenching.h"
#include "spectrum/spectrum.h"

namespace orv {
namespace {

// Tritium in a toluene cocktail, 100 bins (enough for a fit, quick), L = .05.
struct Measured {
  Settings s;
  Spectrum sp;
  CountingData cd;
};

// NS sources of 30 + IS kBq/g, each counted at four figures of merit, the
// rates of the model at kB = .01 cm/MeV.
std::unique_ptr<Measured> measured(std::int32_t NS) {
  auto m = std::make_unique<Measured>();
  Settings& s = m->s;
  s.NA = 1;
  s.NM = 3;
  s.EMAX = 18.591f;
  s.R = 1.3f;
  s.H = 1.9f;
  s.RO = 0.867f;
  s.ZA = 0.5427f;
  s.EJ = 0.0625f;
  s.NCAN = 100;
  s.PARL = 0.05;
  EXPECT_EQ(SPECTB(s.NA, s.NM, s.ISIGNE, s.EMAX, s.IFORBN, s.NCAN, m->sp.EB, m->sp.SPEB).reason(), nullptr);
  Bins FE;
  EXPECT_EQ(FJON(s.NCAN, m->sp.EB, 0.01, s.R, s.H, s.RO, s.ZA, s.EJ, FE).reason(), nullptr);
  CountingData& cd = m->cd;
  cd.NS = NS;
  cd.NP = 4;
  const double eta[] = {0.45, 0.8, 1.3, 2.1};
  for (std::int32_t IS = 1; IS <= NS; ++IS) {
    cd.MASS(IS) = 20;
    cd.T(IS) = 100;
    cd.NR(IS) = 2;
    for (std::int32_t IP = 1; IP <= cd.NP; ++IP) {
      const double e = eta[IP - 1] * (1 + 0.01 * IS) / 3;
      double eff[NCHANNEL + 1];
      float PHEL;
      EXPECT_EQ(EFFIC2(e, e * 1.02, e * 0.98, s.PARL, s.PAR3(), s.NCAN, FE, m->sp.SPEB, eff[CH_AB], eff[CH_BC],
                       eff[CH_AC], eff[CH_T], eff[CH_D], PHEL)
                    .reason(),
                nullptr);
      for (std::int32_t c = 1; c <= NCHANNEL; ++c) {
        cd.COUNT(c, IP, IS) = float((30 + IS) * eff[c]);
        cd.ERRC(c, IP, IS) = 0.001f * cd.COUNT(c, IP, IS);
      }
    }
  }
  return m;
}

// Every call as it came, and whether two ever overlapped.
struct Recorder final : AnalysisObserver {
  struct Call {
    std::int32_t source;
    std::size_t first, last;  // slots; for source_done, both the slot count
    bool done;
    std::string failure;
  };
  std::vector<Call> calls;
  std::atomic<int> inside{0};
  bool overlapped = false;
  std::int32_t throw_at_done = 0;  // a source whose source_done throws

  void enter() {
    if (inside.fetch_add(1) != 0) overlapped = true;
    // Long enough for another thread to come in, if the scheduler let it.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  void slots_taken(const SourceResult& r, std::size_t first, std::size_t last) override {
    enter();
    calls.push_back({r.number, first, last, false, {}});
    --inside;
  }
  void source_done(const SourceResult& r, const std::string& failure) override {
    enter();
    calls.push_back({r.number, r.slots.size(), r.slots.size(), true, failure});
    --inside;
    if (r.number == throw_at_done) throw std::runtime_error("the layout cannot go on");
  }
};

// The calls cover the slots of each source in order, without gaps, then its
// end; sources in order; `sources` of them.
void expect_in_order(const Recorder& rec, std::int32_t sources) {
  std::int32_t IS = 1;
  std::size_t next = 0;
  for (const Recorder::Call& c : rec.calls) {
    ASSERT_EQ(c.source, IS);
    if (c.done) {
      EXPECT_EQ(c.first, next);
      ++IS;
      next = 0;
      continue;
    }
    EXPECT_EQ(c.first, next);
    EXPECT_LT(c.first, c.last);
    next = c.last;
  }
  EXPECT_EQ(IS, sources + 1);
}

TEST(Scheduler, ObserverSeesEverySlotInSourceAndSlotOrderOneCallAtATime) {
  const auto m = measured(3);
  ActivityRun first;
  for (const unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    WorkerPool pool(threads);
    Recorder rec;
    ActivityRun run;
    analyse(m->s, m->cd, m->sp, pool, run, &rec);
    ASSERT_TRUE(run.complete) << run.failure;
    EXPECT_FALSE(rec.overlapped);
    expect_in_order(rec, 3);
    ASSERT_EQ(run.sources.size(), 3u);
    for (const Recorder::Call& c : rec.calls)
      if (c.done) {
        EXPECT_EQ(c.failure, "");
        EXPECT_EQ(c.last, 8u);  // five listed kB values, the zero-slope kB, its two bounds
      }
    if (threads == 1) {
      first = run;
      continue;
    }
    // The pool's size changes nothing.
    EXPECT_EQ(run.solution.activity, first.solution.activity);
    EXPECT_EQ(run.solution.mean_kB, first.solution.mean_kB);
    for (std::size_t i = 0; i < run.sources.size(); ++i)
      EXPECT_EQ(run.sources[i].activity_uncertainty, first.sources[i].activity_uncertainty);
  }
  // The counts are the model's at kB = .01: the zero-slope kB is near it.
  EXPECT_NEAR(first.solution.mean_kB, 0.01, 0.002);
  EXPECT_NEAR(first.solution.activity, 32, 0.5);
}

TEST(Scheduler, ASourceThatCannotBeEvaluatedEndsTheAnalysisThere) {
  const auto m = measured(4);
  m->cd.COUNT(CH_AB, 3, 2) = 0;  // source 2, point 3
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    WorkerPool pool(threads);
    Recorder rec;
    ActivityRun run;
    analyse(m->s, m->cd, m->sp, pool, run, &rec);
    EXPECT_FALSE(run.complete);
    EXPECT_EQ(run.failure,
              "the activity run stops at source 2, counting point 3: the net count rate of channel AB is 0 cps/mg, "
              "so the ratio T/AB cannot be formed");
    // Source 1 whole; source 2 refused on its counting data, with no slot
    // and no call but its end; nothing of sources 3 and 4.
    ASSERT_EQ(run.sources.size(), 2u);
    EXPECT_TRUE(run.sources[1].slots.empty());
    ASSERT_FALSE(rec.calls.empty());
    const Recorder::Call& last = rec.calls.back();
    EXPECT_TRUE(last.done);
    EXPECT_EQ(last.source, 2);
    EXPECT_EQ(last.failure, run.failure);
    EXPECT_EQ(rec.calls[rec.calls.size() - 2].source, 1);
    EXPECT_TRUE(rec.calls[rec.calls.size() - 2].done);
  }
}

TEST(Scheduler, WhatAnObserverThrowsStopsTheAnalysisAndComesOut) {
  const auto m = measured(3);
  WorkerPool pool(3);
  Recorder rec;
  rec.throw_at_done = 1;
  ActivityRun run;
  EXPECT_THROW(analyse(m->s, m->cd, m->sp, pool, run, &rec), std::runtime_error);
  EXPECT_FALSE(run.complete);
  // Nothing is observed after the call that threw; the source it was about
  // is kept.
  ASSERT_FALSE(rec.calls.empty());
  EXPECT_TRUE(rec.calls.back().done);
  EXPECT_EQ(rec.calls.back().source, 1);
  EXPECT_EQ(run.sources.size(), 1u);
}

}  // namespace
}  // namespace orv
