/*
 * Spreads the numbered items of a batch over a fixed set of threads plus the caller. run publishes
 * a batch under the mutex and wakes the workers, then claims items beside them through a shared
 * counter. It returns once the items are finished and the workers that joined have left, so one
 * batch must end before another begins.
 */
#include "run/worker_pool.h"

namespace orv {

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // The caller works too, so 4 threads start 3 workers.
  for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

// Takes items of the current batch until none is left.
void WorkerPool::take_items() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (next_ < count_) {
    const std::size_t i = next_++;
    lock.unlock();
    (*item_)(i);
    lock.lock();
    ++finished_;
  }
  if (finished_ == count_) done_.notify_all();
}

void WorkerPool::work() {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stop_ || batch_ != seen; });
      if (stop_) return;
      seen = batch_;
      // Joining under the lock that reads batch_ keeps run from resetting the counters under a
      // worker.
      ++busy_;
    }
    take_items();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
    }
    done_.notify_all();
  }
}

void WorkerPool::run(std::size_t n, const std::function<void(std::size_t)>& item) {
  if (workers_.empty() || n <= 1) {
    for (std::size_t i = 0; i < n; ++i) item(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    item_ = &item;
    count_ = n;
    next_ = 0;
    finished_ = 0;
    ++batch_;
  }
  start_.notify_all();
  take_items();
  // Every item is finished and no worker still holds this batch's function.
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return finished_ == count_ && busy_ == 0; });
  item_ = nullptr;
}

}  // namespace orv
