// The channel efficiencies already worked out at one set of quenched energies,
// by the figures of merit they were worked out at.
//
// The fits of the counting points of one kB value start from the same simplex
// and take the same steps until their comparisons part, so many of their
// model evaluations repeat one made before. A hit gives back the very doubles
// the model gave, so a fit does not depend on what the cache holds, on which
// fit put it there, or on how many threads share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orv {

// What the fit's objective reads of an evaluation (it never reads CED).
struct ChannelEfficiencies {
  double CEAB = 0, CEBC = 0, CEAC = 0, CET = 0;
  bool defined = false;  // channel_efficiencies' return value
};

class EvaluationCache {
 public:
  // Room for about `capacity` evaluations, reserved here once: the fits
  // allocate nothing. Once full it keeps no more and still finds what it holds.
  explicit EvaluationCache(std::size_t capacity);

  // Safe to call from several threads at once. Figures of merit match by
  // their bits.
  bool find(const double (&eta)[3], ChannelEfficiencies& out) const;
  void keep(const double (&eta)[3], const ChannelEfficiencies& e);

  std::size_t size() const;
  std::size_t bytes() const;

 private:
  struct Slot {  // 64 bytes
    std::uint64_t key[3];
    double CEAB, CEBC, CEAC, CET;
    bool defined, used;
  };
  // Every thread of a run looks here at every evaluation: a lock of its own
  // for each of many shards keeps them from queueing on one.
  struct alignas(64) Shard {
    std::mutex mutex;
    std::vector<Slot> slots;  // open addressing, linear probing; at most half full
    std::size_t count = 0;
  };
  static constexpr std::size_t SHARDS = 64;

  std::unique_ptr<Shard[]> shards_;
  std::size_t limit_ = 0;  // evaluations kept in a shard at most
};

}  // namespace orv
