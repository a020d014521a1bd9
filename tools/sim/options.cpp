/*
 * Turns the command line of the simulator into a checked Options value, or throws UsageError with
 * a message that names the option at fault. Parsing has two stages. First CLI11 hands each value,
 * as it meets it, to a handler that checks it alone and stores it; then the rules that join
 * several options are checked, once all of them are known. Between the stages, a few local flags
 * and optionals remember what was given, because a default in Options cannot show it. The --eta0
 * range is turned into counting points only at the end, so the order of the options on the command
 * line does not matter to it.
 */
#include "sim/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "core/input.h"
#include "core/workspace.h"

namespace orv::sim {

// The limits and defaults in this text are written out by hand, while the handlers below check
// against MAXSOURCE, MAXREP and MAXPOINT. A change to a constant, a default or a text length has
// to be made here too.
const char* const HELP =
    "Usage: orvantis-sim --nuclide NAME --kb KB --activity A --masses M1,M2,...\n"
    "                    (--eta0 FROM,TO,N | --point E1,E2,E3 ...) [options]\n"
    "\n"
    "Simulates the counts of a three-photomultiplier TDCR counter and writes them\n"
    "as the sources counting file (and, with --background, the background file)\n"
    "that orvantis reads. The counting efficiencies come from the program's own\n"
    "model: the beta spectrum of the nuclide, ionization quenching with the true\n"
    "kB, and the efficiency model with scintillation efficiency L.\n"
    "\n"
    "Nuclide and scintillator\n"
    "  --table FILE          data table in the DONNE.TAB format (default DONNE.TAB)\n"
    "  --nuclide NAME        nuclide entry of the table by name (case ignored);\n"
    "                        with --nuclide-data only the name written (default SIM)\n"
    "  --nuclide-data A,Z,CODE,EMAX\n"
    "                        the nuclide by its values: mass number, atomic number,\n"
    "                        decay and shape code, maximum beta energy [keV]\n"
    "  --scintillator N      scintillator entry number of the table (default 1)\n"
    "  --scintillator-data R,H,RHO,ZA,I\n"
    "                        radius [cm], height [cm], density [g/cm3], Z/A and mean\n"
    "                        excitation energy [keV] of the scintillator\n"
    "\n"
    "Truth\n"
    "  --kb KB               kB of the scintillator [cm/MeV]\n"
    "  --light L             scintillation efficiency L (default 0.05)\n"
    "  --statistics S        binomial, polya or poisson photoelectron statistics\n"
    "                        (default binomial)\n"
    "  --activity A          activity concentration of the solution [kBq/g = Bq/mg]\n"
    "\n"
    "Sources and counting\n"
    "  --masses M1,M2,...    source masses [mg], 1 to 12 sources\n"
    "  --time T[,T...]       counting time of one repetition [s], one for all sources\n"
    "                        or one per source (default 100)\n"
    "  --repetitions N[,N...] repetitions at every point, 1 to 15, one for all\n"
    "                        sources or one per source (default 3)\n"
    "  --eta0 FROM,TO,N      N counting points (1 to 30) with the figure of merit\n"
    "                        ETA0 = ETA1 + ETA2 + ETA3 evenly from FROM to TO\n"
    "  --pm-ratios RA,RB,RC  how --eta0 is shared among photomultipliers A, B, C\n"
    "                        (default 1.03,1.00,0.97)\n"
    "  --point E1,E2,E3      one counting point by the figures of merit of A, B, C;\n"
    "                        repeat it for every point (instead of --eta0)\n"
    "  --background AB,BC,AC,T\n"
    "                        background rates [cps] of the double coincidences and\n"
    "                        the triples (T at most each double rate), the same at\n"
    "                        every point; added to the sources and written to the\n"
    "                        background file\n"
    "  --background-time T   counting time of one background repetition [s]\n"
    "                        (default: that of source 1)\n"
    "  --background-repetitions N\n"
    "                        background repetitions per point (default: those of\n"
    "                        source 1)\n"
    "  --seed N              seed of the generator, 0 to 2^64-1 (default 1)\n"
    "\n"
    "Files\n"
    "  --sources FILE        sources counting file (default sim-src.dat)\n"
    "  --background-file FILE  background counting file (default sim-bkg.dat)\n"
    "  --id TEXT             identification of the sources file, at most 14\n"
    "                        characters (default SIM-SOURCES)\n"
    "  --background-id TEXT  the same for the background file (default SIM-BACKGROUND)\n"
    "  --date TEXT           date written in both files, at most 12 characters\n"
    "                        (default simulated)\n"
    "  --description TEXT    description line of the sources file, at most 80\n"
    "                        characters (default: the truth of the simulation)\n"
    "  --background-description TEXT\n"
    "                        the same for the background file\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Counting model. At every point the channel efficiencies effAB, effBC, effAC,\n"
    "effT of the model give the probabilities of the four exclusive coincidence\n"
    "patterns of one decay: AB only (not C) = effAB - effT, BC only = effBC - effT,\n"
    "AC only = effAC - effT, all three = effT. For every repetition the four\n"
    "pattern counts are independent Poisson variates of mean\n"
    "  activity x mass x time x probability + background pattern rate x time\n"
    "and the file gets AB = ABonly + T, BC = BConly + T, AC = AConly + T, T and\n"
    "D = ABonly + BConly + AConly + T, so D = AB + BC + AC - 2T holds exactly. The\n"
    "background repetitions are drawn the same way from the background rates. The\n"
    "per-point values of both files are the simulated ETA0 of each point.\n"
    "\n"
    "Generator. xoshiro256** (Blackman and Vigna): the 256-bit state is filled\n"
    "with four successive outputs of splitmix64 started at the seed; the\n"
    "background file uses a second stream, filled with the next four outputs, so\n"
    "the sources counts do not change with the background options. A uniform\n"
    "variate is the 53 high bits of an output times 2^-53. The draws are made\n"
    "source by source, point by point, repetition by repetition, in the order AB\n"
    "only, BC only, AC only, all three.\n"
    "\n"
    "Sampler. Means below 10: inversion, adding the Poisson probabilities from\n"
    "k = 0 until they pass one uniform variate. Means of 10 or more: the\n"
    "transformed rejection method with squeeze PTRS of W. Hoermann (Insurance:\n"
    "Mathematics and Economics 12, 1993, 39-45), with ln k! from exact values\n"
    "below 10 and the Stirling series above. Both are exact up to the rounding of\n"
    "double arithmetic; neither uses the standard library's distributions, so one\n"
    "seed gives the same files on every machine.\n"
    "\n"
    "Exit status: 0 files written, 1 the table or a file could not be read or\n"
    "written, 2 a bad option or an option value the model cannot take.\n";

namespace {

// Being noreturn, it lets the callers dereference their optionals right after the check that leads
// here.
[[noreturn]] void refuse(const std::string& option, const std::string& expected, const std::string& found) {
  throw UsageError(option + ": expected " + expected + ", found \"" + found + "\"");
}

// Empty items are kept, so the result has at least one item: "1,,2" gives three, "1," gives two
// and an empty text gives one. The callers rely on this to refuse a stray comma, since the empty
// item counts and then fails to parse.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> items;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t comma = text.find(',', begin);
    items.push_back(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
    if (comma == std::string::npos) return items;
    begin = comma + 1;
  }
}

// A list of numbers of one kind, each checked by `ok`.
template <class T, class Parse, class Ok>
std::vector<T> list(const std::string& option, const std::string& text, const std::string& expected,
                    std::size_t least, std::size_t most, Parse parse, Ok ok) {
  // The number of items is checked before any is parsed. Whichever check fails, the message quotes
  // the whole text and not the single item, so that it matches what was typed.
  const std::vector<std::string> items = split(text);
  if (items.size() < least || items.size() > most) refuse(option, expected, text);
  std::vector<T> values;
  for (const std::string& item : items) {
    const std::optional<T> v = parse(item);
    if (!v || !ok(*v)) refuse(option, expected, text);
    values.push_back(*v);
  }
  return values;
}

// The comparison is false for NaN and isfinite shuts out infinity, so both are refused wherever
// these two serve as the check.
bool finite_positive(double v) { return std::isfinite(v) && v > 0; }
bool finite_not_negative(double v) { return std::isfinite(v) && v >= 0; }

// One number over the whole text; ok is tested only once the parse has given a value.
double real64(const std::string& option, const std::string& text, const std::string& expected,
              bool (*ok)(double)) {
  const std::optional<double> v = parse_real64(text);
  if (!v || !ok(*v)) refuse(option, expected, text);
  return *v;
}

// Keeps a text fit for one line of a counting file: a line break inside it would shift the lines
// that follow. The cast to unsigned char matters where char is signed, as bytes of 0x80 and above
// would otherwise be negative and be taken for control characters.
std::string header_text(const std::string& option, const std::string& text, std::size_t most) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      refuse(option, "a text on one line without control characters", text);
  // The length is counted in bytes, so a letter that takes two bytes in UTF-8 uses up two of the
  // characters allowed.
  if (text.size() > most) refuse(option, "a text of at most " + std::to_string(most) + " characters", text);
  return text;
}

