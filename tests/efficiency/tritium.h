// Fixture: tritium (Z = 1, A = 3, allowed, endpoint 18.591 keV) in 10 mL of a
// toluene cocktail in a 20 mL vial (radius 1.3 cm, height 1.9 cm; C7H8:
// density 0.867 g/cm3, Z/A = 50/92.14, I = 62.5 eV), kB = 0.01 cm/MeV.
#pragma once

#include "quenching/quenching.h"
#include "spectrum/spectrum.h"

namespace orv::testing {

struct Tritium {
  Bins EB, SPEB, FE;
  static constexpr double PARL = 0.05;  // scintillation efficiency L
};

inline const Tritium& tritium() {
  static const Tritium t = [] {
    Tritium s;
    // Both are defined for these data; their own tests say so.
    (void)SPECTB(1, 3, -1, 18.591f, 1, 500, s.EB, s.SPEB);
    (void)FJON(500, s.EB, 0.01, 1.3f, 1.9f, 0.867f, 0.5427f, 0.0625f, s.FE);
    return s;
  }();
  return t;
}

}  // namespace orv::testing
