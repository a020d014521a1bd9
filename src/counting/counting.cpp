#include "counting/counting.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "core/ending.h"
#include "core/format.h"
#include "core/sha256.h"

namespace orv {

namespace {

// Mean background rate [cps] by channel and point; zero where there is none.
using BackgroundRates = Fixed<double, NCHANNEL, MAXPOINT>;

constexpr std::size_t NAME_LENGTH = 14;


struct Header {
  std::string identification;  // 14 characters
  std::string date;            // 12 characters
  std::string description;     // 80 characters
};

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

// Asks for a file name until one opens; a plain path, read only. The whole
// name is tried first; answers files written for a reader that kept only 14
// characters still work, with a notice, when the whole name is no file.
std::unique_ptr<TextFile> open_named(Io& io, CountingFile which) {
  for (;;) {
    const std::string name = without_trailing_blanks(io.decisions.file_name(which));
    if (auto file = TextFile::open(name)) return file;
    if (name.size() > NAME_LENGTH) {
      const std::string cut = without_trailing_blanks(name.substr(0, NAME_LENGTH));
      if (auto file = TextFile::open(cut)) {
        io.notice({"notice", 0, 0, 0, 0, 0,
                   "no file " + shown_name(name) + " can be read, so " + shown_name(cut) +
                       ", its first 14 characters, is read instead"});
        return file;
      }
    }
    io.screen.put(Record().lit(" ***  SUCH A FILE DO NOT EXISTS  !!!"));
    io.notice({"notice", 0, 0, 0, 0, 0, "the name tried was " + shown_name(name)});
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

// The number of sources and points, the masses and the per-point values,
// which open both kinds of file. Returns the number of sources.
std::int32_t read_layout(TextFile& f, std::int32_t least_sources, std::int32_t& NP,
                         PerSource<float>* MASS) {
  auto counts = f.read();
  const std::int32_t NS =
      in_range(f, counts.int32("the number of sources"), least_sources, MAXSOURCE,
               "the number of sources");
  NP = in_range(f, counts.int32("the number of counting points"), 1, MAXPOINT,
                "the number of counting points");
  auto masses = f.read();
  for (std::int32_t IS = 1; IS <= NS; ++IS) {
    const std::string quantity = numbered("mass [mg] of source", IS);
    const float m = masses.real32("the " + quantity);
    if (MASS) (*MASS)(IS) = positive(f, m, quantity);
  }
  auto values = f.read();
  for (std::int32_t L = 1; L <= NP; ++L) values.real32(numbered("the value of counting point", L));
  return NS;
}

void counts_what(std::string& what, std::int32_t I, std::int32_t L) {
  what.assign("the counts AB, BC, AC, T, D of repetition ");
  what += std::to_string(I);
  what += " at point ";
  what += std::to_string(L);
}

// Mean background rate [cps] of every channel at every point of the kept
// background counts.
void background_rates(const RawCounts& raw, BackgroundRates& SXMP) {
  if (!raw.background) return;
  for (std::int32_t L = 1; L <= raw.NPB; ++L)
    for (std::int32_t I = 1; I <= raw.NREPS; ++I)
      for (std::int32_t J = 1; J <= NCHANNEL; ++J)
        SXMP(J, L) += raw.BKG(J, I, L) / (double(raw.NREPS) * double(raw.TMP));
}

// Background file after its header: the counts of every repetition at every
// point it lists (raw.NPB of them). Its masses are read and not used.
void read_background(TextFile& f, RawCounts& raw) {
  read_layout(f, 0, raw.NPB, nullptr);
  auto line = f.read();
  raw.TMP = positive(f, line.real32("the background counting time [s]"),
                     "background counting time [s]");
  raw.NREPS = in_range(f, line.int32("the number of background repetitions"), 1, MAXREP,
                       "the number of background repetitions");
  raw.background = true;
  std::string what;
  for (std::int32_t L = 1; L <= raw.NPB; ++L) {
    for (std::int32_t I = 1; I <= raw.NREPS; ++I) {
      counts_what(what, I, L);
      auto counts = f.read();
      for (std::int32_t J = 1; J <= NCHANNEL; ++J) raw.BKG(J, I, L) = counts.real64(what);
    }
  }
}

// One point of one source from its counts: the net rates per mass of its
// repetitions, their mean and the standard deviation of the mean. False when
// they are beyond single precision.
bool point_rates(const RawCounts& raw, const BackgroundRates& SXMP, std::int32_t L,
                 std::int32_t IS, CountingData& cd) {
  const std::int32_t NR = cd.NR(IS);
  const double T = cd.T(IS);
  const double MASS = cd.MASS(IS);
  Fixed<double, NCHANNEL, MAXREP> x;
  Fixed<double, NCHANNEL> mean;
  for (std::int32_t I = 1; I <= NR; ++I) {
    for (std::int32_t J = 1; J <= NCHANNEL; ++J) {
      x(J, I) = (raw.SRC(J, I, L, IS) / T - SXMP(J, L)) / MASS;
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
    if (!std::isfinite(m) || !std::isfinite(err)) return false;
    cd.COUNT(J, L, IS) = m;
    cd.ERRC(J, L, IS) = err;
  }
  return true;
}

// One point of one source: its counts, then its rates.
void read_point(TextFile& f, const BackgroundRates& SXMP, std::int32_t L, std::int32_t IS,
                std::string& what, CountingData& cd, RawCounts& raw) {
  for (std::int32_t I = 1; I <= cd.NR(IS); ++I) {
    counts_what(what, I, L);
    what += " of source ";
    what += std::to_string(IS);
    auto counts = f.read();
    for (std::int32_t J = 1; J <= NCHANNEL; ++J) raw.SRC(J, I, L, IS) = counts.real64(what);
  }
  if (!point_rates(raw, SXMP, L, IS, cd))
    f.refuse("the net count rates per mass of point " + std::to_string(L) + " of source " +
             std::to_string(IS) +
             " are beyond single precision; check the counts, the mass and the counting time");
}

// Sources file after its header.
void read_sources(TextFile& f, const BackgroundRates& SXMP, CountingData& cd, RawCounts& raw) {
  cd.NS = read_layout(f, 1, cd.NP, &cd.MASS);
  std::string what;
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    auto line = f.read();
    const std::string time = numbered("counting time [s] of source", IS);
    cd.T(IS) = positive(f, line.real32("the " + time), time);
    const std::string reps_what = numbered("the number of repetitions of source", IS);
    cd.NR(IS) = in_range(f, line.int32(reps_what), 1, MAXREP, reps_what);
    for (std::int32_t L = 1; L <= cd.NP; ++L) read_point(f, SXMP, L, IS, what, cd, raw);
  }
}

}  // namespace

void DATAEXP(Io& io, CountingData& cd, RawCounts* kept) {
  // Filled aside, so that a file refused half-way leaves the caller's data as
  // they were.
  auto raw = std::make_unique<RawCounts>();
  std::string background_name;
  if (io.decisions.reads_background()) {
    const auto file = open_named(io, CountingFile::background);
    echo_header(io, read_header(*file), "BACKGROUND: ");
    read_background(*file, *raw);
    background_name = file->name();
  }
  BackgroundRates SXMP;
  background_rates(*raw, SXMP);
  const auto file = open_named(io, CountingFile::sources);
  echo_header(io, read_header(*file), "SOURCE: ");
  CountingData data;
  read_sources(*file, SXMP, data, *raw);
  // The digest names the bytes the counts came from; a file that cannot be
  // read again at once has no digest rather than a wrong one.
  data.background_file = background_name;
  if (!background_name.empty()) data.background_sha256 = sha256_file(background_name).value_or("");
  data.sources_file = file->name();
  data.sources_sha256 = sha256_file(file->name()).value_or("");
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
  background_rates(raw, SXMP);
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS)
    for (std::int32_t L = 1; L <= cd.NP; ++L)
      if (!point_rates(raw, SXMP, L, IS, cd)) return "a rate per mass is beyond the range of single precision";
  return nullptr;
}

}  // namespace orv