// Only an empty name is refused here; whether the file can be opened is not tried during parsing.
std::string file_name(const std::string& option, const std::string& text) {
  if (text.empty()) refuse(option, "a file name", text);
  return text;
}

// The --eta0 values as typed, kept until all options are read. After eta0_range both ends are
// positive and n is from 1 to MAXPOINT.
struct Range {
  double from = 0, to = 0;
  std::int32_t n = 0;
};

// The ends may come in either order: nothing asks for FROM to be below TO, and a falling range
// gives falling points.
Range eta0_range(const std::string& option, const std::string& text) {
  const std::string expected = "FROM,TO,N: two positive figures of merit and 1 to " +
                               std::to_string(MAXPOINT) + " counting points";
  const std::vector<std::string> items = split(text);
  if (items.size() != 3) refuse(option, expected, text);
  const auto from = parse_real64(items[0]), to = parse_real64(items[1]);
  const auto n = parse_int32(items[2]);
  // The three presence tests come first, so the short-circuit keeps an empty optional from being
  // dereferenced.
  if (!from || !to || !n || !finite_positive(*from) || !finite_positive(*to) || *n < 1 || *n > MAXPOINT)
    refuse(option, expected, text);
  return {*from, *to, *n};
}

// Exactly three finite positive numbers, given to the photomultipliers in the order typed. It
// serves both the ratios and the single points.
Triple triple(const std::string& option, const std::string& text, const std::string& expected) {
  const auto v = list<double>(option, text, expected, 3, 3, parse_real64, finite_positive);
  return {v[0], v[1], v[2]};
}

}  // namespace

