// A fixed pool of worker threads for work items that are independent of each
// other (the fits of the counting points of one kB value).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

class WorkerPool {
 public:
  // `threads`: how many threads work on a batch, the calling one included;
  // 0 takes one per hardware thread. With 1 no thread is started and every
  // batch runs on the caller, in order.
  explicit WorkerPool(unsigned threads = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }

  // Calls item(i) once for every i in [0, n) and returns when all are done.
  // The items may run in any order and at the same time; each must touch
  // only its own outputs and must not throw. Several threads may run batches
  // at once: the workers take the oldest batch's items first, each caller
  // works on its own batch's, and never more than size() items run at once.
  void run(std::size_t n, const std::function<void(std::size_t)>& item);

 private:
  struct Batch {
    const std::function<void(std::size_t)>* item;
    std::size_t count, next = 0, finished = 0;
    unsigned takers = 0;
  };
  void work();
  void take_items(Batch& b, std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a batch came, an item ended, or the pool stops
  std::vector<Batch*> open_;  // batches with items left to take, oldest first
  unsigned running_ = 0;      // items running now
  bool stop_ = false;
};

}  // namespace orv
