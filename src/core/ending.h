// The ways the program ends from deep inside a dialogue. They are thrown;
// only the program's entry point catches them, prints the closing text,
// closes the report and chooses the exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace orv {

// Exit statuses of the program.
inline constexpr int EXIT_NORMAL = 0;
inline constexpr int EXIT_FAILURE_INPUT = 1;  // bad input, unusable data, report not writable
inline constexpr int EXIT_USAGE = 2;          // bad command-line argument
inline constexpr int EXIT_MISSING_TABLE = 3;  // DONNE.TAB not found
inline constexpr int EXIT_NOT_VALID = 4;      // with --strict: a result that should not be signed

// The user chose to stop: the screen shows "Stop - Program terminated.".
// A stop after a counting file was not found ends with EXIT_FAILURE_INPUT,
// so that a script can tell that nothing was computed.
struct UserStop {
  int status = EXIT_NORMAL;
};

// The program ends with its own message in place of the stop message.
struct StopWithMessage {
  std::string message;  // a screen record, first character = carriage control
  int status;
};

// Input that cannot be read: a malformed number, a file or keyboard input
// that ends before a read is satisfied, a value the program cannot take.
// what() is the whole message, naming the file and line where there is one.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // A message that starts with the place in a file, "FILE:LINE:COLUMN: ...",
  // which editors jump to; it is shown without anything before it.
  static InputError at(const std::string& text) {
    InputError e(text);
    e.in_file_ = true;
    return e;
  }
  bool in_file() const { return in_file_; }

 private:
  bool in_file_ = false;
};

// "FILE:LINE:COLUMN" of a place in a file; the line and column are left out
// where they are 0 (not known).
inline std::string file_place(const std::string& file, long line, long column = 0) {
  std::string s = file;
  if (line > 0) s += ":" + std::to_string(line);
  if (line > 0 && column > 0) s += ":" + std::to_string(column);
  return s;
}

// Data that the run cannot evaluate, or a report that cannot be written.
class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orv
