#include "efficiency/efficiency.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <tuple>
#include <type_traits>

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

// What a slot of the cache or of the record gives back.
template <class Slot>
ChannelEfficiencies efficiencies(const Slot& s) {
  return {s.CEAB, s.CEBC, s.CEAC, s.CET, s.defined};
}

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

}  // namespace

EvaluationCache::EvaluationCache(std::size_t capacity) : shards_(new Shard[SHARDS]) {
  limit_ = capacity / SHARDS + 1;
  std::size_t n = 4;
  while (n < 2 * limit_) n *= 2;
  // Every thread of a run first touches its caches in the run's first
  // milliseconds, and a fault for each 4 KiB page, taken by all of them at
  // once, held the first fits up to twice their time. A room of half a huge
  // page or more is whole huge pages (one fault each), where the system
  // gives them: as they are taken whole, the slots fill them.
  const bool huge = SHARDS * n * sizeof(Slot) >= HUGE_PAGE / 2;
  if (huge)
    while (SHARDS * n * sizeof(Slot) % HUGE_PAGE != 0) n *= 2;
  mask_ = n - 1;
  // Slots are plain data, all zero when empty, and fresh pages are zero
  // already: zeroing a run's megabytes here would hold up its first fits.
  static_assert(EMPTY == 0 && std::is_trivially_destructible_v<Slot>);
  const std::size_t bytes = SHARDS * n * sizeof(Slot);
  std::uintptr_t at = 0;
  if (huge) {
    mapped_ = bytes + HUGE_PAGE;  // room to align
    room_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room_ == MAP_FAILED) {
      room_ = nullptr;
      mapped_ = 0;
    } else {
      at = (reinterpret_cast<std::uintptr_t>(room_) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
#ifdef MADV_HUGEPAGE
      ::madvise(reinterpret_cast<void*>(at), mapped_ - HUGE_PAGE, MADV_HUGEPAGE);  // a hint: 4 KiB pages without it
#endif
    }
  }
  if (!room_) {
    room_ = std::calloc(bytes + alignof(Slot), 1);
    if (!room_) throw std::bad_alloc();
    at = (reinterpret_cast<std::uintptr_t>(room_) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);
  }
  slots_ = reinterpret_cast<Slot*>(at);
}

EvaluationCache::~EvaluationCache() {
  if (mapped_)
    ::munmap(room_, mapped_);
  else
    std::free(room_);
}

bool EvaluationCache::find(const double (&eta)[3], ChannelEfficiencies& out) const {
  const Key k = key_of(eta);
  const Slot* run = &slots_[(k.hash % SHARDS) * (mask_ + 1)];
  for (std::size_t i = (k.hash / SHARDS) & mask_;; i = (i + 1) & mask_) {
    const Slot& s = run[i];
    // A slot still being written may hold this point: then the caller works
    // it out, to the same doubles.
    if (s.state.load(std::memory_order_acquire) != WRITTEN) return false;
    if (same(s.key, k)) {
      out = efficiencies(s);
      return true;
    }
  }
}

void EvaluationCache::keep(const double (&eta)[3], const ChannelEfficiencies& e) {
  const Key k = key_of(eta);
  const std::size_t shard = k.hash % SHARDS;
  std::atomic<std::size_t>& count = shards_[shard].count;
  // A keep claims a slot only with a count below the limit, so a shard is
  // never more than half full and every probe meets an empty slot. A full
  // shard is seen without writing to its line.
  if (count.load(std::memory_order_relaxed) >= limit_) return;
  if (count.fetch_add(1, std::memory_order_relaxed) >= limit_) {
    count.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  Slot* run = &slots_[shard * (mask_ + 1)];
  for (std::size_t i = (k.hash / SHARDS) & mask_;; i = (i + 1) & mask_) {
    Slot& s = run[i];
    std::uint8_t state = s.state.load(std::memory_order_acquire);
    if (state == EMPTY && s.state.compare_exchange_strong(state, WRITING, std::memory_order_acquire)) {
      s.key[0] = k.w[0];
      s.key[1] = k.w[1];
      s.key[2] = k.w[2];
      s.CEAB = e.CEAB;
      s.CEBC = e.CEBC;
      s.CEAC = e.CEAC;
      s.CET = e.CET;
      s.defined = e.defined;
      s.state.store(WRITTEN, std::memory_order_release);
      return;
    }
    // Another fit got here first, with the same doubles. (One still
    // writing may be at this point too: a second copy further on is
    // harmless.)
    if (state == WRITTEN && same(s.key, k)) {
      count.fetch_sub(1, std::memory_order_relaxed);
      return;
    }
  }
}

std::size_t EvaluationCache::size() const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < SHARDS; ++i) n += shards_[i].count.load(std::memory_order_relaxed);
  return n;
}

void EvaluationCache::clear() {
  for (std::size_t i = 0; i < SHARDS * (mask_ + 1); ++i) slots_[i].state.store(EMPTY, std::memory_order_relaxed);
  for (std::size_t i = 0; i < SHARDS; ++i) shards_[i].count.store(0, std::memory_order_relaxed);
}

std::size_t EvaluationCache::bytes() const { return SHARDS * (sizeof(Shard) + (mask_ + 1) * sizeof(Slot)); }

}  // namespace orv
