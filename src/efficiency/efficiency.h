// The counting-efficiency model of the three-photomultiplier counter.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace orv {

// Counting efficiencies of the channels AB, BC, AC, T (triples) and D (logical
// sum of the doubles), averaged over the spectrum, for figures of merit ETA1,
// ETA2, ETA3 of photomultipliers A, B, C and scintillation efficiency PARL.
// An electron of bin I gives N = FE(I) PARL / 0.0032 photons (FE in keV, 3.2 eV
// per photon); each photon gives a photoelectron in A with probability ETA1/3,
// and so on. PAR3 >= 0 selects binomial, PAR3 < 0 Polya photoelectron
// statistics. SPEB(1..NCAN) are the bin weights, summing to 1; 0 <= NCAN <= 500.
// PHEL is the expected number of photoelectrons in total, summed in single
// precision. A bin with FE(I) = 0 or SPEB(I) = 0 adds nothing.
//
// Returns true when every result is a finite number. It returns false, with
// PHEL computed as usual and CEAB, CEBC, CEAC, CET, CED set to a quiet NaN, when
// the model is not defined at these figures of merit: 1 - s E / 3 is not
// positive for one of the seven sums E of figures of merit (each alone, each
// pair, all three; s = +1 binomial, -1 Polya), or a probability leaves the
// double range (a negative figure of merit with many photons).
bool EFFIC2(double ETA1, double ETA2, double ETA3, double PARL, float PAR3, std::int32_t NCAN,
            const Bins& FE, const Bins& SPEB, double& CEAB, double& CEBC, double& CEAC,
            double& CET, double& CED, float& PHEL);

// EFFIC2 without PHEL, for the fit, which compares only the efficiencies:
// the same results and return value, bit for bit.
bool channel_efficiencies(double ETA1, double ETA2, double ETA3, double PARL, float PAR3,
                          std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double& CEAB,
                          double& CEBC, double& CEAC, double& CET, double& CED);

}  // namespace orv
