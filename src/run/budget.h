// The uncertainty budget of a complete activity run: the GUM budget from its
// results and counts, and the Monte Carlo propagation that reruns the whole
// analysis on redrawn counts.
#pragma once

#include <memory>

#include "core/results.h"
#include "core/workspace.h"
#include "efficiency/efficiency.h"
#include "uncertainty/uncertainty.h"

namespace orv {

// The solution activity of the whole analysis of `cd` with the settings and
// the spectrum of a run, each fit from the fixed start simplex as in the
// report: the nominal counts give the report's solution bit for bit. NaN
// when a source cannot be evaluated. Safe to call from several threads at
// once.
// `listed`, when given, is passed to the analysis (see analyse_activity).
double rerun_solution(const Settings& s, const Spectrum& sp, const CountingData& cd,
                      ListedEvaluations* listed = nullptr);

// Every evaluation of the analysis of `cd` at the listed kB values of `s`,
// published for the analyses of redrawn counts with the same `s` and `sp`,
// and still recording what those add.
std::unique_ptr<ListedEvaluations> nominal_evaluations(const Settings& s, const Spectrum& sp,
                                                       const CountingData& cd);

// The budget of `run` (complete) analysed from `cd` and `raw` with `s` and
// `sp`; the Monte Carlo propagation when `o` asks for it, on `threads`
// threads (0: every hardware thread), reporting to `progress`. Throws
// UncertaintyError when the propagation cannot be made.
UncertaintyResults evaluate_uncertainty(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                        const RawCounts& raw, const ActivityRun& run, const UncertaintyOptions& o,
                                        unsigned threads, const Progress& progress = {});

// The Monte Carlo propagation of `o` added to `u`, the GUM budget of a run
// from evaluate_uncertainty with the same `s`, `sp`, `cd`, `raw` and options
// (validated there); `u` stays as it was when it throws UncertaintyError.
void add_monte_carlo(UncertaintyResults& u, const Settings& s, const Spectrum& sp, const CountingData& cd,
                     const RawCounts& raw, const UncertaintyOptions& o, unsigned threads,
                     const Progress& progress = {});

}  // namespace orv
