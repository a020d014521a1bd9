#include "efficiency/efficiency.h"

#include <algorithm>
#include <bit>
#include <tuple>

namespace orv {

namespace {

struct Key {
  std::uint64_t w[3];
  std::uint64_t hash;
};

Key key_of(const double (&eta)[3]) {
  Key k;
  for (int j = 0; j < 3; ++j) k.w[j] = std::bit_cast<std::uint64_t>(eta[j]);
  // The figures of merit of a simplex differ mostly in their low mantissa
  // bits: mix every bit into the hash.
  std::uint64_t h = k.w[0] * 0x9e3779b97f4a7c15ULL;
  h = (h ^ (h >> 29) ^ k.w[1]) * 0xbf58476d1ce4e5b9ULL;
  h = (h ^ (h >> 31) ^ k.w[2]) * 0x94d049bb133111ebULL;
  k.hash = h ^ (h >> 32);
  return k;
}

bool same(const std::uint64_t (&a)[3], const Key& k) {
  return a[0] == k.w[0] && a[1] == k.w[1] && a[2] == k.w[2];
}

KeptEvaluation kept(const Key& k, const ChannelEfficiencies& e) {
  return {{k.w[0], k.w[1], k.w[2]}, e.CEAB, e.CEBC, e.CEAC, e.CET, e.defined, true};
}

ChannelEfficiencies efficiencies(const KeptEvaluation& s) { return {s.CEAB, s.CEBC, s.CEAC, s.CET, s.defined}; }

}  // namespace

EvaluationCache::EvaluationCache(std::size_t capacity) : shards_(new Shard[SHARDS]) {
  limit_ = capacity / SHARDS + 1;
  std::size_t n = 4;
  while (n < 2 * limit_) n *= 2;
  for (std::size_t i = 0; i < SHARDS; ++i) shards_[i].slots.assign(n, Slot{});
}

bool EvaluationCache::find(const double (&eta)[3], ChannelEfficiencies& out) const {
  const Key k = key_of(eta);
  Shard& sh = shards_[k.hash % SHARDS];
  const std::size_t mask = sh.slots.size() - 1;
  std::lock_guard<std::mutex> lock(sh.mutex);
  for (std::size_t i = (k.hash / SHARDS) & mask;; i = (i + 1) & mask) {
    const Slot& s = sh.slots[i];
    if (!s.used) return false;
    if (same(s.key, k)) {
      out = efficiencies(s);
      return true;
    }
  }
}

void EvaluationCache::keep(const double (&eta)[3], const ChannelEfficiencies& e) {
  const Key k = key_of(eta);
  Shard& sh = shards_[k.hash % SHARDS];
  const std::size_t mask = sh.slots.size() - 1;
  std::lock_guard<std::mutex> lock(sh.mutex);
  if (sh.count >= limit_) return;
  for (std::size_t i = (k.hash / SHARDS) & mask;; i = (i + 1) & mask) {
    Slot& s = sh.slots[i];
    if (s.used) {
      // Another fit got here first, with the same doubles.
      if (same(s.key, k)) return;
      continue;
    }
    s = kept(k, e);
    ++sh.count;
    return;
  }
}

std::size_t EvaluationCache::size() const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < SHARDS; ++i) {
    std::lock_guard<std::mutex> lock(shards_[i].mutex);
    n += shards_[i].count;
  }
  return n;
}

std::size_t EvaluationCache::bytes() const {
  return SHARDS * (sizeof(Shard) + shards_[0].slots.capacity() * sizeof(Slot));
}

void RecordedEvaluations::record(const double (&eta)[3], const ChannelEfficiencies& e) {
  if (!recording_) return;
  const Key k = key_of(eta);
  std::lock_guard<std::mutex> lock(mutex_);
  recorded_.push_back(kept(k, e));
}

void RecordedEvaluations::publish(bool keep_recording) {
  std::lock_guard<std::mutex> lock(mutex_);
  recording_ = keep_recording;
  if (recorded_.empty()) return;
  // Trials whose counts lie close work out the same points: one of each.
  const auto key = [](const Slot& a) { return std::tie(a.key[0], a.key[1], a.key[2]); };
  std::sort(recorded_.begin(), recorded_.end(), [&](const Slot& a, const Slot& b) { return key(a) < key(b); });
  recorded_.erase(std::unique(recorded_.begin(), recorded_.end(),
                              [&](const Slot& a, const Slot& b) { return key(a) == key(b); }),
                  recorded_.end());
  // At most 0.7 full, and no more room than that: it holds tens of
  // thousands of points a kB value, so its size is not a power of two.
  std::vector<Slot> old;
  if (10 * (count_ + recorded_.size()) > 7 * slots_.size()) {
    old.swap(slots_);
    slots_.assign((count_ + recorded_.size()) * 10 / 7 + 1, Slot{});
    count_ = 0;
  }
  const auto put = [&](const Slot& r) {
    const double eta[3] = {std::bit_cast<double>(r.key[0]), std::bit_cast<double>(r.key[1]),
                           std::bit_cast<double>(r.key[2])};
    const Key k = key_of(eta);
    const std::size_t n = slots_.size();
    for (std::size_t i = k.hash % n;; i = i + 1 == n ? 0 : i + 1) {
      Slot& s = slots_[i];
      if (!s.used) {
        s = r;
        ++count_;
        return;
      }
      if (same(s.key, k)) return;  // worked out twice, to the same doubles
    }
  };
  for (const Slot& r : old)
    if (r.used) put(r);
  for (const Slot& r : recorded_) put(r);
  std::vector<Slot>().swap(recorded_);  // its room too
}

bool RecordedEvaluations::find(const double (&eta)[3], ChannelEfficiencies& out) const {
  if (count_ == 0) return false;
  const Key k = key_of(eta);
  const std::size_t n = slots_.size();
  for (std::size_t i = k.hash % n;; i = i + 1 == n ? 0 : i + 1) {
    const Slot& s = slots_[i];
    if (!s.used) return false;
    if (same(s.key, k)) {
      out = efficiencies(s);
      return true;
    }
  }
}

std::size_t RecordedEvaluations::bytes() const {
  return sizeof *this + (slots_.capacity() + recorded_.capacity()) * sizeof(Slot);
}

ListedEvaluations::ListedEvaluations(std::int32_t n) {
  for (std::int32_t K = 1; K <= n; ++K) sets_.push_back(std::make_unique<RecordedEvaluations>());
}

void ListedEvaluations::publish(bool keep_recording) {
  for (const auto& r : sets_) r->publish(keep_recording);
}

std::size_t ListedEvaluations::size() const {
  std::size_t n = 0;
  for (const auto& r : sets_) n += r->size();
  return n;
}

std::size_t ListedEvaluations::bytes() const {
  std::size_t n = 0;
  for (const auto& r : sets_) n += r->bytes();
  return n;
}

}  // namespace orv
