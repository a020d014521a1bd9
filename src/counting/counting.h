// Counting data: the background and sources counting files named by the
// user, turned into the mean net count rates per mass of every source.
#pragma once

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
void DATAEXP(Io& io, CountingData& cd, RawCounts* raw = nullptr);

// COUNT and ERRC of every source and point of `cd` formed anew from `raw`
// with the masses, times and repetitions of `cd`, by the reader's own
// arithmetic (so the counts DATAEXP kept give back the rates it returned).
// A fault when a rate is beyond single precision; `cd` is then partly
// rewritten.
Fault rates_from_counts(const RawCounts& raw, CountingData& cd);

}  // namespace orv
