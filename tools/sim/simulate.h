// The simulation: the truth as the counting files will hold it, the channel
// efficiencies of every counting point from the program's physics, and the
// counts drawn from them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/workspace.h"
#include "sim/counting_file.h"
#include "sim/options.h"

namespace orv::sim {

struct Background {
  std::array<double, 4> rates{};  // AB, BC, AC, T [cps]
  float TMP = 0;                  // counting time of one repetition [s]
  std::int32_t NREPS = 0;
};

// Everything a simulation needs. Masses and times are the values the
// counting-data reader will take from the files.
struct Plan {
  Settings settings;  // nuclide, scintillator, statistics, PARL, NCAN
  std::string NUCL;   // nuclide name written in the files
  double kB = 0;      // [cm/MeV]
  double activity = 0;  // [Bq/mg]
  std::vector<float> MASS, T;  // per source [mg], [s]
  std::vector<std::int32_t> NR;
  std::vector<Triple> points;
  std::optional<Background> background;
  std::uint64_t seed = 1;
};


// The plan of the options: the nuclide and scintillator from the table (read
// only when one of them is asked from it) or from their values, the per-source
// times and repetitions spread out, masses and times rounded as written.
// Throws InputError for a table that cannot be read, UsageError for a
// nuclide name or scintillator number the table does not have and for masses
// or times that are written as 0.
Plan make_plan(const Options& o);

// The model at one counting point: channel efficiencies and the
// probabilities per decay of the exclusive patterns AB only, BC only, AC only
// and all three.
struct PointModel {
  double CEAB = 0, CEBC = 0, CEAC = 0, CET = 0, CED = 0;
  float PHEL = 0;
  std::array<double, 4> patterns{};
};

// The spectrum of the nuclide, the quenched energies at the true kB, and the
// efficiency model at every point. Throws UsageError naming the point or the
// data the model cannot take.
std::vector<PointModel> point_models(const Plan& p);

// One repetition: the four exclusive pattern counts drawn as independent
// Poisson variates of the given means, in the order AB only, BC only, AC
// only, all three, and the channels formed from them.
Counts draw_repetition(Xoshiro256& g, const std::array<double, 4>& means);

// Mean counts per second of the exclusive patterns for background rates of
// the channels AB, BC, AC, T.
std::array<double, 4> background_patterns(const std::array<double, 4>& rates);

// The counts of every source (stream 0 of the seed) and of the background
// (stream 1). Throws UsageError when a mean count exceeds 1e15.
std::vector<Block> simulate_sources(const Plan& p, const std::vector<PointModel>& models);
Block simulate_background(const Plan& p);

// The two files of the plan, with the header texts of the options.
CountingFile sources_file(const Plan& p, const Options& o, const std::vector<Block>& blocks);
CountingFile background_file(const Plan& p, const Options& o, const Block& block);

}  // namespace orv::sim
