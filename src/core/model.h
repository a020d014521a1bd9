// The choices of the physical model beyond the classic one. The defaults are
// the classic model: the computed spectrum on 500 bins, the quenched energy
// at each bin's upper edge, no shape factor, kB unbounded. The photoelectron
// statistics are chosen by PAR3 in the settings (binomial, Polya, Poisson).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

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

// One tabulated beta branch: a text table of energy [keV] and probability
// density [per keV], weighted by its intensity among the branches.
struct SpectrumBranch {
  std::string file;
  double intensity = 1;
  std::int32_t column = 2;  // the density column (column 1 is the energy)
};

struct ModelOptions {
  std::int32_t bins = 500;  // NCAN, 1..MAXBIN
  QuenchedEnergy quenched_energy = QuenchedEnergy::upper_edge;
  // Tabulated branches in place of the computed spectrum; empty: computed.
  std::vector<SpectrumBranch> spectrum;
  ShapeFactor shape_factor;
  // Interpolated kB values are held inside [kB_low, kB_high] [cm/MeV] when
  // kB_bounded is set.
  bool kB_bounded = false;
  double kB_low = 0, kB_high = 0;

  bool classic() const {
    return bins == 500 && quenched_energy == QuenchedEnergy::upper_edge && spectrum.empty() &&
           shape_factor.identity() && !kB_bounded;
  }
};

}  // namespace orv
