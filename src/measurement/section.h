// One table of a measurement file read key by key: every key asked for is
// known, any other key is an error, and every message names the file, the
// line and the column of the value refused.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#define TOML_HEADER_ONLY 0
#include <toml++/toml.h>

namespace orv::measurement {

// "FILE, line L, column C" of a place in the file.
std::string place(const std::string& file, const toml::source_region& at);

class Section {
 public:
  // `name` is the table's name ("counting"), empty for the top level.
  Section(std::string file, const toml::table& table, std::string name);

  // The value of `key`, which is then a known key; null when absent.
  // `what` says what the value is, for messages. A value of another type
  // is refused.
  const toml::node* take(std::string_view key);
  std::optional<std::string> text(std::string_view key, std::string_view what);
  std::optional<double> real(std::string_view key, std::string_view what);  // finite
  std::optional<std::int64_t> integer(std::string_view key, std::string_view what);
  std::optional<bool> flag(std::string_view key, std::string_view what);
  std::optional<std::vector<double>> reals(std::string_view key, std::string_view what);
  // A table of the file, then a known table; null when absent.
  const toml::table* subtable(std::string_view key);

  // Refuses the value at `node`: "FILE, line L, column C: KEY: message".
  [[noreturn]] void refuse(std::string_view key, const toml::node& node, const std::string& message) const;
  [[noreturn]] void missing(std::string_view key, std::string_view what) const;
  // After all keys were taken: an unknown key is an error, listing the known.
  void finish() const;

  // "counting.sources", or "L" at the top level.
  std::string key_name(std::string_view key) const;
  const std::string& file() const { return file_; }
  const toml::table& table() const { return table_; }

 private:
  template <class T>
  std::optional<T> typed(std::string_view key, std::string_view what, const char* kind);

  std::string file_;
  const toml::table& table_;
  std::string name_;
  std::vector<std::string> known_, tables_;
};

// A number as the shortest text that reads back as it.
std::string shown(double v);
// What a value is, for "found ..." in messages: its text, or its kind.
std::string found(const toml::node& node);

}  // namespace orv::measurement
