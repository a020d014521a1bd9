// A fixed pool of worker threads for work items that are independent of each
// other: a batch known at once (the fits of one kB value), or a flow whose
// items become ready as earlier ones end (the steps of the sources of an
// activity run, one after another, without waiting between them).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

class WorkerPool {
 public:
  // What a flow's items belong to: item i of it is run(i).
  class Task {
   public:
    virtual void run(std::size_t i) = 0;

   protected:
    ~Task() = default;
  };

  // `threads`: how many threads work on a batch, the calling one included;
  // 0 takes one per hardware thread. With 1 no thread is started and every
  // item runs on the caller.
  explicit WorkerPool(unsigned threads = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }

  // Calls item(i) once for every i in [0, n) and returns when all are done.
  // The items may run in any order and at the same time; each must touch
  // only its own outputs and must not throw.
  void run(std::size_t n, const std::function<void(std::size_t)>& item);

  // Queues item i of `task`; callable from any thread, from items too. The
  // queued item of lowest rank is taken first, of equal ranks the first
  // queued; the workers start on it at once. An item must not throw.
  void post(Task& task, std::size_t i, std::uint64_t rank);
  // Runs queued items, on the calling thread too, and returns when none is
  // queued or running. One caller at a time.
  void drain();

 private:
  struct Ticket {
    std::uint64_t rank, order;
    Task* task;
    std::size_t i;
  };
  // Queues an item; with the lock held.
  void queue(Task& task, std::size_t i, std::uint64_t rank);
  // Waits for a queued item, or for the stop when `worker` (looking for an
  // item a while before it sleeps), or for an idle pool when not (the
  // drainer). False when there is none to take.
  bool take(std::unique_lock<std::mutex>& lock, bool worker, Ticket& t);
  // Runs items until take() says there are none.
  void serve(bool worker);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Ticket> queue_;  // a heap: the lowest (rank, order) on top
  std::atomic<std::size_t> queued_{0};  // its size, for the workers looking without the lock
  std::uint64_t posted_ = 0;
  unsigned running_ = 0;
  std::atomic<bool> stop_{false};  // written under the lock, looked at without it too
};

// One pool for a whole command, made when first asked for: a command that
// runs nothing starts no thread.
class PoolOnDemand {
 public:
  explicit PoolOnDemand(unsigned threads) : threads_(threads) {}
  WorkerPool& operator*() {
    if (!pool_) pool_ = std::make_unique<WorkerPool>(threads_);
    return *pool_;
  }

 private:
  unsigned threads_;
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace orv
