// What the report routines wrote, as records: the report file's records
// (CR LF stripped) and the screen's lines with a blank put back in front of
// each, so that columns count the carriage-control character as column 1 on
// both copies.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/output.h"

namespace orv::test {

struct Capture {
  StringReport report;
  std::ostringstream screen_out;
  Screen screen{screen_out};

  std::vector<std::string> report_records() const {
    std::vector<std::string> out;
    const std::string& b = report.bytes();
    std::size_t start = 0;
    for (std::size_t end; (end = b.find("\r\n", start)) != std::string::npos; start = end + 2)
      out.push_back(b.substr(start, end - start));
    return out;
  }

  // Every record the screen was given carries a blank control character, so
  // each shown line is one record; an empty line is an empty record.
  std::vector<std::string> screen_records() {
    screen.finish();
    std::vector<std::string> out;
    std::istringstream in(screen_out.str());
    std::string line;
    while (std::getline(in, line)) out.push_back(line.empty() ? line : " " + line);
    return out;
  }
};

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

}  // namespace orv::test
