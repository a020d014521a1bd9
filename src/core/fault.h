// What a routine that can fail returns below the top of the program: a
// Fault (none, or why) and, for a routine with a result, a Fallible<T> (the
// result, or the Fault). Both must be used. A physics routine's domain fault
// (a negative kB, figures of merit with no defined probability, point
// activities with no finite mean) is a short static English phrase; a
// reader's or a layer's may be a message formed at run time. The caller puts
// the reason after where it happened ("source 2, kB = .01200 cm/MeV: ...")
// when it refuses the data. The routine itself prints nothing and throws
// nothing; its header says what its outputs hold after a fault. Exceptions
// (ending.h) are only for what stops the run.
//
// Structural conditions (counts of points, sources, slots, bins within the
// tables) are not faults: the run checks them where the data come in, and
// the routines behind may assume them (ORVANTIS_EXPECTS, fixed.h, checks them
// in debug and sanitizer builds).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace orv {

class [[nodiscard]] Fault {
 public:
  Fault() = default;  // no fault
  Fault(std::nullptr_t) {}
  Fault(const char* reason) : reason_(reason) {}
  // A message formed at run time; an empty one is no fault.
  explicit Fault(std::string message) : message_(std::move(message)) {}

  // The reason, or nullptr when there is none: `if (const char* why = f)`.
  // It lives as long as the Fault.
  operator const char*() const { return reason(); }
  // No silent conversion to bool: a test reads `f == nullptr` or binds the
  // reason, so that a fault is never taken for success.
  operator bool() const = delete;
  bool operator!() const = delete;

  const char* reason() const { return reason_ ? reason_ : message_.empty() ? nullptr : message_.c_str(); }
  // The reason as text, empty when there is none.
  std::string message() const { return reason_ ? std::string(reason_) : message_; }

 private:
  const char* reason_ = nullptr;
  std::string message_;
};

// A result, or the Fault that prevented it. `*f` and `f->` are for a result
// that is there (checked in debug and sanitizer builds).
template <class T>
class [[nodiscard]] Fallible {
 public:
  template <class U = T>
    requires std::is_constructible_v<T, U&&>
  Fallible(U&& value) : value_(std::forward<U>(value)) {}
  // `fault` must be one: a Fallible without a result says why.
  Fallible(Fault fault) : fault_(std::move(fault)) {}

  bool ok() const { return value_.has_value(); }
  const char* reason() const { return fault_.reason(); }
  const Fault& fault() const { return fault_; }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Fault fault_;
};

}  // namespace orv
