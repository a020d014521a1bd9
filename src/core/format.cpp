#include "core/format.h"

#include <algorithm>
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

std::string format_F(int w, int d, double v) {
  if (!std::isfinite(v)) return std::string(static_cast<std::size_t>(w), '*');
  // The magnitude is formatted and the sign put back by hand, so that a small
  // negative value keeps its "-" and -0.0 gets none.
  const double mag = std::fabs(v);
  const int n = std::snprintf(nullptr, 0, "%.*f", d, mag);
  std::string digits(static_cast<std::size_t>(n), '\0');
  std::snprintf(digits.data(), digits.size() + 1, "%.*f", d, mag);
  if (d == 0) {
    digits += '.';
  } else if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') {
    digits.erase(0, 1);
  }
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
  for (char c : s.substr(0, 24)) out += (c >= 32 && c < 127) ? c : '?';
  if (s.size() > 24) out += "...";
  return out;
}

std::string escaped_controls(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 32 && c != '\n') || u == 127) {
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

char folded(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Edits from a to b, counting a swap of two neighbours as one.
std::size_t edits(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t same = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + same});
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

namespace {

template <class Real>
std::string shortest(Real v) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

}  // namespace

std::string nearest_name(std::string_view typed, const std::vector<std::string>& names, int most) {
  // Long typed texts are no slip of a name; their distance is not worth forming.
  if (typed.empty() || typed.size() > 64) return {};
  std::string best;
  std::size_t best_edits = std::size_t(most) + 1;
  bool tie = false;
  for (const std::string& n : names) {
    if (n.size() > typed.size() + std::size_t(most) || typed.size() > n.size() + std::size_t(most)) continue;
    const std::size_t e = edits(typed, n);
    if (e == 0) return {};
    if (e < best_edits) {
      best = n;
      best_edits = e;
      tie = false;
    } else if (e == best_edits && n != best) {
      tie = true;
    }
  }
  return tie ? std::string() : best;
}

std::string did_you_mean(std::string_view typed, const std::vector<std::string>& names) {
  const std::string n = nearest_name(typed, names);
  return n.empty() ? std::string() : "; did you mean \"" + n + "\"?";
}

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
  const std::size_t n = w > 0 ? std::size_t(w) : 0;
  if (text.size() >= n) return std::string(text);
  const std::string pad(n - text.size(), ' ');
  return left ? std::string(text) + pad : pad + std::string(text);
}

}  // namespace orv
