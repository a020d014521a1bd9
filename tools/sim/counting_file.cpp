/*
 * Builds the text of a counting file in memory and gives the value a number has once it is written
 * there. The text runs from the header lines to the count lines, after a first pass over the
 * counts that fixes the column width. Opening and writing the file is left to the caller.
 */
#include "sim/counting_file.h"

#include <algorithm>

#include "core/format.h"
#include "core/input.h"

namespace orv::sim {

// Writes and reads back, so the rounding is that of the file. Text that does not parse gives 0,
// which written_positive in simulate.cpp refuses.
float as_written(float v, int decimals) { return parse_real32(format_fixed(decimals, v)).value_or(0.0f); }

namespace {

template <class T, class Format>
std::string joined(const std::vector<T>& values, Format format) {
  std::string line;
  for (const T& v : values) {
    if (!line.empty()) line += ' ';
    line += format(v);
  }
  return line + '\n';
}

std::string padded(const std::string& s, std::size_t n) {
  return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' ');
}

std::string trimmed_right(std::string s) {
  // For a string of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string goes.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

std::string counting_file_text(const CountingFile& f) {
  // A largest count of 1234567 has 7 digits and gives columns of 9; up to 6 digits the width stays
  // 8.
  std::int64_t largest = 0;
  for (const Block& b : f.blocks)
    for (const Counts& c : b.counts) largest = std::max(largest, *std::max_element(c.begin(), c.end()));
  // Two blanks at least between columns, and the columns of a file aligned.
  const int width = std::max<int>(8, int(std::to_string(largest).size()) + 2);

  std::string text = f.id + '\n';
  text += trimmed_right(padded(f.nuclide, 9) + f.date) + '\n';
  text += f.description + '\n';
  text += std::to_string(f.masses.size()) + ' ' + std::to_string(f.point_values.size()) + '\n';
  text += joined(f.masses, [](float m) { return format_fixed(MASS_DECIMALS, m); });
  text += joined(f.point_values, [](double v) { return format_fixed(POINT_DECIMALS, v); });
  for (const Block& b : f.blocks) {
    text += format_fixed(TIME_DECIMALS, b.T) + ' ' + std::to_string(b.NR) + '\n';
    for (const Counts& c : b.counts) {
      for (const std::int64_t n : c) text += format_I(width, n);
      text += '\n';
    }
  }
  return text;
}

}  // namespace orv::sim
