// Fixed-size arrays indexed from 1, as the physics and the report are written:
// COUNT(4, IP, IS) reads as the count rate of channel T at point IP of source IS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A condition the caller guarantees (a count within the tables, say): checked
// like the indices, in debug and sanitizer builds only, where a broken one
// aborts with the condition and its place.
#ifdef ORVANTIS_CHECK_INDEX
#define ORVANTIS_EXPECTS(cond)                                                 \
  do {                                                                         \
    if (!(cond)) {                                                             \
      std::fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                            \
    }                                                                          \
  } while (false)
#else
#define ORVANTIS_EXPECTS(cond) static_cast<void>(sizeof(!(cond)))
#endif

namespace orv {

// Fixed<T, N1, N2, ...>: a value array of N1 x N2 x ... elements, the first
// index varying fastest (so the elements of one column, COUNT(1..5, p, s), are
// contiguous). Indices run from 1 to Nk. Out-of-range indices abort with a
// message in debug and sanitizer builds (ORVANTIS_CHECK_INDEX) and are not
// checked otherwise. Value-initialised: every element starts at T{}.
template <class T, std::size_t... N>
class Fixed {
  static_assert(sizeof...(N) >= 1, "at least one dimension");

 public:
  static constexpr std::size_t rank = sizeof...(N);
  static constexpr std::size_t size = (N * ...);
  static constexpr std::array<std::size_t, rank> extents{N...};

  template <class... Ix>
  constexpr T& operator()(Ix... ix) {
    static_assert(sizeof...(Ix) == rank, "one index per dimension");
    return data_[offset(static_cast<std::ptrdiff_t>(ix)...)];
  }
  template <class... Ix>
  constexpr const T& operator()(Ix... ix) const {
    static_assert(sizeof...(Ix) == rank, "one index per dimension");
    return data_[offset(static_cast<std::ptrdiff_t>(ix)...)];
  }

  constexpr void fill(const T& v) { data_.fill(v); }
  // Element 1 (or (1,1,...)) and the contiguous storage behind it, for the
  // few loops that are plain sweeps over every element.
  constexpr T* data() { return data_.data(); }
  constexpr const T* data() const { return data_.data(); }

 private:
  template <class... Ix>
  static constexpr std::size_t offset(Ix... ix) {
    const std::ptrdiff_t idx[] = {ix...};
    std::size_t off = 0;
    std::size_t stride = 1;
    for (std::size_t k = 0; k < rank; ++k) {
#ifdef ORVANTIS_CHECK_INDEX
      if (idx[k] < 1 || static_cast<std::size_t>(idx[k]) > extents[k]) {
        std::fprintf(stderr, "index %td of dimension %zu outside 1..%zu\n", idx[k], k + 1,
                     extents[k]);
        std::abort();
      }
#endif
      off += static_cast<std::size_t>(idx[k] - 1) * stride;
      stride *= extents[k];
    }
    return off;
  }

  std::array<T, size> data_{};
};

}  // namespace orv
