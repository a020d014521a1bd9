// The worker pool: every item once per batch or flow, whatever the pool
// size, and flows in the order of their ranks.
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace orv
