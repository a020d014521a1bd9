// The beta spectrum of the chosen nuclide on a grid of equal energy bins, and
// the relativistic Fermi function with the gamma functions it needs.
//
// Energies given to and returned by SPECTB are in keV; inside, the spectrum
// works in units of the electron rest energy (0.51099906 MeV), momenta in
// units of m_e c.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "core/capacities.h"
#include "core/fault.h"
#include "core/fixed.h"
#include "core/model.h"

namespace orv {

// A complex number as (real part, imaginary part): X(1) + i X(2).
using Complex = Fixed<double, 2>;

// Relativistic Fermi function F(Z, W): the factor by which the Coulomb field of
// the daughter nucleus raises (ISIGNE = +1, electron) or lowers (ISIGNE = -1,
// positron) the spectrum. P is the momentum, R the nuclear radius in units of
// hbar/(m_e c), GAMMA = sqrt(1 - (alpha Z)^2), DELTA = alpha Z W / P >= 0, and
// PI the value of pi to use in the Coulomb exponential. Requires P > 0, R > 0,
// 0 < GAMMA <= 1; F = 1 when GAMMA = 1 and DELTA = 0.
double FERMI(std::int32_t ISIGNE, double P, double PI, double R, double GAMMA, double DELTA);

// |Gamma(A + iB)|^2 for A > 0; even in B.
double MODGAC(double A, double B);

// Gamma(U)^2 for U >= 1.
double MODGAR(double U);

// Gamma(Y) for Y >= 1, from an eight-term polynomial for Gamma(1 + x) on
// [0, 1) and upward recurrence; a few parts in 1e7 relative. Exact (1, 1, 2)
// at Y = 1, 2, 3.
double GAMMAR(double Y);

// ln Gamma(X) into Y for Re X > 0 (principal branch): the argument is shifted
// to a real part of at least 10 for the Stirling series and the shift taken
// back as a sum of complex logarithms. A real argument gives Y(2) = 0.
void LOGACO(const Complex& X, Complex& Y);

// The Stirling series for ln Gamma(X) into SOM: (z - 1/2) ln z - z + ln sqrt(2 pi)
// plus eight correction terms. Accurate to double rounding for Re X >= 10.
void LSTIRL(const Complex& X, Complex& SOM);

// Unnormalised spectral density at total energy W (units of m_e c^2, 1 < W < WMA):
// p W q^2 F(Z, W) C(W), with q = WMA - W the neutrino energy and C the shape
// factor of IFORBN (2, 3, 4: first, second, third forbidden unique; any other
// value allowed, C = 1). Z is the daughter charge, NSIGNE = +1 for electrons
// and -1 for positrons; ALPHA, PI, GAMMA and R are the per-nuclide constants
// that SPECTB forms once.
double DNSDW(double Z, std::int32_t NSIGNE, double WMA, double W, double ALPHA, double PI,
             double GAMMA, double R, std::int32_t IFORBN);

// Tabulates the beta spectrum of a parent of atomic number NA and mass number
// NM, emitting electrons (ISIGNE = -1) or positrons (ISIGNE = +1) up to the
// endpoint EMAX [keV] with shape code IFORBN, on NCAN equal bins from 0 to EMAX:
// EB(I) = bin-centre kinetic energy [keV], SPEB(I) = fraction of decays in bin I
// (each positive, summing to 1). Elements beyond NCAN are not touched.
//
// Returns no fault on success. Otherwise the fault's reason (a static
// English phrase such as "the maximum beta energy is not positive") for
// inputs the model cannot take: ISIGNE other than -1 and +1, EMAX not a
// positive finite number, a daughter atomic number NA - ISIGNE that is
// negative or above 137, NM below 1, NCAN outside 1..MAXBIN, or a spectrum that
// is not finite at these data. When the reason is found before the
// computation, EB and SPEB are left as they were; a spectrum found not finite
// has left unnormalised values in SPEB(1..NCAN), which the caller must not use.
Fault SPECTB(float NA, float NM, std::int32_t ISIGNE, float EMAX, std::int32_t IFORBN,
             std::int32_t NCAN, Bins& EB, Bins& SPEB);

// SPECTB with the shape of IFORBN multiplied by the shape factor C at every
// sample: for a non-unique forbidden transition, the allowed shape (IFORBN
// 1) times a measured or computed C(W). The identity factor gives SPECTB.
// Refuses, besides SPECTB's reasons, a coefficient that is not finite and a
// factor that is negative somewhere between W = 1 and the endpoint.
Fault SPECTB(float NA, float NM, std::int32_t ISIGNE, float EMAX, std::int32_t IFORBN,
             const ShapeFactor& C, std::int32_t NCAN, Bins& EB, Bins& SPEB);

// The width of SPECTB's bins [keV]: EMAX over NCAN, by way of MeV as the
// bin centres are formed, EB(I) = (I - 0.5) times it.
double bin_width_keV(float EMAX, std::int32_t NCAN);

// C(W) = a0 + a1 W + a2 W^2 + a3 / W at total energy W > 0 [m_e c^2].
double shape_factor_at(const ShapeFactor& C, double W);

// The smallest value of C on the spectrum of endpoint EMAX [keV], found at an
// end or at a turning point of C; the kinetic energy where it lies [keV] into
// at_keV. Negative: C is not a shape factor for this spectrum.
double shape_factor_minimum(const ShapeFactor& C, float EMAX, double& at_keV);

// Tabulated spectra. Corrected spectra come from beta-spectrum codes and
// evaluations as text tables: lines before the first row that do not start
// with a number are headers (titles, a column header line); blank lines and
// lines starting with '#' are skipped anywhere; every other line is a row of
// numbers separated by blanks, tabs, commas or semicolons: the energy [keV]
// in column 1 and the probability density [per keV] in the chosen column,
// further columns ignored. Energies are at least 0 and strictly increasing;
// densities at least 0. Outside the tabulated energies the density is 0;
// between two rows it is linear.

// Reads a table from `in`, taking the density from column COLUMN (>= 2).
// Throws InputError "NAME, line N: ..." for a row it cannot take (a value that
// is not a number, a missing column, a negative density, energies not
// increasing, a line of text among the rows) and "NAME: ..." for a table
// with fewer than two rows or no positive density.
SpectrumTable read_spectrum_table(std::istream& in, const std::string& name, std::int32_t column);

// read_spectrum_table on a file; one that cannot be opened is an InputError.
SpectrumTable read_spectrum_file(const std::string& path, std::int32_t column);

// The branches integrated over the NCAN equal bins of SPECTB from 0 to EMAX
// [keV] (trapezoid between the tabulated points, exact at the bin edges),
// each normalised to 1 and summed by intensity into SPEB (summing to 1),
// with the bin centres in EB as SPECTB sets them.
//
// Returns no fault on success. Otherwise a message naming the file, and EB
// and SPEB as they were: NCAN outside 1..MAXBIN, EMAX not a
// positive finite number, no branch, an intensity that is not a positive
// number, a branch that ends above EMAX by more than its step, a highest
// endpoint farther from EMAX than its step (naming both), or a branch with
// nothing below EMAX.
Fault spectrum_from_tables(const std::vector<SpectrumBranch>& branches, float EMAX,
                                 std::int32_t NCAN, Bins& EB, Bins& SPEB);

}  // namespace orv
