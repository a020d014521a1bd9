#include "counting/counting.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>
#include <string>
#include <string_view>
#include <utility>

#include "core/ending.h"
#include "core/format.h"

namespace orv {

namespace {

// Mean background rate [cps] by channel and point; zero where there is none.
using BackgroundRates = Fixed<double, NCHANNEL, MAXPOINT>;

constexpr std::size_t NAME_LENGTH = 14;


using Header = CountingHeader;

// Six significant digits: the values as the measurement file gave them.
std::string six(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string numbered(std::string_view text, std::int32_t n) {
  std::string s(text);
  s += ' ';
  s += std::to_string(n);
  return s;
}

// Values are refused where they are read, before anything is computed from
// them; the message names the file, the line and the value found.
std::int32_t in_range(const TextFile& f, std::int32_t v, std::int32_t lo, std::int32_t hi,
                      std::string_view what) {
  if (v < lo || v > hi)
    f.refuse("expected " + std::string(what) + " from " + std::to_string(lo) + " to " +
             std::to_string(hi) + ", found " + std::to_string(v));
  return v;
}

// `quantity` is named without its article: "mass [mg] of source 2".
float positive(const TextFile& f, float v, std::string_view quantity) {
  // Written so that nothing but a number above zero passes.
  if (!(v > 0)) f.refuse("expected a positive " + std::string(quantity) + ", found " + shown(v));
  return v;
}

// A typed name as a message shows it: control characters as "?".
std::string shown_name(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if ((c >= 0 && c < 32) || c == 127) c = '?';
  return "\"" + out + "\"";
}

// A byte-order mark at the file's start is skipped, and said.
void said_mark(Io& io, const std::unique_ptr<TextFile>& file) {
  if (file->had_byte_order_mark()) io.notice(byte_order_mark_notice(file->name()));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Digits with an optional sign: a whole number as written.
bool whole(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (const char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// The value of `line` that starts at `begin`: up to the next separator.
std::string_view token_at(std::string_view line, std::size_t begin) {
  std::size_t end = begin;
  while (end < line.size() && !is_separator(line[end])) ++end;
  return line.substr(begin, end - begin);
}

[[noreturn]] void refuse_comma(const TextFile& f, std::size_t begin, std::string_view what, std::string_view before,
                               std::string_view after) {
  f.refuse_at(int(begin) + 1, "expected " + std::string(what) + " (a number), found \"" + std::string(before) + "," +
           std::string(after) + "\": write decimals with a point (" + std::string(before) + "." +
           std::string(after) + "), and values apart with blanks");
}

// A mass or a time is a real: a whole number joined by a comma, without a
// blank, to more digits ("12,5120", "300,00") is a decimal comma, which the
// free format would read as two values and shift every later one. Refused
// at the value just read; "12.5,13.1" and "12.5, 13.1" stay two values.
void no_decimal_comma(const TextFile& f, std::string_view what) {
  const std::string_view line = f.value_line_text();
  const std::size_t begin = std::size_t(f.value_column() - 1);
  const std::string_view value = token_at(line, begin);
  const std::size_t end = begin + value.size();
  if (!whole(value) || end + 1 >= line.size() || line[end] != ',' || !is_digit(line[end + 1])) return;
  const std::string_view next = token_at(line, end + 1);
  if (whole(next)) refuse_comma(f, begin, what, value, next);
}

// Where a value of a line of counts starts and ends, for the check below.
struct Span {
  int line = 0;
  std::size_t begin = 0, end = 0;
};

// Counts are often whole numbers joined by commas ("1234,1200,1100"), so a
// comma alone between whole numbers is a separator, unless the same line
// also separates its values with blanks only ("1234,5 1200,2 1100,3"): then
// the commas are decimal commas, and the free format would read the first
// five halves as the five counts.
void no_decimal_comma_in_counts(const TextFile& f, const std::array<Span, NCHANNEL>& at, std::string_view what) {
  const std::string_view line = f.value_line_text();
  std::size_t joined = 0;  // 1 + the value before the first comma-only join
  bool blank_only = false;
  for (std::size_t J = 0; J + 1 < at.size(); ++J) {
    if (at[J].line != at[J + 1].line || at[J + 1].line != f.value_line()) return;
    const std::string_view sep = line.substr(at[J].end, at[J + 1].begin - at[J].end);
    const bool whole_pair = whole(line.substr(at[J].begin, at[J].end - at[J].begin)) &&
                            whole(token_at(line, at[J + 1].begin));
    if (sep == "," && whole_pair && joined == 0) joined = J + 1;
    if (sep.find(',') == std::string_view::npos) blank_only = true;
  }
  if (joined == 0 || !blank_only) return;
  const Span& a = at[joined - 1];
  refuse_comma(f, a.begin, what, line.substr(a.begin, a.end - a.begin), token_at(line, at[joined].begin));
}

// What the format ignores after a read of masses, point values or times is
// said: a value there is most often one the header does not count.
void leftover(Io& io, const TextFile& f, std::string_view after) {
  const std::string_view rest = f.rest_of_line();
  std::size_t b = 0;
  while (b < rest.size() && is_separator(rest[b])) ++b;
  if (b == rest.size()) return;
  const std::size_t column = f.value_line_text().size() - rest.size() + b + 1;
  std::string_view values = rest.substr(b);
  while (!values.empty() && is_separator(values.back())) values.remove_suffix(1);
  io.notice({"notice", 0, 0, 0, 0, 0,
             file_place(f.name(), f.value_line(), long(column)) + ": \"" + printable(values) + "\" after " +
                 std::string(after) + " is not read (the format ignores the rest of the line)"});
}

// Asks for a file name until one opens; a plain path, read only. The whole
// name is tried first; answers files written for a reader that kept only 14
// characters still work, with a notice, when the whole name is no file.
std::unique_ptr<TextFile> open_named(Io& io, CountingFile which) {
  for (;;) {
    const std::string name = without_trailing_blanks(io.decisions.file_name(which));
    int error = 0;
    if (auto bytes = TextFile::bytes_of(name, &error)) {
      auto file = TextFile::of(name, std::move(*bytes));
      said_mark(io, file);
      return file;
    }
    if (name.size() > NAME_LENGTH) {
      const std::string cut = without_trailing_blanks(name.substr(0, NAME_LENGTH));
      if (auto file = TextFile::open(cut)) {
        said_mark(io, file);
        io.notice({"notice", 0, 0, 0, 0, 0,
                   "no file " + shown_name(name) + " can be read, so " + shown_name(cut) +
                       ", its first 14 characters, is read instead"});
        return file;
      }
    }
    io.screen.put(Record().lit(" ***  SUCH A FILE DO NOT EXISTS  !!!"));
    io.notice({"notice", 0, 0, 0, 0, 0, "the name tried was " + shown_name(name) + ": " + std::strerror(error)});
    io.decisions.file_missing();
  }
}

// The three header lines; the nuclide name in columns 1-9 of the second line
// is not used.
Header read_header(TextFile& f) {
  Header h;
  h.identification = f.text(14, "the identification of the counting file");
  h.date = f.text(21, "the nuclide and the date").substr(9, 12);
  h.description = f.text(80, "the description of the counting file");
  return h;
}

void echo_header(Io& io, const Header& h, std::string_view label) {
  io.report.put(Record().slash().lit(" ** ").A(12, h.date).X(2).lit("(").A(12, h.identification)
                    .lit(") ").A(80, h.description));
  io.screen.put(Record().X(4).lit(label).A(80, h.description));
}

// Where the header's counts were read, for the check of what follows.
struct Layout {
  std::int32_t NS = 0, NP = 0;
  std::string sources_at, points_at;  // "FILE:LINE:COLUMN"
};

// The number of sources and points, the masses and the per-point values,
// which open both kinds of file.
Layout read_layout(Io& io, TextFile& f, std::int32_t least_sources, PerSource<float>* MASS) {
  Layout h;
  auto counts = f.read();
  h.NS = in_range(f, counts.int32("the number of sources"), least_sources, MAXSOURCE, "the number of sources");
  h.sources_at = f.where();
  h.NP = in_range(f, counts.int32("the number of counting points"), 1, MAXPOINT, "the number of counting points");
  h.points_at = f.where();
  auto masses = f.read();
  for (std::int32_t IS = 1; IS <= h.NS; ++IS) {
    const std::string quantity = numbered("mass [mg] of source", IS);
    const float m = masses.real32("the " + quantity);
    no_decimal_comma(f, "the " + quantity);
    if (MASS) (*MASS)(IS) = positive(f, m, quantity);
  }
  if (h.NS > 0) leftover(io, f, h.NS == 1 ? "the mass of the source" : "the masses of the " + std::to_string(h.NS) + " sources");
  auto values = f.read();
  for (std::int32_t L = 1; L <= h.NP; ++L) values.real32(numbered("the value of counting point", L));
  leftover(io, f, h.NP == 1 ? "the value of the counting point" : "the values of the " + std::to_string(h.NP) + " counting points");
  return h;
}

// A header whose counts do not fit what follows is said at the header, not
// at the line where the reading first goes wrong (an absurd repetition count
// some sources later). The rest of the file is looked at as the blocks it
// should be: a line of a time and a number of repetitions, then one line of
// five counts a repetition at every point. A file laid out otherwise (values
// split over lines) is left to the reading itself.
void check_blocks(const TextFile& f, const Layout& h, bool background) {
  struct Block {
    std::int32_t NR = 0;
    std::int32_t lines = 0;
  };
  std::vector<Block> blocks;
  const std::string_view text = f.unread();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> values;
    for (std::size_t i = 0; i < line.size();) {
      while (i < line.size() && is_separator(line[i])) ++i;
      if (i == line.size()) break;
      values.push_back(token_at(line, i));
      i += values.back().size();
    }
    if (values.empty()) continue;
    if (values.size() == 2 && whole(values[1])) {
      const auto NR = parse_int32(values[1]);
      if (!NR || *NR < 1 || *NR > MAXREP) return;
      blocks.push_back({*NR, 0});
    } else if (values.size() >= std::size_t(NCHANNEL) && !blocks.empty()) {
      ++blocks.back().lines;
    } else {
      return;
    }
  }
  // A block without counts is a file cut short (or a count line cut to two
  // values): the reading says where it ends.
  for (const Block& b : blocks)
    if (b.lines == 0) return;
  const std::size_t wanted = background ? 1 : std::size_t(h.NS);
  if (!background && blocks.size() != wanted && !blocks.empty())
    throw InputError::at(h.sources_at + ": the header announces " + std::to_string(h.NS) + " source" +
                         (h.NS == 1 ? "" : "s") + "; the file has " + std::to_string(blocks.size()));
  for (std::size_t I = 0; I < blocks.size() && I < wanted; ++I) {
    const Block& b = blocks[I];
    if (b.lines == h.NP * b.NR) continue;
    const std::string who = background ? "the background" : "source " + std::to_string(I + 1);
    std::string has = who + " has " + std::to_string(b.lines) + " line" + (b.lines == 1 ? "" : "s");
    if (b.NR > 1) has += " of counts, " + std::to_string(b.NR) + " repetitions at each point";
    throw InputError::at(h.points_at + ": the header announces " + std::to_string(h.NP) + " point" +
                         (h.NP == 1 ? "" : "s") + "; " + has);
  }
}

void counts_what(std::string& what, std::int32_t I, std::int32_t L) {
  what.assign("the counts AB, BC, AC, T, D of repetition ");
  what += std::to_string(I);
  what += " at point ";
  what += std::to_string(L);
}

// The live fraction of one repetition's D count over `T` [s]; 1 without dead
// time. Zero when the counter cannot count that rate.
double live(const Corrections& c, double D, double T) {
  if (!c.dead_time()) return 1;
  return live_fraction(D / T, c.clock->dead_time_s, c.clock->dead_time_kind).value_or(0);
}

// Mean background rate [cps] of every channel at every point of the kept
// background counts. False when a repetition's D rate is beyond the dead time.
bool background_rates(const RawCounts& raw, const Corrections& c, BackgroundRates& SXMP) {
  if (!raw.background) return true;
  for (std::int32_t L = 1; L <= raw.NPB; ++L)
    for (std::int32_t I = 1; I <= raw.NREPS; ++I) {
      const double f = live(c, raw.BKG(CH_D, I, L), raw.TMP);
      if (!(f > 0)) return false;
      for (std::int32_t J = 1; J <= NCHANNEL; ++J)
        SXMP(J, L) += raw.BKG(J, I, L) / f / (double(raw.NREPS) * double(raw.TMP));
    }
  return true;
}

// Background file after its header: the counts of every repetition at every
// point it lists (raw.NPB of them). Its masses are read and not used.
// One line of five counts: AB, BC, AC, T, D.
void read_counts(TextFile& f, const std::string& what, double* c) {
  auto counts = f.read();
  std::array<Span, NCHANNEL> at;
  for (std::int32_t J = 0; J < NCHANNEL; ++J) {
    c[J] = counts.real64(what);
    at[std::size_t(J)].line = f.value_line();
    at[std::size_t(J)].begin = std::size_t(f.value_column() - 1);
    at[std::size_t(J)].end = at[std::size_t(J)].begin + token_at(f.value_line_text(), at[std::size_t(J)].begin).size();
  }
  no_decimal_comma_in_counts(f, at, what);
}

void read_background(Io& io, TextFile& f, RawCounts& raw) {
  const Layout h = read_layout(io, f, 0, nullptr);
  raw.NPB = h.NP;
  check_blocks(f, h, true);
  auto line = f.read();
  raw.TMP = positive(f, line.real32("the background counting time [s]"),
                     "background counting time [s]");
  no_decimal_comma(f, "the background counting time [s]");
  raw.NREPS = in_range(f, line.int32("the number of background repetitions"), 1, MAXREP,
                       "the number of background repetitions");
  leftover(io, f, "the background counting time and repetitions");
  raw.background = true;
  std::string what;
  double c[NCHANNEL];
  for (std::int32_t L = 1; L <= raw.NPB; ++L) {
    for (std::int32_t I = 1; I <= raw.NREPS; ++I) {
      counts_what(what, I, L);
      read_counts(f, what, c);
      for (std::int32_t J = 1; J <= NCHANNEL; ++J) raw.BKG(J, I, L) = c[J - 1];
    }
  }
}

enum class RateFault { none, dead_time, single_precision };

// One point of one source from its counts: the net rates per mass of its
// repetitions, corrected, their mean and the standard deviation of the mean.
RateFault point_rates(const RawCounts& raw, const BackgroundRates& SXMP, std::int32_t L,
                      std::int32_t IS, CountingData& cd) {
  const std::int32_t NR = cd.NR(IS);
  const double T = cd.T(IS);
  const double MASS = cd.MASS(IS);
  const Corrections& c = cd.corrections;
  const double lambda = c.decay ? std::log(2.0) / c.decay->half_life_s : 0;
  Fixed<double, NCHANNEL, MAXREP> x;
  Fixed<double, NCHANNEL> mean;
  for (std::int32_t I = 1; I <= NR; ++I) {
    const double f = live(c, raw.SRC(CH_D, I, L, IS), T);
    if (!(f > 0)) return RateFault::dead_time;
    // Factors of exactly 1 leave the classic rates' bits as they were.
    double factor = c.dilution();
    if (c.decay)
      factor *= decay_factor(lambda, repetition_start(*c.clock, T, NR, L, I, IS) - c.decay->reference.seconds, T);
    for (std::int32_t J = 1; J <= NCHANNEL; ++J) {
      x(J, I) = (raw.SRC(J, I, L, IS) / T / f - SXMP(J, L)) / MASS * factor;
      mean(J) += x(J, I) / NR;
    }
  }
  for (std::int32_t J = 1; J <= NCHANNEL; ++J) {
    // The deviations are taken from the mean as stored, in single precision,
    // and summed in single precision.
    const float m = float(mean(J));
    float err = 0;
    if (NR != 1) {
      float S = 0;
      for (std::int32_t I = 1; I <= NR; ++I) {
        const double d = double(m) - x(J, I);
        S = float(double(S) + d * d);
      }
      const std::int32_t n = NR * (NR - 1);
      err = float(std::sqrt(double(S) / n));
    }
    if (!std::isfinite(m) || !std::isfinite(err)) return RateFault::single_precision;
    cd.COUNT(J, L, IS) = m;
    cd.ERRC(J, L, IS) = err;
  }
  return RateFault::none;
}

// One point of one source: its counts, then its rates.
void read_point(TextFile& f, const BackgroundRates& SXMP, std::int32_t L, std::int32_t IS,
                std::string& what, CountingData& cd, RawCounts& raw) {
  for (std::int32_t I = 1; I <= cd.NR(IS); ++I) {
    counts_what(what, I, L);
    what += " of source ";
    what += std::to_string(IS);
    double c[NCHANNEL];
    read_counts(f, what, c);
    for (std::int32_t J = 1; J <= NCHANNEL; ++J) raw.SRC(J, I, L, IS) = c[J - 1];
  }
  const RateFault fault = point_rates(raw, SXMP, L, IS, cd);
  if (fault == RateFault::dead_time)
    f.refuse("the D rate of point " + std::to_string(L) + " of source " + std::to_string(IS) +
             " is more than a counter with a dead time of " + six(cd.corrections.clock->dead_time_s * 1e6) +
             " us can count; check the dead time, its kind and the counting time");
  if (fault != RateFault::none)
    f.refuse("the net count rates per mass of point " + std::to_string(L) + " of source " +
             std::to_string(IS) +
             " are beyond single precision; check the counts, the mass and the counting time");
}

// Sources file after its header.
void read_sources(Io& io, TextFile& f, const BackgroundRates& SXMP, CountingData& cd, RawCounts& raw) {
  const Layout h = read_layout(io, f, 1, &cd.MASS);
  cd.NS = h.NS;
  cd.NP = h.NP;
  check_blocks(f, h, false);
  std::string what;
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    auto line = f.read();
    const std::string time = numbered("counting time [s] of source", IS);
    cd.T(IS) = positive(f, line.real32("the " + time), time);
    no_decimal_comma(f, "the " + time);
    const std::string reps_what = numbered("the number of repetitions of source", IS);
    cd.NR(IS) = in_range(f, line.int32(reps_what), 1, MAXREP, reps_what);
    leftover(io, f, "the counting time and repetitions of source " + std::to_string(IS));
    for (std::int32_t L = 1; L <= cd.NP; ++L) read_point(f, SXMP, L, IS, what, cd, raw);
  }
}

}  // namespace

void DATAEXP(Io& io, CountingData& cd, RawCounts* kept) {
  // Filled aside, so that a file refused half-way leaves the caller's data as
  // they were.
  auto raw = std::make_unique<RawCounts>();
  std::string background_name, background_sha256;
  CountingHeader background_header;
  if (io.decisions.reads_background()) {
    const auto file = open_named(io, CountingFile::background);
    io.report.check_input(file->name(), "the background counting file");
    background_header = read_header(*file);
    echo_header(io, background_header, "BACKGROUND: ");
    read_background(io, *file, *raw);
    background_name = file->name();
    background_sha256 = file->sha256();
  }
  BackgroundRates SXMP;
  if (!background_rates(*raw, cd.corrections, SXMP))
    throw InputError("the background file " + background_name + " holds a D rate more than a counter with a dead time of " +
                     six(cd.corrections.clock->dead_time_s * 1e6) + " us can count; check the dead time and its kind");
  const auto file = open_named(io, CountingFile::sources);
  io.report.check_input(file->name(), "the sources counting file");
  // Every input is named and none is an output: the report may replace its file.
  io.report.place();
  CountingData data;
  data.sources_header = read_header(*file);
  echo_header(io, data.sources_header, "SOURCE: ");
  data.background_header = background_header;
  data.corrections = cd.corrections;
  read_sources(io, *file, SXMP, data, *raw);
  // The digest names the bytes the counts came from; a file that cannot be
  // read again at once has no digest rather than a wrong one.
  data.background_file = background_name;
  data.background_sha256 = background_sha256;
  data.sources_file = file->name();
  data.sources_sha256 = file->sha256();
  // The later points are evaluated without background, as they always were,
  // but not without a word: a background file cut short is a likely slip.
  if (!background_name.empty() && raw->NPB < data.NP) {
    const std::int32_t first = raw->NPB + 1;
    io.notice({"notice", 0, first, 0, 0, 0,
               "the background file " + shown_name(background_name) + " has " +
                   std::to_string(raw->NPB) + " counting point(s) and the sources file " +
                   shown_name(file->name()) + " " + std::to_string(data.NP) + ", so " +
                   (first == data.NP ? "point " + std::to_string(first) + " is"
                                     : "points " + std::to_string(first) + " to " + std::to_string(data.NP) +
                                           " are") +
                   " evaluated without background"});
  }
  cd = data;
  if (kept) *kept = *raw;
}

Fault rates_from_counts(const RawCounts& raw, CountingData& cd) {
  BackgroundRates SXMP;
  if (!background_rates(raw, cd.corrections, SXMP))
    return "a background D rate is more than the counter can count at its dead time";
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS)
    for (std::int32_t L = 1; L <= cd.NP; ++L)
      if (const RateFault f = point_rates(raw, SXMP, L, IS, cd); f != RateFault::none)
        return f == RateFault::dead_time ? "a D rate is more than the counter can count at its dead time"
                                         : "a rate per mass is beyond the range of single precision";
  return nullptr;
}

void echo_corrections(Report& report, const Corrections& c) {
  if (c.decay) {
    const DecayCorrection& d = *c.decay;
    report.put(Record().slash().lit(" *** Decay corrected to ").A(d.reference.text).lit(": half-life ")
                   .A(six(d.half_life_in_unit)).lit(" ").A(d.unit).lit(" (u = ")
                   .A(six(d.half_life_uncertainty_s / (d.half_life_s / d.half_life_in_unit))).lit(" ").A(d.unit)
                   .lit("), the decay during each repetition taken whole"));
  }
  if (c.dead_time()) {
    const CountingClock& k = *c.clock;
    report.put(Record().lit(" *** Real counting times: dead time ").A(six(k.dead_time_s * 1e6)).lit(" us (u = ")
                   .A(six(k.dead_time_uncertainty_s * 1e6)).lit(" us), ")
                   .lit(k.dead_time_kind == DeadTimeKind::extending ? "extending" : "non-extending")
                   .lit(", after each D event"));
  }
  if (c.solution) {
    const SolutionIdentity& s = *c.solution;
    if (s.dilution_factor != 1 || s.dilution_factor_uncertainty != 0)
      report.put(Record().lit(" *** Dilution factor ").A(six(s.dilution_factor)).lit(" (u = ")
                     .A(six(s.dilution_factor_uncertainty)).lit("), stock over counted solution by mass"));
    for (const auto& [label, text] : {std::pair{" *** Solution: ", &s.name}, std::pair{" *** Laboratory: ", &s.laboratory},
                                      std::pair{" *** Operator: ", &s.operator_name},
                                      std::pair{" *** Certificate: ", &s.certificate}})
      if (*text) report.put(Record().lit(label).A(**text));
  }
}

double net_D_rate(const RawCounts& raw, const CountingData& cd, std::int32_t IS, std::int32_t L) {
  BackgroundRates SXMP;
  if (!background_rates(raw, cd.corrections, SXMP)) return std::numeric_limits<double>::quiet_NaN();
  const Corrections& c = cd.corrections;
  const double T = cd.T(IS);
  const double lambda = c.decay ? std::log(2.0) / c.decay->half_life_s : 0;
  double mean = 0;
  for (std::int32_t I = 1; I <= cd.NR(IS); ++I) {
    const double f = live(c, raw.SRC(CH_D, I, L, IS), T);
    if (!(f > 0)) return std::numeric_limits<double>::quiet_NaN();
    double factor = c.dilution();
    if (c.decay)
      factor *= decay_factor(lambda, repetition_start(*c.clock, T, cd.NR(IS), L, I, IS) - c.decay->reference.seconds, T);
    mean += (raw.SRC(CH_D, I, L, IS) / T / f - SXMP(CH_D, L)) / cd.MASS(IS) * factor / cd.NR(IS);
  }
  return mean;
}

std::optional<double> live_fraction(double m, double tau, DeadTimeKind kind) {
  const double y = m * tau;
  if (!(y >= 0)) return std::nullopt;
  if (kind == DeadTimeKind::non_extending) {
    if (!(y < 1)) return std::nullopt;
    return 1 - y;
  }
  // m tau = x exp(-x), x = n tau: Newton from below converges monotonically,
  // the function being concave; at y = 1/e the two branches meet.
  if (!(y < std::exp(-1.0))) return std::nullopt;
  double x = y;
  for (int k = 0; k < 100; ++k) {
    const double e = std::exp(-x);
    const double next = x - (x * e - y) / (e * (1 - x));
    if (!(next > x)) break;
    x = next;
  }
  return std::exp(-x);
}

double decay_factor(double lambda, double since_reference, double length) {
  if (lambda == 0) return 1;
  const double lt = lambda * length;
  // lambda T / (1 - exp(-lambda T)), exact also for a short interval.
  const double during = lt > 0 ? lt / -std::expm1(-lt) : 1;
  return std::exp(lambda * since_reference) * during;
}

double repetition_start(const CountingClock& clock, double length, std::int32_t NR, std::int32_t L,
                        std::int32_t I, std::int32_t IS) {
  const double before = double((L - 1) * NR + (I - 1));
  return clock.started[std::size_t(IS - 1)].seconds + before * (length + clock.gap_s);
}

}  // namespace orv
