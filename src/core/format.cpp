/*
 * Turns numbers and texts into fixed-width fields or free-length message text, with no state kept
 * between calls. Integers and fixed-point values end in one shared step that pads on the left or,
 * when too wide, replaces the whole field with asterisks, so a number is never cut.
 */
#include "core/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace orv {

namespace {

std::string fit(int w, std::string s) {
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

}  // namespace

std::string format_I(int w, std::int64_t v) { return fit(w, std::to_string(v)); }

// With w = 6, d = 4, v = -0.25: "0.2500" loses its zero, gains the sign and fills the field as
// "-.2500".
std::string format_F(int w, int d, double v) {
  if (!std::isfinite(v)) return std::string(static_cast<std::size_t>(w), '*');
  // The magnitude is formatted and the sign put back by hand, so that a small
  // negative value keeps its "-" and -0.0 gets none.
  const double mag = std::fabs(v);
  // This first call only measures; the second writes the digits, its NUL landing on the string's
  // own terminator.
  const int n = std::snprintf(nullptr, 0, "%.*f", d, mag);
  std::string digits(static_cast<std::size_t>(n), '\0');
  std::snprintf(digits.data(), digits.size() + 1, "%.*f", d, mag);
  if (d == 0) {
    digits += '.';
  } else if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') {
    digits.erase(0, 1);
  }
  // The sign goes in last because the zero test above looks at the first character.
  if (v < 0) digits.insert(digits.begin(), '-');
  return fit(w, std::move(digits));
}

std::string format_fixed(int d, double v) {
  std::string s = format_F(64, d, v);
  return s.substr(s.find_first_not_of(' '));
}

std::string format_A(int w, std::string_view s) {
  if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, static_cast<std::size_t>(w)));
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + std::string(s);
}

std::string without_trailing_blanks(std::string_view s) {
  const auto end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

std::string printable(std::string_view s) {
  std::string out;
  // Bytes above 126 become "?" whether char is signed or not.
  for (char c : s.substr(0, 24)) out += (c >= 32 && c < 127) ? c : '?';
  if (s.size() > 24) out += "...";
  return out;
}

namespace {

template <class Real>
std::string shortest(Real v) {
  // The shortest form of a double needs at most 24 characters.
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

}  // namespace

std::string shown(float v) { return shortest(v); }
std::string shown(double v) { return shortest(v); }

std::string shown(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

std::string format_decimals(int d, double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  return buf;
}

std::string format_field(int w, std::string_view text, bool left) {
  // A negative width counts as 0 here; converted directly it would become a huge unsigned value.
  const std::size_t n = w > 0 ? std::size_t(w) : 0;
  if (text.size() >= n) return std::string(text);
  const std::string pad(n - text.size(), ' ');
  return left ? std::string(text) + pad : pad + std::string(text);
}

}  // namespace orv
