// The worker pool: every item once per batch or flow, whatever the pool
// size, flows in the order of their ranks, and the activity run printing the
// same bytes on one thread and on several.
#include "core/worker_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "run/program.h"
#include "program_fixture.h"

namespace orv {
namespace {

TEST(WorkerPool, EveryItemRunsOnceInEveryBatch) {
  for (unsigned threads : {1u, 2u, 7u}) {
    WorkerPool pool(threads);
    EXPECT_EQ(pool.size(), threads);
    for (std::size_t n : {0u, 1u, 3u, 30u, 100u}) {
      for (int batch = 0; batch < 20; ++batch) {
        std::vector<std::atomic<int>> hits(n);
        pool.run(n, [&](std::size_t i) { hits[i]++; });
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << threads << " threads, item " << i;
      }
    }
  }
}

// Whether the pool runs size() items at the same time: each item waits until
// all have started, so a pool with fewer threads than it says runs out of
// time instead of meeting (and the items after the first that did return at
// once).
bool runs_all_at_once(WorkerPool& pool) {
  const unsigned n = pool.size();
  std::atomic<unsigned> started{0};
  std::atomic<bool> met{true};
  pool.run(n, [&](std::size_t) {
    ++started;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (started.load() < n) {
      if (!met || std::chrono::steady_clock::now() > until) {
        met = false;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  return met;
}

TEST(WorkerPool, RunsAsManyItemsAtOnceAsItsSize) {
  // 0 takes one thread per hardware thread, and one where the hardware does
  // not say.
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  struct Case {
    unsigned asked, size;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{7, 7}, Case{0, hardware}}) {
    WorkerPool pool(c.asked);
    EXPECT_EQ(pool.size(), c.size) << c.asked;
    EXPECT_TRUE(runs_all_at_once(pool)) << c.asked;
  }
}

TEST(WorkerPool, WorkersStillLookingAndWorkersAsleepBothTakeNewItems) {
  // A worker with nothing to do looks for items a while, then sleeps: items
  // posted at once, a little later and long after all reach every thread.
  WorkerPool pool(7);
  for (const auto gap : {std::chrono::microseconds(0), std::chrono::microseconds(500),
                         std::chrono::microseconds(20000), std::chrono::microseconds(0)}) {
    std::this_thread::sleep_for(gap);
    EXPECT_TRUE(runs_all_at_once(pool)) << gap.count() << " us after the pool had nothing to do";
  }
}

// A flow whose item i posts items 2i + 1 and 2i + 2 below n: all but the
// first are posted by items, from whatever thread runs them.
struct Tree final : WorkerPool::Task {
  Tree(WorkerPool& p, std::size_t count) : pool(p), n(count), hits(count) {}
  void run(std::size_t i) override {
    // Long enough for the other threads to be between items meanwhile.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    for (const std::size_t child : {2 * i + 1, 2 * i + 2})
      if (child < n) pool.post(*this, child, child % 3);
    hits[i]++;
  }
  WorkerPool& pool;
  std::size_t n;
  std::vector<std::atomic<int>> hits;
};

TEST(WorkerPool, DrainsAFlowOnlyOnceEveryItemItsItemsPostedHasRun) {
  for (unsigned threads : {1u, 2u, 7u}) {
    WorkerPool pool(threads);
    for (int flow = 0; flow < 5; ++flow) {
      Tree tree(pool, 500);
      pool.post(tree, 0, 0);
      pool.drain();
      for (std::size_t i = 0; i < tree.n; ++i) ASSERT_EQ(tree.hits[i].load(), 1) << threads << " threads, item " << i;
    }
    // A batch after a flow, on the same threads.
    std::vector<std::atomic<int>> hits(40);
    pool.run(hits.size(), [&](std::size_t i) { hits[i]++; });
    for (std::size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << threads << " threads, item " << i;
  }
}

TEST(WorkerPool, TakesTheLowestRankFirstAndOfEqualRanksTheFirstPosted) {
  // On one thread the order is the pool's alone.
  struct Log final : WorkerPool::Task {
    explicit Log(WorkerPool& p) : pool(p) {}
    void run(std::size_t i) override {
      order.push_back(i);
      // Item 4 posts an item that goes before those still queued.
      if (i == 4) pool.post(*this, 9, 0);
    }
    WorkerPool& pool;
    std::vector<std::size_t> order;
  };
  WorkerPool pool(1);
  Log log(pool);
  const std::uint64_t rank[] = {5, 2, 7, 2, 1, 5};
  for (std::size_t i = 0; i < 6; ++i) pool.post(log, i, rank[i]);
  EXPECT_TRUE(log.order.empty()) << "nothing runs before drain on one thread";
  pool.drain();
  EXPECT_EQ(log.order, (std::vector<std::size_t>{4, 9, 1, 3, 0, 5, 2}));
}

struct InProcessRun {
  std::string screen, report;
  int status;
};

// The whole dialogue in this process, in `dir`, with the fits on `threads`.
InProcessRun run_in(const std::filesystem::path& dir, const std::string& answers, unsigned threads) {
  const orv::testing::WorkingDirectory here(dir);
  InProcessRun r;
  std::istringstream in(answers);
  std::ostringstream out, err;
  r.status = run_program({}, {in, out, err, false},
                         [&r](int, std::string&) { return std::make_unique<StringReport>(r.report); },
                         threads);
  r.screen = out.str();
  return r;
}

// The small example with a repeated run, the twelve sources of the capacity
// data, where the steps of two sources and the layout share the pool without
// waiting for each other, and the shipped examples: the same bytes on 1, 2,
// 3, 4, 8 and every hardware thread (0).
TEST(ParallelRun, ReportAndScreenDoNotDependOnTheNumberOfThreads) {
  struct Case {
    const char* name;
    std::vector<std::string> examples, capacity;  // files of examples/ and of bench/capacity/
    std::string answers;
  };
  const Case cases[] = {
      {"small example", {"DONNE.TAB", "small-bkg.dat", "small-src.dat"}, {},
       "2\n1\ny\nsmall-bkg.dat\nsmall-src.dat\ny\ny\np\ny\n1\n0.05\nn\n0.045\ny\nn\n"},
      {"capacity data", {"DONNE.TAB"}, {"cap-bkg.dat", "cap-src.dat"},
       "2\n1\nY\ncap-bkg.dat\ncap-src.dat\nY\nY\nB\nY\n1\n0.05\nY\nN\n"},
      // The shipped examples: exponents in the main range (tritium), past the
      // cut-off and below -512 (carbon-14, chlorine-36).
      {"tritium example", {"DONNE.TAB", "h3-bkg.dat", "h3-src.dat"}, {},
       orv::testing::repository_file("examples/h3-activity.answers")},
      {"carbon-14 example", {"DONNE.TAB", "c14-src.dat"}, {},
       orv::testing::repository_file("examples/c14-activity.answers")},
      {"chlorine-36 example", {"DONNE.TAB", "cl36-bkg.dat", "cl36-src.dat"}, {},
       orv::testing::repository_file("examples/cl36-activity.answers")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orv::testing::ScratchDir dir("parallel");
    for (const std::string& name : c.examples) dir.copy_example(name);
    for (const std::string& name : c.capacity) dir.write(name, orv::testing::repository_file("bench/capacity/" + name));
    const InProcessRun one = run_in(dir.path(), c.answers, 1);
    ASSERT_EQ(one.status, 0);
    ASSERT_NE(one.report.find("MEAN SOLUTION ACTIVITY"), std::string::npos);
    for (unsigned threads : {2u, 3u, 4u, 8u, 0u}) {
      const InProcessRun many = run_in(dir.path(), c.answers, threads);
      EXPECT_EQ(many.status, 0);
      EXPECT_TRUE(many.report == one.report) << threads << " threads: the report differs";
      EXPECT_TRUE(many.screen == one.screen) << threads << " threads: the screen differs";
    }
  }
}

TEST(ParallelRun, ASourceThatStopsTheRunStopsItAtTheSamePlaceOnEveryNumberOfThreads) {
  // Source 2 has no AB count at its third point: source 1 is printed whole,
  // source 2 up to its failing slot, on one thread as when source 1 is laid
  // out beside the fits of source 2.
  orv::testing::ScratchDir dir("parallel-stop");
  for (const char* name : {"DONNE.TAB", "small-bkg.dat"}) dir.copy_example(name);
  std::vector<std::string> src = orv::testing::lines_of(orv::testing::repository_file("examples/small-src.dat"));
  src[21] = "0 10262 10470 7037 17185";
  src[22] = "0 10354 10564 7108 17323";
  dir.write("stop-src.dat", orv::testing::joined(src));
  const std::string answers = "2\n1\ny\nsmall-bkg.dat\nstop-src.dat\ny\ny\np\ny\n1\n0.05\n";
  const InProcessRun one = run_in(dir.path(), answers, 1);
  ASSERT_EQ(one.status, 1);
  ASSERT_NE(one.report.find(" SOURCE No. 2"), std::string::npos);
  for (unsigned threads : {2u, 3u, 0u}) {
    const InProcessRun many = run_in(dir.path(), answers, threads);
    EXPECT_EQ(many.status, 1);
    EXPECT_TRUE(many.report == one.report) << threads << " threads: the report differs";
    EXPECT_TRUE(many.screen == one.screen) << threads << " threads: the screen differs";
  }
}

}  // namespace
}  // namespace orv
