// Results files of earlier runs, read for a comparison, and the dates they carry.
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "compare/compare.h"
#include "core/ending.h"

namespace orv {

namespace {

using Json = nlohmann::json;

// Never returns, so code after a guard such as if (!result) refuse(...) may dereference the
// pointer without an else branch.
[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw InputError(path + ": " + why);
}

// A missing key, an explicit null and a parent that is not an object all give nullptr, so callers
// need one test. The pointer refers into j and is good only while j lives unchanged.
const Json* member(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  const auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

// Integers pass as well as fractions, since is_number covers both; a number written as a quoted
// string is refused.
double number(const std::string& path, const Json& j, const char* key, const char* where) {
  const Json* v = member(j, key);
  if (!v || !v->is_number()) refuse(path, std::string("has no number \"") + key + "\" in its " + where);
  return v->get<double>();
}

// A missing member and one of another type both come back as "", so callers that require the text
// test for empty.
std::string text(const Json& j, const char* key) {
  const Json* v = member(j, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// stat follows symbolic links, so a link to a regular file counts, while a folder of that name
// does not.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// For example "2026-03-01 12:00+0100" becomes "2026-03-01 12:00:00+0100" and then "2026-03-01
// 12:00:00+01:00". A time without a zone gets none added here, so parse_utc_time refuses it.
std::optional<UtcSeconds> parse_utc(const std::string& text) {
  // The shorter forms a person types are written out as a measurement file's
  // times are, and read by the same reader: a date alone is midnight UTC,
  // minutes may come without seconds, an offset without its colon.
  std::string t = text;
  const auto digit = [&t](std::size_t i) { return i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); };
  if (t.size() == 10) t += "T00:00:00Z";
  if (t.size() >= 16 && t[13] == ':' && digit(14) && digit(15) && (t.size() == 16 || t[16] != ':'))
    t.insert(16, ":00");
  // For text shorter than five characters z wraps to a huge value; the size test must stay ahead
  // of the t[z] accesses.
  if (const std::size_t z = t.size() - 5; t.size() > 19 && (t[z] == '+' || t[z] == '-') && digit(z + 1) &&
                                           digit(z + 2) && digit(z + 3) && digit(z + 4))
    t.insert(z + 3, ":");
  const std::optional<double> seconds = parse_utc_time(t);
  if (!seconds) return std::nullopt;
  // Floor rather than a plain cast, which would round times before 1970 upwards: -0.5 gives -1,
  // not 0.
  return static_cast<UtcSeconds>(std::floor(*seconds));
}

// The checks run from what the file is (program, format, job) to what it holds, so the message
// names the most basic mismatch. Each refusal throws, so a caller never receives a partly filled
// Measured.
Measured read_measured(const std::string& path, const std::string& content) {
  Json j;
  try {
    j = Json::parse(content);
  } catch (const Json::parse_error& e) {
    refuse(path, "is not a results file: it is not JSON (at byte " + std::to_string(e.byte) + ")");
  }
  const Json* program = member(j, "program");
  if (!program || text(*program, "name") != "orvantis") refuse(path, "is not a results file of orvantis");
  const Json* format = member(j, "format");
  // The format must be stored as an integer: 1.0 is refused like any other format, and the message
  // shows the value found.
  if (!format || !format->is_number_integer() || format->get<std::int64_t>() != 1)
    refuse(path, "is of another results format (" + (format ? format->dump() : std::string("none")) +
                     "); this orvantis compares format 1");
  if (text(j, "job") != "activity")
    refuse(path, "is not of an activity determination (job \"" + text(j, "job") + "\"): there is nothing to compare");
  // contains tells an absent key from one holding null, which member would merge; the two cases
  // get different messages.
  if (!j.contains("result"))
    refuse(path, "states no result (it was written by an earlier orvantis): run its measurement file again");
  const Json* result = member(j, "result");
  if (!result) refuse(path, "has no result: its run did not complete");
  if (!member(j, "uncertainty"))
    refuse(path, "has no uncertainty budget: its measurement file needs an [uncertainty] table");

  Measured m;
  m.path = path;
  if (const Json* inputs = member(j, "inputs"))
    if (const Json* nuclide = member(*inputs, "nuclide")) m.nuclide = text(*nuclide, "name");
  if (m.nuclide.empty()) refuse(path, "does not name its nuclide");
  if (const Json* solution = member(j, "solution")) m.solution = text(*solution, "name");
  m.value = number(path, *result, "value", "result");
  m.u = number(path, *result, "standard_uncertainty", "result");
  // The at call cannot throw here, because number has already found the member one line earlier.
  if (!(m.u > 0)) refuse(path, "states no uncertainty (a standard uncertainty of " + result->at("standard_uncertainty").dump() + ")");
  m.k = number(path, *result, "coverage_factor", "result");
  m.p = number(path, *result, "coverage_probability", "result");
  m.method = text(*result, "method");
  m.estimate = text(*result, "estimate");
  if (const Json* v = member(*result, "valid"); v && v->is_boolean()) m.valid = v->get<bool>();
  // Without a reference time the decay data are not read at all, and the reference and half-life
  // fields keep their defaults. With one, the half-life and its uncertainty become mandatory.
  if (const std::string when = text(*result, "reference_time"); !when.empty()) {
    m.reference = parse_utc(when);
    if (!m.reference) refuse(path, "has a reference time that is not a date: \"" + when + "\"");
    const Json* decay = member(j, "decay");
    if (!decay) refuse(path, "has a reference time but no half-life to take it to another date");
    m.half_life_s = number(path, *decay, "half_life_s", "decay data");
    m.half_life_uncertainty_s = number(path, *decay, "half_life_uncertainty_s", "decay data");
    if (!(m.half_life_s > 0)) refuse(path, "has a half-life that is not positive");
  }
  // The page a run writes beside its results file, by the same name.
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot counts as the start of an extension only after the last slash: "out/a.json" gives
  // "out/a", while "runs.v2/a" stays whole.
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
  if (exists(stem + ".html")) m.page = stem + ".html";
  return m;
}

}  // namespace orv
