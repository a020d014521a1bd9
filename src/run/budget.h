// The uncertainty budget of a complete activity run: the GUM budget from its
// results and counts, and the Monte Carlo propagation that reruns the whole
// analysis on redrawn counts.
#pragma once

#include "core/results.h"
#include "core/workspace.h"
#include "uncertainty/uncertainty.h"

namespace orv {

// The fit tolerance of a Monte Carlo trial. The report's own tolerance leaves
// the figures of merit loose by a few parts in 10^5 of the activity, so a fit
// started elsewhere stops elsewhere; at this one the fit ends at the minimum
// whatever its start, and a trial may start from the nominal fit.
inline constexpr double TRIAL_TOLERANCE = 1e-14;

// The solution activity of the analysis of `cd` with the settings (its fit
// tolerance made TRIAL_TOLERANCE) and the spectrum of the run `nominal` was
// computed with, every fit started from the nominal fit's figures of merit;
// NaN when a source cannot be evaluated.
// Safe to call from several threads at once.
double rerun_solution(const Settings& s, const Spectrum& sp, const CountingData& cd, const ActivityRun& nominal);

// The budget of `run` (complete) analysed from `cd` and `raw` with `s` and
// `sp`; the Monte Carlo propagation when `o` asks for it, on `threads`
// threads (0: every hardware thread), reporting to `progress`. Throws
// UncertaintyError when the propagation cannot be made.
UncertaintyResults evaluate_uncertainty(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                        const RawCounts& raw, const ActivityRun& run, const UncertaintyOptions& o,
                                        unsigned threads, const Progress& progress = {});

}  // namespace orv
