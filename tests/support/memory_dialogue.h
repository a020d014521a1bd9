// A dialogue driven in-process: the keyboard answers come from a string, one
// per line; the screen and the report are kept in memory (the report with
// the bytes of CALC.RES). Routines that only lay out records use the same
// harness with no answers.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "core/dialogue.h"
#include "core/input.h"
#include "core/output.h"

namespace orv::testing {

struct Dialogue {
  explicit Dialogue(const std::string& answers = "") : in(answers) {}
  // What the screen showed, the last line ended.
  std::string screen_text() {
    screen.finish();
    return out.str();
  }

  // The report's records, CR LF stripped.
  std::vector<std::string> report_records() const {
    std::vector<std::string> records;
    const std::string& b = report.bytes();
    std::size_t start = 0;
    for (std::size_t end; (end = b.find("\r\n", start)) != std::string::npos; start = end + 2)
      records.push_back(b.substr(start, end - start));
    return records;
  }

  // The screen's lines with a blank put back in front of each, so that
  // columns count the carriage-control character as column 1 on both copies.
  // Every record given to the screen must carry a blank control character,
  // so that each shown line is one record; an empty line is an empty record.
  std::vector<std::string> screen_records() {
    std::vector<std::string> records;
    std::istringstream lines(screen_text());
    for (std::string line; std::getline(lines, line);) records.push_back(line.empty() ? line : " " + line);
    return records;
  }

  std::istringstream in;
  std::ostringstream out;
  Screen screen{out};
  Keyboard keyboard{in, screen};
  DialogueDecisions decisions{keyboard, screen};
  StringReport report;
  Io io{screen, decisions, report};
};

}  // namespace orv::testing
