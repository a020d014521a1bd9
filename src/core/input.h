// Input side of the record layer: free-format numbers and text records, from
// the keyboard and from text files, with the place of every value kept for
// messages.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ending.h"
#include "core/format.h"
#include "core/output.h"
#include "core/plan.h"
#include "core/record.h"

namespace orv {

// Number syntax of free-format input. Integers: optional sign and digits.
// Reals: optional sign, digits with an optional decimal point (or a point and
// digits), optional exponent: E or D with optional sign, or a sign alone
// (2.25-2 = 2.25E-2). Null if `s` is not such a number or does not fit the
// type. A real is rounded once, from its decimal text to the target precision.
std::optional<std::int32_t> parse_int32(std::string_view s);
std::optional<float> parse_real32(std::string_view s);
std::optional<double> parse_real64(std::string_view s);

// Longest line accepted from any input; a longer one is an input error.
inline constexpr std::size_t MAX_LINE = 65536;

// Numbered lines of a text stream. A final CR of each line is dropped, so
// files written with CR LF read as the same records.
class LineReader {
 public:
  LineReader(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {}
  // The next line into `line`; false at the end of the stream.
  bool next(std::string& line);
  int line_number() const { return line_; }
  const std::string& name() const { return name_; }

 private:
  std::istream& in_;
  std::string name_;
  int line_ = 0;
};

// Free-format reads over a LineReader. A read starts at the beginning of a
// new line, takes the values it needs, separated by blanks, commas or line
// ends and running over as many lines as needed, and ignores the rest of its
// last line.
class FreeFormat {
 public:
  explicit FreeFormat(LineReader& lines) : lines_(lines) {}
  // Starts a new read: whatever is left of the current line is dropped.
  void start() { pos_ = std::string::npos; }
  // The next value of the current read; null when the input ends first.
  std::optional<std::string_view> next_value();
  // Line of the value returned last.
  int value_line() const { return value_line_; }
  // Reads the next whole line as a text record; false at the end of input.
  bool next_line(std::string& line);

 private:
  LineReader& lines_;
  std::string line_;
  std::size_t pos_ = std::string::npos;
  int value_line_ = 0;
};

// A text file opened as a plain path for reading.
class TextFile {
 public:
  // Opens an existing regular file; null if it cannot be opened (missing, a
  // directory, not readable, a name holding a NUL byte).
  static std::unique_ptr<TextFile> open(const std::string& path);

  // Text record: the next line, its first n characters, padded with blanks.
  std::string text(std::size_t n, std::string_view what);

  // One free-format read; its values are taken in order.
  class Read {
   public:
    std::int32_t int32(std::string_view what);
    float real32(std::string_view what);
    double real64(std::string_view what);

   private:
    friend class TextFile;
    explicit Read(TextFile& f) : f_(f) {}
    TextFile& f_;
  };
  Read read();

  const std::string& name() const { return name_; }
  // "NAME, line N" for the value read last, for messages about its value.
  std::string where() const;
  // Raises InputError "NAME, line N: <message>" for the value read last.
  [[noreturn]] void refuse(const std::string& message) const;

 private:
  TextFile(std::string name, std::unique_ptr<std::istream> in);
  std::string_view value(std::string_view what, std::string_view kind);
  [[noreturn]] void ended(std::string_view what, std::string_view kind) const;
  [[noreturn]] void malformed(std::string_view what, bool whole, std::string_view found) const;

  std::string name_;
  std::unique_ptr<std::istream> in_;
  LineReader lines_;
  FreeFormat free_;
};

// Where the dialogue's answers come from: the keyboard, or a stand-in of it
// in tests.
class Answers {
 public:
  virtual ~Answers() = default;

  // A one-character answer: the first character of the line, blank for an
  // empty line.
  virtual char answer(std::string_view what) = 0;

  // Shows `prompt` and reads one number free-format. An answer that is not a
  // number of the kind asked is refused on the screen ("a number is
  // expected") and the prompt is shown again; so is a real answer whose first
  // value is directly followed by a comma and a digit ("0,05", a decimal
  // comma). An empty line is passed over, and on a terminal the prompt is
  // shown again.
  virtual std::int32_t ask_int32(const Record& prompt, std::string_view what) = 0;
  virtual double ask_real64(const Record& prompt, std::string_view what) = 0;

  // Shows `prompt` and reads a one-character answer.
  virtual char ask_answer(const Record& prompt, std::string_view what) = 0;
  // Shows `prompt` and reads a file name: the whole line as typed.
  virtual std::string ask_file_name(const Record& prompt, std::string_view what) = 0;
};

// The keyboard, read line by line. The end of the keyboard input is an input
// error: a dialogue cannot go on without answers.
class Keyboard : public Answers {
 public:
  Keyboard(std::istream& in, Screen& screen) : lines_(in, "the keyboard"), free_(lines_), screen_(screen) {}

  char answer(std::string_view what) override;
  std::int32_t ask_int32(const Record& prompt, std::string_view what) override;
  double ask_real64(const Record& prompt, std::string_view what) override;
  char ask_answer(const Record& prompt, std::string_view what) override;
  std::string ask_file_name(const Record& prompt, std::string_view what) override;

 private:
  // One whole line.
  std::string line(std::string_view what);
  // The next line that holds a value.
  std::string number_line(const Record& prompt, std::string_view what);
  template <class T, class Parse>
  T ask_number(const Record& prompt, std::string_view what, Parse parse, bool whole);
  [[noreturn]] void ended(std::string_view what) const;

  LineReader lines_;
  FreeFormat free_;
  Screen& screen_;
};

// Yes/no answers: the one rule of every yes/no question of the dialogue. The
// answer is one character (Keyboard::answer, ask_answer): Y or y is yes, N
// or n is no. Any other answer, a blank line included, takes the question's
// default, which the caller states by the test it makes: a question that
// offers something to take or asks whether to stop tests is_yes (anything
// but Y is a no); a question that proposes to go on as shown (read a
// background file, accept the kB list, compute once more) tests is_no
// (anything but N is a yes).
bool is_yes(char answer);
bool is_no(char answer);

// The answer to a stop question: Y or y ends the run (throws UserStop with
// `status`); any other answer returns, and the dialogue goes on.
void stop_if_yes(char answer, int status = EXIT_NORMAL);

// What the dialogue routines talk through.
struct Io {
  Screen& screen;
  Decisions& decisions;  // the dialogue, or the plan of a measurement file
  Report& report;
  Notices* notices = nullptr;  // null: notices are dropped (dialogue tests)

  void notice(Warning w) const {
    if (notices) notices->add(std::move(w));
  }
  void say(const Warning& w) const {
    if (notices) notices->say(w);
  }
};

}  // namespace orv
