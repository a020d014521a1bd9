/*
 * Turns options into a plan, the plan into detection probabilities, and these into Poisson counts
 * laid out as counting files. Counts are drawn for four patterns that exclude each other (AB only,
 * BC only, AC only, all three) and then added up into channels, which gives the channels their
 * correlation. The plan comes first because it holds masses and times as the files will show them,
 * and later steps compute from those rounded values. Sources and background use separate random
 * streams of one seed, so neither shifts the other's draws.
 */
#include "sim/simulate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "efficiency/efficiency.h"
#include "core/format.h"
#include "quenching/quenching.h"
#include "settings/settings.h"
#include "spectrum/spectrum.h"

namespace orv::sim {

namespace {

// Far below the 2^53 up to which a double holds every whole count.
constexpr double LARGEST_MEAN = 1e15;

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string lower(std::string s) {
  // The cast is needed because tolower is undefined for negative values other than EOF, which a
  // plain char above 127 can be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Six significant digits, for computed values in messages.
const NuclideEntry& find_nuclide(const DataTable& t, const Options& o) {
  // Case and outer blanks are ignored, and the first match wins when names repeat. The result
  // refers into `t`, so the table must outlive it.
  for (const NuclideEntry& e : t.nuclides)
    if (lower(trimmed(e.NUCL)) == lower(trimmed(o.nuclide))) return e;
  std::string names;
  for (const NuclideEntry& e : t.nuclides) names += (names.empty() ? "" : ", ") + trimmed(e.NUCL);
  throw UsageError("--nuclide: the table " + o.table + " has no nuclide entry named \"" + o.nuclide + "\"" +
                   (names.empty() ? std::string(" (it has none)") : " (it has " + names + ")"));
}

// Returns the value as rounded for the file, so that the simulated truth and the written header
// agree. With 2 decimals, for example, 0.004 would be written as 0.00 and is refused. The negated
// test refuses NaN too.
float written_positive(float v, int decimals, const std::string& what) {
  const float w = as_written(v, decimals);
  if (!(w > 0))
    throw UsageError(what + " " + shown(v) + " would be written as " + format_fixed(decimals, v) +
                     "; the smallest that can be written is " + format_fixed(decimals, std::pow(10.0, -decimals)));
  return w;
}

}  // namespace

Plan make_plan(const Options& o) {
  Plan p;
  Settings& s = p.settings;
  s.model.statistics = o.statistics;
  s.PARL = o.PARL;

  DataTable table;
  if (!o.nuclide_values || !o.scintillator_values) {
    // Opening the file first separates a wrong file name, a usage error, from a table whose
    // content cannot be read, which read_data_table reports as InputError.
    if (!TextFile::open(o.table)) throw UsageError("--table: the data table " + o.table + " cannot be opened");
    table = read_data_table(o.table);
  }

  if (o.nuclide_values) {
    NuclideEntry e;
    e.NUCL = o.nuclide;
    e.A.v = o.nuclide_values->A;
    e.Z.v = o.nuclide_values->Z;
    e.INTER = o.nuclide_values->INTER;
    e.EMA.v = o.nuclide_values->EMA;
    e.A.where = e.Z.where = e.EMA.where = "--nuclide-data";
    set_nuclide(s, e);
    p.NUCL = o.nuclide;
  } else {
    const NuclideEntry& e = find_nuclide(table, o);
    set_nuclide(s, e);
    p.NUCL = trimmed(e.NUCL);
  }

  if (o.scintillator_values) {
    const ScintillatorValues& v = *o.scintillator_values;
    s.R = v.R;
    s.H = v.H;
    s.RO = v.RO;
    s.ZA = v.ZA;
    s.EJ = v.EJ;
  } else {
    const auto n = std::int32_t(table.scintillators.size());
    if (o.scintillator > n)
      throw UsageError("--scintillator: the table " + o.table + " has " + std::to_string(n) +
                       " scintillator entries, found \"" + std::to_string(o.scintillator) + "\"");
    // Entry numbers start at 1, so number 1 is element 0. The number must already be at least 1
    // here, since only the upper end is compared with the table.
    set_scintillator(s, table.scintillators[std::size_t(o.scintillator - 1)], o.scintillator);
  }

  p.kB = o.kB;
  p.activity = o.activity;
  const std::size_t NS = o.masses.size();
  for (std::size_t i = 0; i < NS; ++i) {
    p.MASS.push_back(written_positive(o.masses[i], MASS_DECIMALS, "--masses: the mass"));
    // A single time or repetition number serves all sources; otherwise the list must be as long as
    // the masses, because it is indexed by source.
    p.T.push_back(written_positive(o.times[o.times.size() == 1 ? 0 : i], TIME_DECIMALS, "--time: the time"));
    p.NR.push_back(o.repetitions[o.repetitions.size() == 1 ? 0 : i]);
  }
  p.points = o.points;
  if (o.background) {
    Background b;
    b.rates = *o.background;
    // Without values of its own, the background takes the time and repetitions of the first
    // source.
    b.TMP = written_positive(o.background_time.value_or(o.times[0]), TIME_DECIMALS, "--background-time: the time");
    b.NREPS = o.background_repetitions.value_or(o.repetitions[0]);
    p.background = b;
  }
  p.seed = o.seed;
  return p;
}

std::vector<PointModel> point_models(const Plan& p) {
  const Settings& s = p.settings;
  const auto sp = std::make_unique<Spectrum>();
  // The order is fixed: SPECTB fills the energies that FJON needs, and EFFIC2 below needs the
  // results of both. None of this depends on the figures of merit, so it is done once for all
  // points. A null return means success, otherwise it is the reason for the refusal.
  if (const char* why = SPECTB(s.NA, s.NM, s.ISIGNE, s.EMAX, s.IFORBN, s.NCAN, sp->EB, sp->SPEB))
    throw UsageError("the spectrum of " + p.NUCL + " cannot be tabulated: " + why);
  if (const char* why = FJON(s.NCAN, sp->EB, p.kB, s.R, s.H, s.RO, s.ZA, s.EJ, sp->FE))
    throw UsageError("the quenched energies cannot be computed: " + std::string(why));

  std::vector<PointModel> models;
  for (std::size_t j = 0; j < p.points.size(); ++j) {
    const Triple& e = p.points[j];
    PointModel m;
    if (EFFIC2(e.ETA1, e.ETA2, e.ETA3, s.PARL, s.PAR3(), s.NCAN, sp->FE, sp->SPEB, m.CEAB, m.CEBC, m.CEAC, m.CET,
               m.CED, m.PHEL) != nullptr)
      throw UsageError("counting point " + std::to_string(j + 1) + ": the figures of merit " +
                       shown(e.ETA1, 6) + ", " + shown(e.ETA2, 6) + ", " + shown(e.ETA3, 6) +
                       " are outside the " +
                       (s.model.statistics == Statistics::poisson ? std::string("Poisson model")
                        : s.model.statistics == Statistics::binomial ? std::string("binomial model (each, and each sum of two or three, must stay below 3)")
                                      : std::string("Polya model")));
    // AB only = AB - T and so on; rounding must not make a probability negative.
    m.patterns = {std::max(0.0, m.CEAB - m.CET), std::max(0.0, m.CEBC - m.CET), std::max(0.0, m.CEAC - m.CET),
                  std::max(0.0, m.CET)};
    models.push_back(m);
  }
  return models;
}

// A triple event also counts in each double channel. Pattern counts 5, 3, 2 and 10 give AB 15, BC
// 13, AC 12, T 10 and, for the last channel, 20 events seen by at least two photomultipliers.
Counts draw_repetition(Xoshiro256& g, const std::array<double, 4>& means) {
  std::array<std::int64_t, 4> n{};
  for (std::size_t k = 0; k < 4; ++k) n[k] = poisson(g, means[k]);
  const std::int64_t T = n[3];
  return {n[0] + T, n[1] + T, n[2] + T, T, n[0] + n[1] + n[2] + T};
}

// Channel rates include the triples, so T is taken off each double: 0.5, 0.4, 0.3, 0.1 become 0.4,
// 0.3, 0.2, 0.1. T must not exceed any double rate, or a mean would be negative.
std::array<double, 4> background_patterns(const std::array<double, 4>& rates) {
  const double T = rates[3];
  return {rates[0] - T, rates[1] - T, rates[2] - T, T};
}

namespace {

void check_means(const std::array<double, 4>& means, const std::string& where) {
  // Written as a negated comparison so that a NaN mean is refused as well.
  for (const double m : means)
    if (!(m <= LARGEST_MEAN))
      throw UsageError(where + ": a mean count of " + shown(m, 6) +
                       " per repetition is more than the simulator draws (1e15)");
}

}  // namespace

std::vector<Block> simulate_sources(const Plan& p, const std::vector<PointModel>& models) {
  const std::array<double, 4> bkg = p.background ? background_patterns(p.background->rates) : std::array<double, 4>{};
  // One generator runs through all sources, points and repetitions in turn, so changing the
  // repetitions of one source changes the draws of those after it.
  Xoshiro256 g(p.seed, 0);
  std::vector<Block> blocks;
  for (std::size_t IS = 0; IS < p.MASS.size(); ++IS) {
    Block b{p.T[IS], p.NR[IS], {}};
    const double decays = p.activity * double(p.MASS[IS]) * double(p.T[IS]);
    for (std::size_t L = 0; L < models.size(); ++L) {
      std::array<double, 4> means{};
      // Bq/mg times mg times s gives decays: 10 x 20 x 100 = 20000. With a pattern probability of
      // 0.3 and a background of 0.4 per second, the mean is 6000 + 40 = 6040.
      for (std::size_t k = 0; k < 4; ++k) means[k] = decays * models[L].patterns[k] + bkg[k] * double(p.T[IS]);
      check_means(means, "source " + std::to_string(IS + 1) + ", counting point " + std::to_string(L + 1));
      for (std::int32_t I = 0; I < b.NR; ++I) b.counts.push_back(draw_repetition(g, means));
    }
    blocks.push_back(std::move(b));
  }
  return blocks;
}

// Needs a plan with a background. The means are the same at every point, as the rates do not
// depend on the figures of merit, but each point gets fresh draws.
Block simulate_background(const Plan& p) {
  const Background& bg = *p.background;
  const std::array<double, 4> rates = background_patterns(bg.rates);
  std::array<double, 4> means{};
  for (std::size_t k = 0; k < 4; ++k) means[k] = rates[k] * double(bg.TMP);
  check_means(means, "the background");
  Xoshiro256 g(p.seed, 1);
  Block b{bg.TMP, bg.NREPS, {}};
  for (std::size_t L = 0; L < p.points.size(); ++L)
    for (std::int32_t I = 0; I < b.NR; ++I) b.counts.push_back(draw_repetition(g, means));
  return b;
}

namespace {

CountingFile file_of(const Plan& p, const Options& o) {
  CountingFile f;
  f.nuclide = p.NUCL;
  f.date = o.date;
  f.masses = p.MASS;
  for (const Triple& e : p.points) f.point_values.push_back(e.ETA1 + e.ETA2 + e.ETA3);
  return f;
}

}  // namespace

CountingFile sources_file(const Plan& p, const Options& o, const std::vector<Block>& blocks) {
  CountingFile f = file_of(p, o);
  f.id = o.id;
  // Only the generated text is cut to 80 characters; a description from the options is used as
  // given.
  f.description = o.description.value_or(
      ("Simulated " + p.NUCL + ": kB " + shown(p.kB) + " cm/MeV, L " + shown(p.settings.PARL) +
       ", " + statistics_label(p.settings.model.statistics) + ", " + shown(p.activity) + " kBq/g, seed " +
       std::to_string(p.seed))
          .substr(0, 80));
  f.blocks = blocks;
  return f;
}

CountingFile background_file(const Plan& p, const Options& o, const Block& block) {
  CountingFile f = file_of(p, o);
  f.id = o.background_id;
  const std::array<double, 4>& r = p.background->rates;
  f.description = o.background_description.value_or(
      ("Simulated background: AB " + shown(r[0]) + ", BC " + shown(r[1]) + ", AC " + shown(r[2]) + ", T " +
       shown(r[3]) + " cps at every point, seed " + std::to_string(p.seed))
          .substr(0, 80));
  // One block serves the whole file, however many sources the plan has.
  f.blocks = {block};
  return f;
}

}  // namespace orv::sim
