#include "core/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <utility>

#include "core/ending.h"
#include "core/format.h"

namespace orv {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the real-number syntax and returns the text with a D exponent turned
// into E and a leading "+" dropped, ready for from_chars; empty if invalid.
std::string real_text(std::string_view s) {
  std::size_t i = 0;
  std::string out;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out += '-';
    ++i;
  }
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) out += s[i++], ++digits;
  if (i < s.size() && s[i] == '.') {
    out += s[i++];
    while (i < s.size() && is_digit(s[i])) out += s[i++], ++digits;
  }
  if (digits == 0) return {};
  const bool letter = i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D');
  // A signed exponent may stand without its letter (2.25-2, 1.5+3): older
  // tools write wide exponents so, and free-format input has always read them.
  const bool sign_only = !letter && i < s.size() && (s[i] == '+' || s[i] == '-');
  if (letter || sign_only) {
    out += 'e';
    if (letter) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) out += s[i++], ++exp_digits;
    if (exp_digits == 0) return {};
  }
  if (i != s.size()) return {};
  return out;
}

template <class T>
std::optional<T> parse_real(std::string_view s) {
  const std::string text = real_text(s);
  if (text.empty()) return std::nullopt;
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// The first value of `line` at or after `pos`: [begin, end), begin at the
// line's end when there is none.
std::pair<std::size_t, std::size_t> value_at(std::string_view line, std::size_t pos) {
  while (pos < line.size() && is_separator(line[pos])) ++pos;
  std::size_t end = pos;
  while (end < line.size() && !is_separator(line[end])) ++end;
  return {pos, end};
}

std::string kind_text(bool whole) { return whole ? "a whole number" : "a number"; }

// Written as a number of the kind, whatever its size: a value refused all
// the same lies outside what the type holds.
bool well_formed(std::string_view s, bool whole) {
  if (!whole) return !real_text(s).empty();
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

}  // namespace

std::optional<std::int32_t> parse_int32(std::string_view s) {
  // One sign at most: "+-8" is no integer.
  const bool plus = !s.empty() && s.front() == '+';
  if (plus) s.remove_prefix(1);
  if (s.empty() || !(is_digit(s.front()) || (!plus && s.front() == '-' && s.size() > 1))) return std::nullopt;
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<float> parse_real32(std::string_view s) { return parse_real<float>(s); }
std::optional<double> parse_real64(std::string_view s) { return parse_real<double>(s); }

bool LineReader::next(std::string& line) {
  line.clear();
  if (!in_.good()) return false;
  // Read by hand so that an overlong line is refused before it is stored.
  std::streambuf* sb = in_.rdbuf();
  bool any = false;
  for (;;) {
    const int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in_.setstate(std::ios::eofbit);
      if (!any) return false;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (line.size() >= MAX_LINE)
      throw InputError(name_ + ", line " + std::to_string(line_ + 1) + ": the line is longer than " +
                       std::to_string(MAX_LINE) + " characters");
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  ++line_;
  return true;
}

std::optional<std::string_view> FreeFormat::next_value() {
  for (;;) {
    if (pos_ != std::string::npos) {
      const auto [begin, end] = value_at(line_, pos_);
      pos_ = end;
      if (begin < line_.size()) {
        value_line_ = lines_.line_number();
        return std::string_view(line_).substr(begin, end - begin);
      }
    }
    if (!lines_.next(line_)) return std::nullopt;
    pos_ = 0;
  }
}

bool FreeFormat::next_line(std::string& line) {
  pos_ = std::string::npos;
  if (!lines_.next(line)) return false;
  value_line_ = lines_.line_number();
  return true;
}

// ---------------------------------------------------------------- TextFile

TextFile::TextFile(std::string name, std::unique_ptr<std::istream> in)
    : name_(std::move(name)), in_(std::move(in)), lines_(*in_, name_), free_(lines_) {}

std::unique_ptr<TextFile> TextFile::open(const std::string& path) {
  // A plain path, opened for reading only; a directory is refused like a
  // missing file, and so is a name with a NUL byte, which the system would
  // cut short and so open another file than the one named.
  struct stat st {};
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*in) return nullptr;
  return std::unique_ptr<TextFile>(new TextFile(path, std::move(in)));
}

std::string TextFile::text(std::size_t n, std::string_view what) {
  std::string line;
  if (!free_.next_line(line)) ended(what, "a line of text");
  line.resize(n, ' ');
  return line;
}

TextFile::Read TextFile::read() {
  free_.start();
  return Read(*this);
}

std::string_view TextFile::value(std::string_view what, std::string_view kind) {
  const auto v = free_.next_value();
  if (!v) ended(what, kind);
  return *v;
}

void TextFile::ended(std::string_view what, std::string_view kind) const {
  const int n = lines_.line_number();
  throw InputError(name_ + (n == 0 ? std::string(" is empty") : " ends after line " + std::to_string(n)) +
                   ": expected " + std::string(what) + " (" + std::string(kind) + ")");
}

void TextFile::malformed(std::string_view what, bool whole, std::string_view found) const {
  throw InputError(where() + ": expected " + std::string(what) + " (" + kind_text(whole) +
                   "), found \"" + printable(found) + "\"" +
                   (well_formed(found, whole) ? ", which is out of range" : ""));
}

std::string TextFile::where() const { return name_ + ", line " + std::to_string(free_.value_line()); }

void TextFile::refuse(const std::string& message) const { throw InputError(where() + ": " + message); }

std::int32_t TextFile::Read::int32(std::string_view what) {
  const std::string_view s = f_.value(what, kind_text(true));
  const auto v = parse_int32(s);
  if (!v) f_.malformed(what, true, s);
  return *v;
}

float TextFile::Read::real32(std::string_view what) {
  const std::string_view s = f_.value(what, kind_text(false));
  const auto v = parse_real32(s);
  if (!v) f_.malformed(what, false, s);
  return *v;
}

double TextFile::Read::real64(std::string_view what) {
  const std::string_view s = f_.value(what, kind_text(false));
  const auto v = parse_real64(s);
  if (!v) f_.malformed(what, false, s);
  return *v;
}

// ---------------------------------------------------------------- Keyboard

bool is_yes(char answer) { return answer == 'Y' || answer == 'y'; }
bool is_no(char answer) { return answer == 'N' || answer == 'n'; }

void stop_if_yes(char answer, int status) {
  if (is_yes(answer)) throw UserStop{status};
}

void Keyboard::ended(std::string_view what) const {
  throw InputError("the keyboard input ended while waiting for " + std::string(what));
}

std::string Keyboard::line(std::string_view what) {
  screen_.before_read();
  std::string s;
  if (!free_.next_line(s)) ended(what);
  screen_.after_read();
  return s;
}

char Keyboard::answer(std::string_view what) {
  const std::string s = line(what);
  return s.empty() ? ' ' : s.front();
}

char Keyboard::ask_answer(const Record& prompt, std::string_view what) {
  screen_.prompt(prompt);
  return answer(what);
}

std::string Keyboard::ask_file_name(const Record& prompt, std::string_view what) {
  screen_.prompt(prompt);
  return line(what);
}

std::string Keyboard::number_line(const Record& prompt, std::string_view what) {
  std::string s;
  screen_.before_read();
  for (;;) {
    if (!free_.next_line(s)) ended(what);
    if (s.find_first_not_of(" ,\t") != std::string::npos) break;
    // A free-format read runs on over an empty line; on a terminal the
    // prompt is shown again, or the program would seem to hang.
    if (screen_.input_echoed()) {
      screen_.after_read();
      screen_.prompt(prompt);
      screen_.before_read();
    }
  }
  screen_.after_read();
  return s;
}

template <class T, class Parse>
T Keyboard::ask_number(const Record& prompt, std::string_view what, Parse parse, bool whole) {
  for (;;) {
    screen_.prompt(prompt);
    const std::string line = number_line(prompt, what);
    const auto [begin, end] = value_at(line, 0);
    const std::string token = line.substr(begin, end - begin);
    // The rest of the line is not used: a comma there separates values,
    // except right after the first value of a real answer, where "0,05" is a
    // decimal comma that would silently read as 0.
    const auto v = parse(token);
    std::string why;
    if (v && !whole && end + 1 < line.size() && line[end] == ',' && is_digit(line[end + 1])) {
      const std::size_t decimals = value_at(line, end + 1).second;
      const std::string typed = line.substr(begin, decimals - begin);
      const std::string pointed = token + "." + line.substr(end + 1, decimals - end - 1);
      why = "write decimals with a point";
      if (parse(pointed)) why += " (" + pointed + ")";
      screen_.put(Record().lit(" *** \"").lit(printable(typed)).lit("\" is not accepted here: ").lit(why).lit("."));
      continue;
    }
    if (v) return *v;
    why = well_formed(token, whole) ? "the number is out of range." : kind_text(whole) + " is expected.";
    screen_.put(Record().lit(" *** \"").lit(printable(token)).lit("\" is not accepted here: ").lit(why));
  }
}

std::int32_t Keyboard::ask_int32(const Record& prompt, std::string_view what) {
  return ask_number<std::int32_t>(prompt, what, parse_int32, true);
}

double Keyboard::ask_real64(const Record& prompt, std::string_view what) {
  return ask_number<double>(prompt, what, parse_real64, false);
}

}  // namespace orv
