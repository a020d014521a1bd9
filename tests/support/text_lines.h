// Small text helpers of the tests: records of a text, how often a piece
// occurs, fixed-length fields, the words of a record and their columns.
#pragma once

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace orv::testing {

// The lines of `text`, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines, each ended by a line feed.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// How often `what` occurs in `s`.
inline std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Text padded with blanks (or cut) to n characters, as a fixed-length text field.
inline std::string padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// Words of a record separated by blanks, each with the column (from 1) of its
// last character.
inline std::vector<std::pair<std::string, int>> words_with_end_columns(const std::string& rec) {
  std::vector<std::pair<std::string, int>> out;
  std::size_t i = 0;
  while (i < rec.size()) {
    if (rec[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t j = rec.find(' ', i);
    const std::size_t end = j == std::string::npos ? rec.size() : j;
    out.emplace_back(rec.substr(i, end - i), static_cast<int>(end));
    i = end;
  }
  return out;
}

// Standard error without the lines that say why a result should not be
// signed (" *** Warning: ..."), which a measurement run adds to the notices
// the dialogue gives.
inline std::string without_reasons(const std::string& err) {
  std::string out;
  std::size_t at = 0;
  while (at < err.size()) {
    const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    if (err.compare(at, 14, " *** Warning: ") != 0) out += err.substr(at, end - at);
    at = end;
  }
  return out;
}

}  // namespace orv::testing
