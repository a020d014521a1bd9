// Fuzz target: the free-format number reader. Every token of the input goes
// through the three number parsers, whose answers must agree; then the whole
// input is read as keyboard answers and as a free-format file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "core/ending.h"
#include "core/input.h"

using namespace orv;

namespace {

bool separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }

// The three parsers on one token: an integer is also a real of the same
// value, and a single is the double rounded once more at most.
void parsers_agree(std::string_view token) {
  const auto i = parse_int32(token);
  const auto f = parse_real32(token);
  const auto d = parse_real64(token);
  if (f && !std::isfinite(*f)) testing::broken("a single read is finite");
  if (d && !std::isfinite(*d)) testing::broken("a double read is finite");
  if (i && !(d && *d == double(*i))) testing::broken("an integer reads as the same real");
  if (f && !d) testing::broken("a single is also a double");
  if (f && d) {
    const float g = float(*d);  // the double rounded again: at most one step away
    if (g != *f && std::nextafter(g, *f) != *f) testing::broken("single and double agree");
  }
  // A double well inside the range of single precision is a single too.
  if (d && !f && (*d == 0 || (std::fabs(*d) >= 1e-37 && std::fabs(*d) <= 1e38)))
    testing::broken("a number in single range reads as a single");
}

void keyboard_answers(std::string_view input) {
  testing::Dialogue dialogue{std::string(input)};
  Keyboard& keyboard = dialogue.keyboard;
  const Record prompt = Record().lit(" N=");
  try {
    // Each kind of question in turn until the answers run out.
    for (int k = 0;; ++k) {
      switch (k % 3) {
        case 0: keyboard.ask_int32(prompt, "an integer"); break;
        case 1: if (!std::isfinite(keyboard.ask_real64(prompt, "a double"))) testing::broken("finite"); break;
        case 2: keyboard.answer("a letter"); break;
      }
    }
  } catch (const InputError&) {
  }
}

void file_values(std::string_view input) {
  std::istringstream in{std::string(input)};
  LineReader lines(in, "data");
  FreeFormat free(lines);
  try {
    for (int k = 0;; ++k) {
      // A new read every third value: the rest of the line is dropped.
      if (k % 3 == 0) free.start();
      const auto v = free.next_value();
      if (!v) break;
      if (v->empty()) testing::broken("a value is never empty");
      for (char c : *v)
        if (c == ' ' || c == ',' || c == '\t' || c == '\n') testing::broken("a value holds no separator");
      if (free.value_line() < 1 || free.value_line() > lines.line_number()) testing::broken("value line");
    }
  } catch (const InputError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t i = 0;
  while (i < input.size()) {
    while (i < input.size() && separator(input[i])) ++i;
    const std::size_t begin = i;
    while (i < input.size() && !separator(input[i])) ++i;
    if (i > begin) parsers_agree(input.substr(begin, i - begin));
  }
  keyboard_answers(input);
  file_values(input);
  return 0;
}