// Throws UsageError at the first fault found. With --help or --version it returns early, before
// the required options are checked, so the caller must look at those two flags before using the
// rest.
Options parse_options(const std::vector<std::string>& args) {
  Options o;
  // These record that an option was given. The value cannot tell: 0 is a legal kB and a legal
  // activity, and an entry number or a background name may be typed equal to its default.
  bool have_kb = false, have_activity = false, background_named = false, scintillator_entry = false;
  // Held back because --pm-ratios may come before or after --eta0, and the points need both.
  std::optional<Range> range;
  std::optional<Triple> ratios;

  using Handler = std::function<void(const std::string& option, const std::string& value)>;
  // The handlers hold references to o and to the locals above, so they may be called only while
  // this function runs. They throw on a bad value and so leave the parse at once.
  const std::map<std::string, Handler> handlers = {
      {"--table", [&](const auto& opt, const auto& v) { o.table = file_name(opt, v); }},
      {"--nuclide", [&](const auto& opt, const auto& v) {
         // An empty nuclide later means that the option was not given, so an empty name must not
         // get through.
         if (v.empty()) refuse(opt, "a nuclide name", v);
         o.nuclide = header_text(opt, v, 9);
       }},
      {"--nuclide-data", [&](const auto& opt, const auto& v) {
         const std::string expected =
             "A,Z,CODE,EMAX: a mass number of 1 or more, an atomic number of 0 or more, a whole "
             "decay and shape code and a positive maximum beta energy [keV]";
         const std::vector<std::string> items = split(v);
         if (items.size() != 4) refuse(opt, expected, v);
         const auto A = parse_real32(items[0]), Z = parse_real32(items[1]), E = parse_real32(items[3]);
         const auto code = parse_int32(items[2]);
         // The ranges are written as negated comparisons so that NaN, for which every comparison
         // is false, is refused too.
         if (!A || !Z || !code || !E || !(*A >= 1) || !(*Z >= 0) || !(*E > 0)) refuse(opt, expected, v);
         o.nuclide_values = NuclideValues{*A, *Z, *code, *E};
       }},
      {"--scintillator", [&](const auto& opt, const auto& v) {
         const auto n = parse_int32(v);
         if (!n || *n < 1) refuse(opt, "a scintillator entry number of 1 or more", v);
         o.scintillator = *n;
         scintillator_entry = true;
       }},
      {"--scintillator-data", [&](const auto& opt, const auto& v) {
         const auto x = list<float>(opt, v,
                                    "R,H,RHO,ZA,I: five positive numbers (radius and height [cm], density "
                                    "[g/cm3], Z/A, mean excitation energy [keV])",
                                    5, 5, parse_real32, [](float f) { return std::isfinite(f) && f > 0; });
         o.scintillator_values = ScintillatorValues{x[0], x[1], x[2], x[3], x[4]};
       }},
      {"--kb", [&](const auto& opt, const auto& v) {
         o.kB = real64(opt, v, "a kB value of 0 or more [cm/MeV]", finite_not_negative);
         have_kb = true;
       }},
      {"--light", [&](const auto& opt, const auto& v) {
         o.PARL = real64(opt, v, "a positive scintillation efficiency", finite_positive);
       }},
      {"--statistics", [&](const auto& opt, const auto& v) {
         std::string s;
         // The cast is needed because tolower is undefined for negative values other than EOF,
         // which a signed char may hold.
         for (const char c : v) s += char(std::tolower(static_cast<unsigned char>(c)));
         if (s == "binomial" || s == "b") o.statistics = Statistics::binomial;
         else if (s == "polya" || s == "p") o.statistics = Statistics::polya;
         else if (s == "poisson") o.statistics = Statistics::poisson;
         else refuse(opt, "binomial, polya or poisson", v);
       }},
      {"--activity", [&](const auto& opt, const auto& v) {
         o.activity = real64(opt, v, "an activity concentration of 0 or more [kBq/g]", finite_not_negative);
         have_activity = true;
       }},
      {"--masses", [&](const auto& opt, const auto& v) {
         // The whole list is replaced at each use: a second --masses does not add sources to the
         // first.
         o.masses = list<float>(opt, v,
                                "1 to " + std::to_string(MAXSOURCE) +
                                    " source masses [mg], positive numbers separated by commas",
                                1, MAXSOURCE, parse_real32, [](float f) { return std::isfinite(f) && f > 0; });
       }},
      {"--time", [&](const auto& opt, const auto& v) {
         o.times = list<float>(opt, v, "positive counting times [s] separated by commas", 1, MAXSOURCE,
                               parse_real32, [](float f) { return std::isfinite(f) && f > 0; });
       }},
      {"--repetitions", [&](const auto& opt, const auto& v) {
         o.repetitions = list<std::int32_t>(
             opt, v, "numbers of repetitions from 1 to " + std::to_string(MAXREP) + " separated by commas", 1,
             MAXSOURCE, parse_int32, [](std::int32_t n) { return n >= 1 && n <= MAXREP; });
       }},
      {"--eta0", [&](const auto& opt, const auto& v) { range = eta0_range(opt, v); }},
      {"--pm-ratios", [&](const auto& opt, const auto& v) {
         // Only the proportions count, since the expansion divides by their sum: 2,2,2 shares the
         // figure of merit just as 1,1,1 does.
         ratios = triple(opt, v, "RA,RB,RC: three positive numbers");
       }},
      {"--point", [&](const auto& opt, const auto& v) {
         // Unlike the other options, --point adds up over its repeats, so the limit is tested
         // before each addition and the first point too many is refused.
         if (o.points.size() == std::size_t(MAXPOINT))
           refuse(opt, "at most " + std::to_string(MAXPOINT) + " counting points", v);
         o.points.push_back(triple(opt, v, "E1,E2,E3: three positive figures of merit"));
       }},
      {"--background", [&](const auto& opt, const auto& v) {
         const std::string expected =
             "AB,BC,AC,T: four background rates of 0 or more [cps], T at most each of the others";
         const auto r = list<double>(opt, v, expected, 4, 4, parse_real64, finite_not_negative);
         // A triple coincidence is also counted in every double channel, so a T above one of them
         // would make the rate of that exclusive pattern negative. Rates 5,4,3,2 leave 3, 2 and 1
         // for the patterns AB only, BC only and AC only; 5,4,1,2 is refused.
         if (r[3] > r[0] || r[3] > r[1] || r[3] > r[2]) refuse(opt, expected, v);
         o.background = std::array<double, 4>{r[0], r[1], r[2], r[3]};
       }},
      {"--background-time", [&](const auto& opt, const auto& v) {
         const auto t = parse_real32(v);
         if (!t || !std::isfinite(*t) || !(*t > 0)) refuse(opt, "a positive counting time [s]", v);
         o.background_time = *t;
       }},
      {"--background-repetitions", [&](const auto& opt, const auto& v) {
         const auto n = parse_int32(v);
         if (!n || *n < 1 || *n > MAXREP)
           refuse(opt, "a number of repetitions from 1 to " + std::to_string(MAXREP), v);
         o.background_repetitions = *n;
       }},
      {"--seed", [&](const auto& opt, const auto& v) {
         std::uint64_t seed = 0;
         // from_chars takes neither a sign nor leading blanks for an unsigned type, and it reports
         // a number beyond 64 bits through ec. The test of ptr catches a tail it did not read, as
         // in "12x".
         const auto r = std::from_chars(v.data(), v.data() + v.size(), seed);
         if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size())
           refuse(opt, "a whole number from 0 to 18446744073709551615", v);
         o.seed = seed;
       }},
      {"--id", [&](const auto& opt, const auto& v) { o.id = header_text(opt, v, 14); }},
      {"--background-id", [&](const auto& opt, const auto& v) {
         o.background_id = header_text(opt, v, 14);
         // Naming the background file or its identification counts as a background option, which
         // the last check refuses when there is no --background.
         background_named = true;
       }},
      {"--date", [&](const auto& opt, const auto& v) { o.date = header_text(opt, v, 12); }},
      {"--description", [&](const auto& opt, const auto& v) { o.description = header_text(opt, v, 80); }},
      {"--background-description",
       [&](const auto& opt, const auto& v) { o.background_description = header_text(opt, v, 80); }},
      {"--sources", [&](const auto& opt, const auto& v) { o.sources_file = file_name(opt, v); }},
      {"--background-file", [&](const auto& opt, const auto& v) {
         o.background_file = file_name(opt, v);
         background_named = true;
       }},
  };

  // --help stops the parsing: what follows it is not looked at.
  std::vector<std::string> taken;
  // This pass runs before CLI11 sees anything, so --help wins even after a bad option, and even
  // where it stands as the value of another one, as in "--id --help".
  for (const std::string& arg : args) {
    if (arg == "--help") {
      o.help = true;
      return o;
    }
    taken.push_back(arg);
  }

  CLI::App app("orvantis-sim");
  // Called without a name, this removes CLI11's own help flag; help has been dealt with by the
  // loop above.
  app.set_help_flag();
  // Unknown arguments are collected instead of thrown, so that the check after the parse can
  // report the first of them in this program's own words.
  app.allow_extras();
  app.add_flag("--version", o.version);
  for (const auto& [name, handler] : handlers) {
    // Each value is taken when it is met, so the last of a repeated option
    // wins and the first bad value is the one reported.
    app.add_option(name)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->trigger_on_parse()
        ->each([&handler = handler, name = name](const std::string& v) { handler(name, v); });
  }
  // CLI11 takes a vector of arguments last first, as it pops them off the back.
  std::reverse(taken.begin(), taken.end());
  // ArgumentMismatch derives from ParseError, so it has to be caught first.
  try {
    app.parse(taken);
  } catch (const CLI::ArgumentMismatch& e) {
    // The part before the colon is kept as the name of the option. Without a colon, find gives
    // npos and the whole text stays.
    const std::string what = e.what();
    throw UsageError(what.substr(0, what.find(':')) + ": a value is missing");
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  if (!app.remaining().empty())
    throw UsageError("unknown option \"" + app.remaining().front() + "\" (see orvantis-sim --help)");
  // This comes after the parse, so a bad value or an unknown option is still reported next to
  // --version, but the required options are not asked for.
  if (o.version) return o;

  // Either option will do, and both together are allowed: the values then describe the nuclide and
  // the name is only what gets written. The SIM default has to be set after this check, or a
  // missing name would no longer show.
  if (o.nuclide.empty() && !o.nuclide_values) throw UsageError("--nuclide or --nuclide-data is required");
  if (o.nuclide_values && o.nuclide.empty()) o.nuclide = "SIM";
  if (scintillator_entry && o.scintillator_values)
    throw UsageError("--scintillator and --scintillator-data exclude each other");
  if (!have_kb) throw UsageError("--kb is required");
  if (!have_activity) throw UsageError("--activity is required");
  if (o.masses.empty()) throw UsageError("--masses is required");
  // Needs the masses, so it runs after the check that they are there. With three masses, one or
  // three values pass and two are refused. A single value is left as it is, not copied out per
  // source.
  const auto per_source = [&](const std::string& option, std::size_t n) {
    if (n != 1 && n != o.masses.size())
      throw UsageError(option + ": expected one value or one per source (" + std::to_string(o.masses.size()) +
                       "), found " + std::to_string(n));
  };
  per_source("--time", o.times.size());
  per_source("--repetitions", o.repetitions.size());

  // Must stand before the expansion below, which fills o.points itself and would make every --eta0
  // look like a clash.
  if (range && !o.points.empty()) throw UsageError("--eta0 and --point exclude each other");
  if (ratios && !range) throw UsageError("--pm-ratios needs --eta0");
  if (range) {
    const Triple r = ratios.value_or(Triple{1.03, 1.00, 0.97});
    const double sum = r.ETA1 + r.ETA2 + r.ETA3;
    for (std::int32_t j = 0; j < range->n; ++j) {
      // FROM 6, TO 12, N 4 gives 6, 8, 10 and 12. A single point takes FROM, as the division by n
      // - 1 would be by zero. The product with j is formed in double before the division, so no
      // step is lost to whole-number rounding.
      const double ETA0 = range->n == 1 ? range->from : range->from + (range->to - range->from) * j / (range->n - 1);
      // Dividing by the sum makes the three shares add up to ETA0 whatever the scale of the
      // ratios. The default ratios sum to 3, so an ETA0 of 6 is split into 2.06, 2.00 and 1.94.
      o.points.push_back({ETA0 * r.ETA1 / sum, ETA0 * r.ETA2 / sum, ETA0 * r.ETA3 / sum});
    }
  }
  if (o.points.empty()) throw UsageError("the counting points are required: --eta0 or --point");
  // An option that would have no effect is refused rather than passed over. The times, repetitions
  // and description are optionals and show by themselves whether they were given; the file name
  // and identification need the flag.
  if (!o.background && (o.background_time || o.background_repetitions || o.background_description ||
                        background_named))
    throw UsageError("the background options need --background");
  return o;
}

}  // namespace orv::sim
