// A physics routine's domain fault: how a routine says that its inputs lie
// outside its model (a negative kB, figures of merit with no defined
// probability, point activities with no finite mean). Every physics routine
// that can meet one returns a Fault: none when every result is formed,
// otherwise a short static English phrase saying why, which the caller puts
// after where it happened ("source 2, kB = .01200 cm/MeV: ...") when it
// refuses the data. The routine itself prints nothing and throws nothing;
// its header says what its outputs hold after a fault.
//
// Structural conditions (counts of points, sources, slots, bins within the
// tables) are not faults: the run checks them where the data come in, and
// the routines behind may assume them (ORVANTIS_EXPECTS, fixed.h, checks them
// in debug and sanitizer builds).
#pragma once

#include <cstddef>

namespace orv {

class [[nodiscard]] Fault {
 public:
  constexpr Fault() = default;  // no fault
  constexpr Fault(std::nullptr_t) {}
  constexpr Fault(const char* reason) : reason_(reason) {}

  // The reason, or nullptr when there is none: `if (const char* why = f)`.
  constexpr operator const char*() const { return reason_; }
  // No silent conversion to bool: a test reads `f == nullptr` or binds the
  // reason, so that a fault is never taken for success.
  operator bool() const = delete;
  bool operator!() const = delete;

  constexpr const char* reason() const { return reason_; }

 private:
  const char* reason_ = nullptr;
};

}  // namespace orv
