// The choices of the physical model beyond the classic one. The defaults are
// the classic model: binomial or Polya statistics as the dialogue chose, the
// computed spectrum on 500 bins, the quenched energy at each bin's upper
// edge, no shape factor, kB unbounded. Only a measurement file sets them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// The PAR3 that selects the Poisson law. The classic selector reads only the
// sign of PAR3 (a zero counts as binomial) and the dialogue gives +1 or -1,
// so the third law takes a value of its own.
inline constexpr float PAR3_POISSON = 2.0f;

// The photoelectron statistics of the efficiency model: the dialogue offers
// binomial and Polya; Poisson is beyond the classic model.
enum class Statistics { binomial, polya, poisson };

// The efficiency model's selector for each law: +1, -1, PAR3_POISSON.
constexpr float PAR3_of(Statistics s) {
  return s == Statistics::poisson ? PAR3_POISSON : s == Statistics::polya ? -1.0f : 1.0f;
}

// The name of each law as a key of the files: "binomial", "polya", "poisson".
constexpr const char* statistics_name(Statistics s) {
  return s == Statistics::poisson ? "poisson" : s == Statistics::polya ? "polya" : "binomial";
}

// And as a text names it, the report included: "binomial", "Polya", "Poisson".
constexpr const char* statistics_label(Statistics s) {
  return s == Statistics::poisson ? "Poisson" : s == Statistics::polya ? "Polya" : "binomial";
}

// Where the visible energy of a spectrum bin is taken.
enum class QuenchedEnergy {
  upper_edge,  // the light of an electron starting at the bin's upper edge
  centre,      // the light of an electron starting at the bin's centre
};

// A shape factor a0 + a1 W + a2 W^2 + a3 / W on top of the computed shape,
// W the total energy in electron masses; the identity by default.
struct ShapeFactor {
  double a0 = 1, a1 = 0, a2 = 0, a3 = 0;
  bool identity() const { return a0 == 1 && a1 == 0 && a2 == 0 && a3 == 0; }
};

// A beta spectrum as a table of energy [keV] and probability density [per
// keV], linear between the rows and 0 outside them.
struct SpectrumTable {
  std::string name;           // the file, for messages
  std::vector<double> E;      // energies [keV], strictly increasing
  std::vector<double> F;      // densities [per keV]
  std::vector<int> line;      // the line of each row
  // Where the density ends: the first energy after the last positive
  // density (the last energy when that density is positive), and the
  // tabulated step there [keV].
  double endpoint = 0;
  double step = 0;
};

// One tabulated beta branch, weighted by its intensity among the branches.
struct SpectrumBranch {
  std::string file;           // as named in the measurement file
  double intensity = 1;
  std::int32_t column = 2;    // the density column (column 1 is the energy)
  std::string sha256;         // of the bytes read
  SpectrumTable table;        // as read, before anything runs
};

struct ModelOptions {
  // Photoelectron statistics; Poisson is beyond the classic model.
  Statistics statistics = Statistics::binomial;
  std::int32_t bins = 500;  // NCAN, 1..MAXBIN
  QuenchedEnergy quenched_energy = QuenchedEnergy::upper_edge;
  // Tabulated branches in place of the computed spectrum; empty: computed.
  std::vector<SpectrumBranch> spectrum;
  ShapeFactor shape_factor;  // on the computed spectrum only
  // Interpolated kB values are held inside [kB_low, kB_high] [cm/MeV] when
  // kB_bounded is set.
  bool kB_bounded = false;
  double kB_low = 0, kB_high = 0;

  bool classic() const {
    return statistics != Statistics::poisson && bins == 500 && quenched_energy == QuenchedEnergy::upper_edge &&
           spectrum.empty() && shape_factor.identity() && !kB_bounded;
  }
};

}  // namespace orv
