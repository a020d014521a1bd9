/*
 * Turns date and time text into seconds since 1970-01-01 UTC and back. parse_utc_time reads
 * strictly from left to right with one moving position, checks the fields, and lets
 * days_from_civil count the days; utc_text does the reverse sum. Nothing is shared between calls.
 */
#include "core/corrections.h"

#include <cmath>
#include <cstdio>

namespace orv {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, so a leap day falls at the end of the
  // counted year.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first: year -1 gives -400 / 400
  // = -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2000-03-01 era is 5 and doe is 0, so the result is 5 * 146097 - 719468 = 11017.
  return era * 146097 + std::int64_t(doe) - 719468;
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be within 1 to 12, as it indexes the table.
unsigned month_days(std::int64_t y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Reads `n` digits at `at`; false when they are not all digits.
bool digits(const std::string& s, std::size_t& at, int n, int& out) {
  out = 0;
  for (int i = 0; i < n; ++i, ++at) {
    if (at >= s.size() || s[at] < '0' || s[at] > '9') return false;
    out = out * 10 + (s[at] - '0');
  }
  return true;
}

// Returns the empty result so that the parser can refuse in one statement; why may be null when
// the caller wants no reason.
std::optional<double> refused(std::string* why, const char* text) {
  if (why) *why = text;
  return std::nullopt;
}

}  // namespace

std::optional<double> parse_utc_time(const std::string& s, std::string* why) {
  const char* const form = "expected a date and time with its zone, such as 2026-03-01T12:00:00Z";
  std::size_t at = 0;
  int y, mo, d, h, mi, se;
  if (!digits(s, at, 4, y) || at >= s.size() || s[at++] != '-' || !digits(s, at, 2, mo) || at >= s.size() ||
      s[at++] != '-' || !digits(s, at, 2, d))
    return refused(why, form);
  if (at >= s.size())
    return refused(why, "a date alone is refused: give the time and its zone, such as 2026-03-01T12:00:00Z");
  if (s[at] != 'T' && s[at] != 't' && s[at] != ' ') return refused(why, form);
  ++at;
  if (!digits(s, at, 2, h) || at >= s.size() || s[at++] != ':' || !digits(s, at, 2, mi) || at >= s.size() ||
      s[at++] != ':' || !digits(s, at, 2, se))
    return refused(why, form);
  double fraction = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    double scale = 0.1;
    const std::size_t from = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') fraction += (s[at++] - '0') * scale, scale /= 10;
    // A point needs at least one digit after it, so "12:00:00.Z" is refused.
    if (at == from) return refused(why, form);
  }
  // The month range is tested before month_days is called, and the short circuit keeps that call
  // from reading outside its table. A leap second written as 60 is refused.
  if (mo < 1 || mo > 12 || d < 1 || unsigned(d) > month_days(y, unsigned(mo)) || h > 23 || mi > 59 || se > 59)
    return refused(why, "expected a date and time that exist (month 1-12, day of the month, hour 0-23)");
  std::int64_t offset = 0;
  if (at >= s.size())
    return refused(why, "a time without its zone is a different instant in every laboratory: add Z (UTC) or an "
                        "offset such as +01:00");
  if (s[at] == 'Z' || s[at] == 'z') {
    ++at;
  } else if (s[at] == '+' || s[at] == '-') {
    const int sign = s[at++] == '-' ? -1 : 1;
    int oh, om;
    if (!digits(s, at, 2, oh) || at >= s.size() || s[at++] != ':' || !digits(s, at, 2, om) || oh > 23 || om > 59)
      return refused(why, "expected the zone as Z or an offset such as +01:00");
    // The offset is how far local time is ahead of UTC, so it is subtracted below: 12:00:00+01:00
    // is 43200 - 3600 = 39600 seconds, or 11:00 UTC.
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return refused(why, form);
  }
  // Anything left after the zone, even a space, refuses the whole text.
  if (at != s.size()) return refused(why, form);
  const std::int64_t whole = days_from_civil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + se - offset;
  return double(whole) + fraction;
}

// Fractions are dropped towards the earlier second, so -0.5 is written as 1969-12-31T23:59:59Z.
std::string utc_text(double seconds) {
  std::int64_t t = std::int64_t(std::floor(seconds));
  // Rounds down for times before 1970, which keeps rest within 0 to 86399: t = -1 gives day -1 and
  // rest 86399.
  std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  std::int64_t rest = t - days * 86400;
  // Civil date from days (the inverse of days_from_civil).
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = unsigned(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = std::int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Day 306 of such a year gives mp = 1532 / 153 = 10 and d = 306 -
  // 306 + 1 = 1, so 1 January, and the year goes up by one below.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  char buf[96];  // room for any value the fields can hold
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  return buf;
}

}  // namespace orv
