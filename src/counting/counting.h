// Counting data: the background and sources counting files named by the
// user, turned into the mean net count rates per mass of every source.
#pragma once

#include <optional>

#include "core/fault.h"
#include "core/input.h"
#include "core/workspace.h"

namespace orv {

// Takes from the decisions whether a background file is read and the name of
// each file (trailing blanks dropped, opened as a plain path for reading;
// when that is no file but its first 14 characters name one, that one is
// read, with a notice) and reads the background file, then the sources file.
// A name that cannot be opened is refused with the not-found message and a
// notice naming it; then the decisions stop the run (the dialogue's stop
// question: Y or y throws UserStop with EXIT_FAILURE_INPUT) or give another
// name.
// Each file's header goes to the report (date, identification cut to 12
// characters, description padded to 80) and its description to the screen.
//
// On return `cd` holds NS, NP, MASS [mg], T [s] and NR of every source, and
// for channels 1..5, points 1..NP and sources 1..NS:
//   COUNT = mean over the NR repetitions of (counts / T - background rate of
//           the same point [cps]) / MASS, in cps/mg, rounded to single;
//   ERRC  = standard deviation of that mean, 0 for a source counted once.
// Points beyond the background file's last point get no background (a
// notice names them); the background file's extra points are read and
// ignored. The background's own scatter does not enter ERRC.
//
// Throws InputError (file name and line, the value and what was expected)
// for a file that ends early or holds something that is not a number, and
// for values the evaluation cannot take: a number of sources outside 1..12
// (0..12 in the background file), of points outside 1..30, of repetitions
// outside 1..15, a mass or counting time that is not positive, or rates per
// mass beyond the range of single precision. `cd` is written only when
// both files were read whole.
// When `raw` is given it receives every count read, on success only.
// `cd.corrections`, set by the caller, is kept and applied (see
// rates_from_counts); a D rate the dead time cannot give is refused.
void DATAEXP(Io& io, CountingData& cd, RawCounts* raw = nullptr);

// COUNT and ERRC of every source and point of `cd` formed anew from `raw`
// with the masses, times and repetitions of `cd`, by the reader's own
// arithmetic (so the counts DATAEXP kept give back the rates it returned).
// A fault when a rate is beyond single precision; `cd` is then partly
// rewritten.
// The corrections of `cd.corrections` enter here, repetition by repetition
// (points and repetitions in file order, so the clock can place each one):
// the counts of every channel are divided by the live fraction of the
// repetition's D events when the times are real, the background is
// subtracted (its own repetitions corrected for dead time, not for decay),
// and the net rate is taken to the reference time and multiplied by the
// dilution factor. All channels alike, so the TDCR of a repetition changes
// only through the background.
Fault rates_from_counts(const RawCounts& raw, CountingData& cd);

// The mean corrected net D rate per mass [cps/mg] of point L of source IS,
// in double precision, from `raw` with the corrections of `cd`; NaN when a
// rate is beyond the dead time.
double net_D_rate(const RawCounts& raw, const CountingData& cd, std::int32_t IS, std::int32_t L);

// The corrections of `c` on the report, one record each, after the settings;
// nothing when there are none, so a classic report is unchanged.
void echo_corrections(Report& report, const Corrections& c);

// The live fraction of a counter whose dead time `tau` [s] follows each D
// event, from the D rate `m` [cps] counted in real time: 1 - m tau when the
// dead time does not extend, exp(-n tau) when every event extends it (n the
// true rate, m = n exp(-n tau), taken on the branch n tau < 1). None when the
// counter cannot count m at that dead time (m tau >= 1, or above 1/e when
// extending).
std::optional<double> live_fraction(double m, double tau, DeadTimeKind kind);

// The factor that takes the mean rate counted over an interval of `length`
// [s] beginning `since_reference` [s] after the reference time to the rate at
// the reference time: exp(lambda since) lambda length / (1 - exp(-lambda
// length)), the exact mean of the decay over the interval; 1 when lambda is 0.
double decay_factor(double lambda, double since_reference, double length);

// The start of repetition I (1..NR) at point L of source IS, in seconds
// since 1970: repetitions follow each other point by point in file order,
// each `length` long and `clock.gap_s` after the last.
double repetition_start(const CountingClock& clock, double length, std::int32_t NR, std::int32_t L,
                        std::int32_t I, std::int32_t IS);

}  // namespace orv
