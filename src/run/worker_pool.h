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
  // only its own outputs and must not throw.
  void run(std::size_t n, const std::function<void(std::size_t)>& item);

 private:
  void work();
  void take_items();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(std::size_t)>* item_ = nullptr;
  std::size_t count_ = 0, next_ = 0, finished_ = 0;
  unsigned long batch_ = 0;
  unsigned busy_ = 0;
  bool stop_ = false;
};

}  // namespace orv
