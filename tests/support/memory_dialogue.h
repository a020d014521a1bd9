// A dialogue driven in-process: the keyboard answers come from a string, one
// per line; the screen and the report are kept in memory (the report with
// the bytes of CALC.RES).
#pragma once

#include <sstream>
#include <string>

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

  std::istringstream in;
  std::ostringstream out;
  Screen screen{out};
  Keyboard keyboard{in, screen};
  StringReport report;
  Io io{screen, keyboard, report};
};

}  // namespace orv::testing
