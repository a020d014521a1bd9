// Results files of earlier runs, read for a comparison, and the dates they carry.
#include <sys/stat.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "compare/compare.h"
#include "core/ending.h"

namespace orv {

namespace {

using Json = nlohmann::json;

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Reads `n` digits at `i`; false when they are not all there.
bool digits(const std::string& t, std::size_t& i, int n, int& out) {
  out = 0;
  for (int k = 0; k < n; ++k, ++i) {
    if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    out = out * 10 + (t[i] - '0');
  }
  return true;
}

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw InputError(path + ": " + why);
}

const Json* member(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  const auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

double number(const std::string& path, const Json& j, const char* key, const char* where) {
  const Json* v = member(j, key);
  if (!v || !v->is_number()) refuse(path, std::string("has no number \"") + key + "\" in its " + where);
  return v->get<double>();
}

std::string text(const Json& j, const char* key) {
  const Json* v = member(j, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<UtcSeconds> parse_utc(const std::string& t) {
  std::size_t i = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!digits(t, i, 4, y) || i >= t.size() || t[i++] != '-' || !digits(t, i, 2, mo) || i >= t.size() ||
      t[i++] != '-' || !digits(t, i, 2, d))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || unsigned(d) > days_in_month(y, unsigned(mo))) return std::nullopt;
  std::int64_t offset = 0;
  if (i < t.size()) {
    if (t[i] != 'T' && t[i] != 't') return std::nullopt;
    ++i;
    if (!digits(t, i, 2, h) || i >= t.size() || t[i++] != ':' || !digits(t, i, 2, mi)) return std::nullopt;
    if (i < t.size() && t[i] == ':') {
      ++i;
      if (!digits(t, i, 2, s)) return std::nullopt;
      // Fractions of a second are read and left: the dates here are of hours and days.
      if (i < t.size() && t[i] == '.') {
        int frac = 0;
        ++i;
        if (!digits(t, i, 1, frac)) return std::nullopt;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
      }
    }
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    if (i >= t.size()) return std::nullopt;  // a time needs its zone
    if (t[i] == 'Z' || t[i] == 'z') {
      ++i;
    } else if (t[i] == '+' || t[i] == '-') {
      const int sign = t[i++] == '-' ? -1 : 1;
      int oh = 0, om = 0;
      if (!digits(t, i, 2, oh)) return std::nullopt;
      if (i < t.size() && t[i] == ':') ++i;
      if (!digits(t, i, 2, om) || oh > 23 || om > 59) return std::nullopt;
      offset = sign * (oh * 3600 + om * 60);
    } else {
      return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
  }
  return days_from_civil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s - offset;
}

std::string utc_text(UtcSeconds t) {
  std::int64_t days = t / 86400, rest = t % 86400;
  if (rest < 0) rest += 86400, --days;
  // The civil date of a day number (the inverse of days_from_civil).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  return buf;
}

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
  if (!format || !format->is_number_integer() || format->get<std::int64_t>() != 1)
    refuse(path, "is of another results format (" + (format ? format->dump() : std::string("none")) +
                     "); this orvantis compares format 1");
  if (text(j, "job") != "activity")
    refuse(path, "is not of an activity determination (job \"" + text(j, "job") + "\"): there is nothing to compare");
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
  if (!(m.u > 0)) refuse(path, "states no uncertainty (a standard uncertainty of " + result->at("standard_uncertainty").dump() + ")");
  m.k = number(path, *result, "coverage_factor", "result");
  m.p = number(path, *result, "coverage_probability", "result");
  m.method = text(*result, "method");
  m.estimate = text(*result, "estimate");
  if (const Json* v = member(*result, "valid"); v && v->is_boolean()) m.valid = v->get<bool>();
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
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
  if (exists(stem + ".html")) m.page = stem + ".html";
  return m;
}

}  // namespace orv
