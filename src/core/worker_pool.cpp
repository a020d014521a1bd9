#include "core/worker_pool.h"

#include <algorithm>
#include <chrono>

namespace orv {

namespace {

// The order of the heap: the lowest rank, then the first posted, on top.
template <class T>
bool after(const T& a, const T& b) {
  return a.rank != b.rank ? a.rank > b.rank : a.order > b.order;
}

// How long a worker with nothing to take keeps looking before it sleeps. A
// sleeping thread runs again only once its processor wakes, which on a
// virtual machine took milliseconds: a run's first fits had 6 to 10 of 15
// threads busy for their first 4 to 8 ms. The items of a flow come well
// within this of each other, and its first within this of the pool's start.
constexpr auto SPIN = std::chrono::milliseconds(2);

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A batch as items of a flow.
struct Batch final : WorkerPool::Task {
  explicit Batch(const std::function<void(std::size_t)>& f) : item(f) {}
  void run(std::size_t i) override { item(i); }
  const std::function<void(std::size_t)>& item;
};

}  // namespace

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // An activity run has at most a few hundred items queued.
  queue_.reserve(1024);
  for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this] { serve(true); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WorkerPool::queue(Task& task, std::size_t i, std::uint64_t rank) {
  queue_.push_back({rank, posted_++, &task, i});
  std::push_heap(queue_.begin(), queue_.end(), after<Ticket>);
  queued_.store(queue_.size(), std::memory_order_relaxed);
}

void WorkerPool::post(Task& task, std::size_t i, std::uint64_t rank) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue(task, i, rank);
  }
  changed_.notify_one();
}

bool WorkerPool::take(std::unique_lock<std::mutex>& lock, bool worker, Ticket& t) {
  if (worker && queue_.empty() && !stop_) {
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + SPIN;
    while (queued_.load(std::memory_order_relaxed) == 0 && !stop_.load(std::memory_order_relaxed) &&
           std::chrono::steady_clock::now() < until)
      relax();
    lock.lock();
  }
  changed_.wait(lock, [&] { return !queue_.empty() || (worker ? stop_.load() : running_ == 0); });
  if (queue_.empty()) return false;
  std::pop_heap(queue_.begin(), queue_.end(), after<Ticket>);
  t = queue_.back();
  queue_.pop_back();
  queued_.store(queue_.size(), std::memory_order_relaxed);
  ++running_;
  return true;
}

void WorkerPool::serve(bool worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  Ticket t;
  while (take(lock, worker, t)) {
    lock.unlock();
    t.task->run(t.i);
    lock.lock();
    // The drainer waits for the last item to end.
    if (--running_ == 0 && queue_.empty()) changed_.notify_all();
  }
}

void WorkerPool::drain() { serve(false); }

void WorkerPool::run(std::size_t n, const std::function<void(std::size_t)>& item) {
  if (workers_.empty() || n <= 1) {
    for (std::size_t i = 0; i < n; ++i) item(i);
    return;
  }
  Batch batch(item);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < n; ++i) queue(batch, i, 0);
  }
  changed_.notify_all();
  drain();
}

}  // namespace orv
