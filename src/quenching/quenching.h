// Ionization quenching: the energy that an electron of each spectrum bin turns
// into scintillation light under Birks's law, with the stopping power of the
// scintillator from the Bethe formula and a first-order wall-escape factor.
//
// Units: energies in keV, stopping power in MeV/cm, kB in cm/MeV, path
// lengths in cm.
#pragma once

#include <cstdint>

#include "core/capacities.h"
#include "core/fault.h"
#include "core/model.h"

namespace orv {

// The scintillator terms of the stopping power that do not depend on the
// energy: ZAX = 0.153536 Z/A rho [MeV/cm], EJM = 0.5 / (I^2 m_e c^2) [1/keV^3],
// with I = EJ the mean excitation energy [keV] and m_e c^2 = 511.003 keV.
struct StoppingMedium {
  double ZAX;
  double EJM;
};
StoppingMedium stopping_medium(float RO, float ZA, float EJ);

// Electronic stopping power of the scintillator for an electron of kinetic
// energy E > 0 keV, MeV/cm (Bethe formula for electrons, no density effect).
// Below and at 0.1 keV it is held at its value at 0.1 keV. Not checked: it is
// positive at every E when it is positive at 0.1 keV.
double stopping_power(double E, const StoppingMedium& medium);

// Integrals over the bin [EN - PAS/2, EN + PAS/2] by Simpson's rule on four
// sub-intervals: S1 = integral of dE / (1 + kB S(E)) [keV], the light-equivalent
// energy gained over the bin, and S2 = integral of dE / S(E) with dE in MeV
// [cm], the path length over the bin. Samples at zero or negative energy add
// nothing.
void BIRKS(double EN, double PAS, double XKB, float RO, float ZA, float EJ, double& S1,
           double& S2);

// Visible energy FE(N) [keV] of every bin N = 1..NCAN of the uniform grid EB
// (bin centres from zero energy, as the spectrum builds it) for kB = XKB
// [cm/MeV] in a cylinder of radius R and height H [cm] of a scintillator of
// density RO [g/cm3], ratio Z/A = ZA and mean excitation energy EJ [keV]:
// the light-equivalent energy of an electron starting at the upper edge of
// the bin, times the fraction of tracks of its range that stay inside the
// volume (0 once the range outgrows the volume). Elements beyond NCAN are not
// touched.
//
// Returns no fault on success. Otherwise the fault's reason ("the kB value
// is negative", "the stopping power of the scintillator at 0.1 keV is not
// positive", ...), with FE left as it was: for NCAN outside 1..MAXBIN, a kB that
// is negative or not a number, R or H not positive, or scintillator data for
// which the stopping power at 0.1 keV is not a positive number.
Fault FJON(std::int32_t NCAN, const Bins& EB, double XKB, float R, float H, float RO, float ZA,
           float EJ, Bins& FE);

// FJON with the visible energy taken where AT says. At the upper edge it is
// FJON. At the centre, FE(N) is the light-equivalent energy and the wall
// factor of an electron starting at EB(N): the same integrals of Birks's law
// and of the path, run up to the bin centre, each half bin by Simpson's rule
// on four sub-intervals, and with the stopping power held at its 0.1 keV
// value down to zero energy (so kB = 0 gives FE(N) = EB(N) times the wall
// factor). Refusals as FJON.
Fault FJON(std::int32_t NCAN, const Bins& EB, double XKB, float R, float H, float RO, float ZA,
           float EJ, QuenchedEnergy AT, Bins& FE);

}  // namespace orv
