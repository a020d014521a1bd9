// The command line of orvantis-sim: what is simulated and where it goes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model.h"

namespace orv::sim {

// Figures of merit of photomultipliers A, B, C at one counting point.
struct Triple {
  double ETA1 = 0, ETA2 = 0, ETA3 = 0;
};

// A nuclide or a scintillator given by its values, in the units and
// precision of the data table.
struct NuclideValues {
  float A = 0, Z = 0;
  std::int32_t INTER = 0;
  float EMA = 0;  // keV
};
struct ScintillatorValues {
  float R = 0, H = 0, RO = 0, ZA = 0, EJ = 0;  // cm, cm, g/cm3, -, keV
};

struct Options {
  bool help = false;
  bool version = false;

  std::string table = "DONNE.TAB";
  std::string nuclide;  // table entry, or only the name written with nuclide_values
  std::optional<NuclideValues> nuclide_values;
  std::int32_t scintillator = 1;  // table entry number
  std::optional<ScintillatorValues> scintillator_values;

  double kB = 0;        // true kB [cm/MeV]
  double PARL = 0.05;   // scintillation efficiency L
  Statistics statistics = Statistics::binomial;
  double activity = 0;  // activity concentration [Bq/mg = kBq/g]

  std::vector<float> masses;                  // [mg], one per source
  std::vector<float> times{100.0f};           // [s], one, or one per source
  std::vector<std::int32_t> repetitions{3};   // one, or one per source
  std::vector<Triple> points;                 // one per counting point

  std::optional<std::array<double, 4>> background;  // AB, BC, AC, T [cps]
  std::optional<float> background_time;             // [s]
  std::optional<std::int32_t> background_repetitions;

  std::uint64_t seed = 1;
  std::string id = "SIM-SOURCES";
  std::string date = "simulated";
  std::optional<std::string> description;
  std::string background_id = "SIM-BACKGROUND";
  std::optional<std::string> background_description;
  std::string sources_file = "sim-src.dat";
  std::string background_file = "sim-bkg.dat";
};

// A command line that cannot be taken: an unknown option, a missing or
// malformed value, a value out of range. what() says which and why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Options from the arguments (without the program name): "--name value" or
// "--name=value". The counting points come from repeated --point options or
// from one --eta0 range shared out by --pm-ratios. --help stops the parsing;
// --version is enough on its own.
// Throws UsageError; checks each value on its own (ranges, the capacities of
// the counting files, header lengths), not the physics.
Options parse_options(const std::vector<std::string>& args);

// The --help text: the options, the counting model, the generator and the
// sampler.
extern const char* const HELP;

}  // namespace orv::sim
