// The counting-efficiency model of the three-photomultiplier counter.
#pragma once

#include <cstdint>

#include "core/model.h"
#include "core/workspace.h"

namespace orv {

// Counting efficiencies of the channels AB, BC, AC, T (triples) and D (logical
// sum of the doubles), averaged over the spectrum, for figures of merit ETA1,
// ETA2, ETA3 of photomultipliers A, B, C and scintillation efficiency PARL.
// An electron of bin I gives N = FE(I) PARL / 0.0032 photons (FE in keV, 3.2 eV
// per photon); each photon gives a photoelectron in A with probability ETA1/3,
// and so on. PAR3 >= 0 selects binomial, PAR3 < 0 Polya photoelectron
// statistics, PAR3 = PAR3_POISSON the Poisson law of EFFPOI. SPEB(1..NCAN) are the bin weights, summing to 1; 0 <= NCAN <= 500.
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

// EFFIC2 under Poisson photoelectron statistics: the number of photons of a
// bin is itself Poisson distributed about N, so a group of photomultipliers
// with summed figure of merit E stays dark with probability exp(-N E / 3),
// the limit of both the binomial and the Polya law for small E / 3 and
// large N. Defined for every E >= 0: it returns false, with the efficiencies
// a quiet NaN and PHEL as usual, only when a probability leaves the double
// range (a negative figure of merit with many photons).
bool EFFPOI(double ETA1, double ETA2, double ETA3, double PARL, std::int32_t NCAN,
            const Bins& FE, const Bins& SPEB, double& CEAB, double& CEBC, double& CEAC,
            double& CET, double& CED, float& PHEL);

// Three equal photomultipliers at a given TDCR: the figure of merit ETA0 of
// the three together (a third each) at which CET / CED = TDCR, and EFFIC2
// there.
struct EqualMeritPoint {
  double ETA0 = 0;
  double CEAB = 0, CET = 0, CED = 0;
  float PHEL = 0;
};

// Finds ETA0 by bisection (the TDCR of the model grows with ETA0 from 0
// towards 1) to the last bit of double, under the law of PAR3. Returns false
// when 0 < TDCR < 1 does not hold, or the TDCR is out of reach (the binomial
// law ends at ETA0 = 3; the others are searched up to ETA0 = 1000).
bool equal_merit_at_tdcr(double TDCR, double PARL, float PAR3, std::int32_t NCAN, const Bins& FE,
                         const Bins& SPEB, EqualMeritPoint& at);

}  // namespace orv
