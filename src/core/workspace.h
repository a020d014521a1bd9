// The run workspace: every value of the main program that outlives one
// routine call, under the names the physics and the report use. One
// Workspace lives in main for the whole run and is passed by reference.
#pragma once

#include <cstdint>
#include <string>

#include "core/capacities.h"
#include "core/fixed.h"
#include "core/model.h"
#include "core/plan.h"

namespace orv {

// The kB values the settings dialogue offers for the five listed slots
// [cm/MeV], in slots 1..5; 0 in the derived slots 6..8.
constexpr Fixed<double, MAXSLOT> default_kb_list() {
  Fixed<double, MAXSLOT> KB;
  const double listed[] = {0.006, 0.009, 0.012, 0.015, 0.018};
  for (std::int32_t K = 1; K <= 5; ++K) KB(K) = listed[K - 1];
  return KB;
}

// Settings chosen in the dialogue (start-up, data table, calculation settings,
// scintillation efficiency). The initial values are the program's defaults,
// here only: the settings dialogue sets the fixed ones and offers the kB list
// from a default Settings.
struct Settings {
  std::string table = "DONNE.TAB";  // path of the data table
  Job IEFF = Job::activity;  // the job
  Printing IPRINT = Printing::tables_and_diagrams;  // printing option (activity job only)
  float NA = 0;             // atomic number of the decaying nuclide
  float NM = 0;             // mass number
  std::int32_t ISIGNE = -1; // -1 beta-minus, +1 beta-plus
  float EMAX = 0;           // maximum beta energy [keV]
  std::int32_t IFORBN = 1;  // spectrum shape class
  float R = 0, H = 0;       // radius and height of the scintillator volume [cm]
  float RO = 0;             // density [g/cm3]
  float ZA = 0;             // Z/A of the scintillator
  float EJ = 0;             // mean excitation energy [keV]
  std::string NUCL;         // name of the nuclide taken from the table, trimmed
  std::string DAN;          // description of the scintillator taken, trimmed
  double DEL = 1.0e-8;      // fit tolerance on the TDCR ratios
  std::int32_t NCAN = 500;  // spectrum bins
  Fixed<double, MAXSLOT> KB = default_kb_list();  // kB values [cm/MeV] by slot
  std::int32_t NKB = 6;     // slot of the zero-slope kB (2 before the final table)
  std::int32_t NKB2 = 8;    // last slot processed
  double PARL = 0;          // scintillation efficiency L
  // The statistics as chosen, and the model beyond the classic one (from a
  // measurement file only, set before the dialogue, which takes NCAN from it).
  ModelOptions model;

  // The efficiency model's selector of the chosen statistics.
  float PAR3() const { return PAR3_of(model.statistics); }
};

// Counting data, written only by the counting-data reader.
struct CountingData {
  std::int32_t NS = 0;          // sources
  std::int32_t NP = 0;          // counting points per source
  PerSource<float> MASS;        // [mg]
  PerSource<float> T;           // counting time of one repetition [s]
  PerSource<std::int32_t> NR;   // repetitions per point
  RateTable COUNT;              // mean net rate per mass [cps/mg]
  RateTable ERRC;               // standard deviation of that mean [cps/mg]
  // The files read, as named, with the SHA-256 of their bytes; the
  // background's name is empty when there was none.
  std::string background_file, background_sha256;
  std::string sources_file, sources_sha256;
};

// The counts of every repetition as read from the counting files, kept beside
// the rates for a propagation of their counting statistics. Counts of
// channels AB, BC, AC, T, D by (channel, repetition, point[, source]).
struct RawCounts {
  bool background = false;      // a background file was read
  float TMP = 0;                // background counting time of one repetition [s]
  std::int32_t NREPS = 0;       // background repetitions per point
  std::int32_t NPB = 0;         // background points
  Fixed<double, NCHANNEL, MAXREP, MAXPOINT> BKG;
  Fixed<double, NCHANNEL, MAXREP, MAXPOINT, MAXSOURCE> SRC;
};

// Spectrum tables of the chosen nuclide, and FE for the theoretical job's
// current kB value (the activity run keeps its own).
struct Spectrum {
  Bins EB;    // bin-centre kinetic energy [keV]
  Bins SPEB;  // fraction of decays in the bin; sums to 1
  Bins FE;    // visible energy of each bin at that kB [keV]
};

struct Workspace {
  Settings settings;
  CountingData counting;
  Spectrum spectrum;
};

}  // namespace orv
