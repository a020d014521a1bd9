#include "run/worker_pool.h"

#include <algorithm>

namespace orv {

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  open_.reserve(16);
  for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
}

// Takes items of b until none is left or size() items run; the lock is held
// on entry and on return.
void WorkerPool::take_items(Batch& b, std::unique_lock<std::mutex>& lock) {
  ++b.takers;
  while (b.next < b.count && running_ < size()) {
    const std::size_t i = b.next++;
    if (b.next == b.count) std::erase(open_, &b);
    ++running_;
    lock.unlock();
    (*b.item)(i);
    lock.lock();
    --running_;
    ++b.finished;
    // The place this item held is free, or its batch may be done. Notified
    // under the lock: a caller cannot leave run() and end b before this.
    changed_.notify_all();
  }
  --b.takers;
}

void WorkerPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || (!open_.empty() && running_ < size()); });
    if (stop_) return;
    take_items(*open_.front(), lock);
  }
}

void WorkerPool::run(std::size_t n, const std::function<void(std::size_t)>& item) {
  if (workers_.empty() || n <= 1) {
    for (std::size_t i = 0; i < n; ++i) item(i);
    return;
  }
  Batch b;
  b.item = &item;
  b.count = n;
  std::unique_lock<std::mutex> lock(mutex_);
  open_.push_back(&b);
  changed_.notify_all();
  // Until every item is finished and no worker still holds this batch, work
  // on it whenever a place is free.
  for (;;) {
    take_items(b, lock);
    if (b.finished == b.count && b.takers == 0) return;
    changed_.wait(lock);
  }
}

}  // namespace orv
