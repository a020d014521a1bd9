/*
 * Turns numbers into text, writes files and folders, and ties figure files to the runs they show.
 * Number helpers test for finite values before formatting, and the file routines report a failed
 * folder or write as PublishError. The figure naming routines build stems from indices, and
 * is_figure_file takes such stems apart again, so a change to one side needs the same change to
 * the other.
 */
#include "publish/text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include "core/files.h"
#include "core/input.h"
#include "publish/publish.h"

namespace orv {

std::string program_version() { return ORVANTIS_VERSION; }

namespace publish_detail {

std::string shortest(double v) { return std::isfinite(v) ? shown(v) : ""; }

std::string shortest(float v) { return std::isfinite(v) ? shown(v) : ""; }

// Goes through text because a plain conversion would keep the binary error of the float and show
// it as extra digits.
double widen(float v) {
  if (!std::isfinite(v)) return v;
  const std::string text = shown(v);
  double d = 0;
  // from_chars ignores the locale, so a decimal comma in the user's settings cannot change the
  // value read back.
  std::from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

std::string fixed(double v, int decimals) { return std::isfinite(v) ? format_decimals(decimals, v) : "-"; }

std::string significant(double v, int digits) { return std::isfinite(v) ? shown(v, digits) : "-"; }


void write_file(const std::string& path, const std::string& content) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  // A folder named in a path is made, as the CSV and figure folders are.
  if (target.has_parent_path() && !fs::is_directory(target.parent_path())) {
    // With an error code the library reports a failure here instead of throwing its own exception,
    // so the caller gets a PublishError that names the path.
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec || !fs::is_directory(target.parent_path()))
      throw PublishError("cannot write \"" + path + "\": its folder cannot be made" +
                         (ec ? ": " + ec.message() : ""));
  }
  // The one writer: a new file that follows no link planted in its place.
  try {
    write_new_file(path, content);
  } catch (const OutputError& e) {
    // Callers of this folder need to catch one type only for a failed write; the message is passed
    // on unchanged.
    throw PublishError(e.what());
  }
}

// A folder that already exists is no error. The second test catches a path that is there but is
// not a folder.
void make_folder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir))
    throw PublishError("cannot make the folder \"" + dir + "\"" + (ec ? ": " + ec.message() : ""));
}

std::size_t budget_run(const Results& results) {
  const std::size_t none = results.runs.size();
  if (!results.uncertainty) return none;
  // The index is unsigned, so it is tested before it is lowered and the loop ends after 0. With
  // three runs of which the last is incomplete, it looks at 2, then returns 1.
  for (std::size_t r = results.runs.size(); r-- > 0;)
    if (results.runs[r].complete) return r;
  return none;
}

namespace {
// Run indices count from 0 and names from 1, while source and slot numbers are used as given: run
// index 0, source 2, slot 3 gives run1-source2-slot3.
std::string run_name(std::size_t r) { return "run" + std::to_string(r + 1); }
std::string source_name(std::size_t r, std::int32_t source) {
  return run_name(r) + "-source" + std::to_string(source);
}
}  // namespace

std::string slot_figure_name(std::size_t r, std::int32_t source, std::int32_t slot) {
  return source_name(r, source) + "-slot" + std::to_string(slot);
}

std::string every_kb_figure_name(std::size_t r, std::int32_t source) {
  return source_name(r, source) + "-every-kb";
}

std::string slope_figure_name(std::size_t r, std::int32_t source) {
  return source_name(r, source) + "-slope";
}

std::string solution_figure_name(std::size_t r) { return run_name(r) + "-solution"; }

std::string monte_carlo_figure_name(std::size_t r) { return run_name(r) + "-monte-carlo"; }

std::string theoretical_figure_name(std::size_t t) { return "theoretical" + std::to_string(t + 1); }

}  // namespace publish_detail

// Works in one pass over the input, so the & of an escape just written is not escaped again: a<b&c
// becomes a&lt;b&amp;c. Both kinds of quote are replaced, so the text also fits inside an
// attribute value.
std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes `prefix` then a number off the front of `s`.
bool take_numbered(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  // At least one digit is required, so run-solution is refused where run1-solution is taken.
  if (n == 0) return false;
  s.remove_prefix(n);
  return true;
}

}  // namespace

// The stems the naming routines above give, and the files of each.
bool is_figure_file(std::string_view name) {
  // The last dot counts, so run1-solution.svg.tmp has the extension .tmp and is refused.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot);
  if (ext != ".gp" && ext != ".dat" && ext != ".svg" && ext != ".png") return false;
  std::string_view stem = name.substr(0, dot);
  if (take_numbered(stem, "theoretical")) return stem.empty();
  if (!take_numbered(stem, "run")) return false;
  if (stem == "-solution" || stem == "-monte-carlo") return true;
  if (!take_numbered(stem, "-source")) return false;
  if (stem == "-slope" || stem == "-every-kb") return true;
  // For run1-source2-slot3 the stem is now -slot3, and the digits after -slot must fill the rest.
  // The prefix is tested first because substr(5) throws on a shorter stem.
  return stem.substr(0, 5) == "-slot" && all_digits(stem.substr(5));
}

bool is_csv_file(std::string_view name) {
  return std::find(std::begin(CSV_FILES), std::end(CSV_FILES), name) != std::end(CSV_FILES);
}

}  // namespace orv
