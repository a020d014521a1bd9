// The activity determination: one source's whole analysis as data, the
// solution and the conclusions from the sources, and the run that lays each
// source out as soon as it is computed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/results.h"
#include "core/workspace.h"
#include "efficiency/efficiency.h"
#include "run/worker_pool.h"

namespace orv {

// The caches of model evaluations the sources of one activity run share: one
// for each listed kB value 1..NKB-1, at which every source is fitted from the
// same start simplex. For one spectrum, scintillator and scintillation
// efficiency: the quenched energies of a listed slot are then the same for
// every source.
class RunCaches {
 public:
  // Room for what the fits of the sources of `cd` share at the listed kB
  // values of `s`. `listed`, when given (one set for each listed kB value),
  // is looked at before the caches and receives, while it records, what the
  // run works out.
  RunCaches(const Settings& s, const CountingData& cd, ListedEvaluations* listed = nullptr);
  EvaluationCache* at(std::int32_t K) { return caches_[static_cast<std::size_t>(K - 1)].get(); }
  RecordedEvaluations* recorded(std::int32_t K) { return listed_ ? listed_->at(K) : nullptr; }
  std::size_t bytes() const;

  // An empty cache for the fits of one derived kB slot of a source, and its
  // return once they have ended: kept for the next, so a run holds only as
  // many as are in use at once. Safe from any thread.
  std::unique_ptr<EvaluationCache> lend();
  void give_back(std::unique_ptr<EvaluationCache> cache);

 private:
  std::vector<std::unique_ptr<EvaluationCache>> caches_;
  std::size_t derived_room_;  // of a derived slot's cache
  ListedEvaluations* listed_;
  mutable std::mutex mutex_;  // of the spares
  std::vector<std::unique_ptr<EvaluationCache>> spares_;
};

// One source's analysis. `failure` is empty when the source could be
// evaluated; otherwise it is the message the run stops with ("the activity
// run stops at source 2, counting point 3: ..."), and `result` holds what
// was worked out before it in print order: no slot when the counting data of
// the source were refused (a zero rate, fewer than three points, a single
// TDCR), else the complete slots and, last, the slot that failed with the
// fits made before the failure (SlotResult::complete false).
struct SourceOutcome {
  SourceResult result;
  std::string failure;
};

// Works out source IS at the kB slots of `s` with no I/O: the listed kB
// values 1..NKB-1, the zero-slope kB NKB interpolated in their relative
// slopes (a negative value raised to 0), and its two bounds NKB+1 and NKB+2
// interpolated at plus and minus the slope's uncertainty there; then the
// source's activity and kB with their uncertainties. The fits of the listed
// slots run at once on `pool`, then those of the zero-slope slot, then those
// of the two bounds; the result does not depend on the pool's size.
// `caches`, when given, are the run's (see RunCaches); they save work and
// change no result. `sp` needs EB and SPEB of the nuclide.
SourceOutcome compute_source(const Settings& s, const CountingData& cd, const Spectrum& sp,
                             std::int32_t IS, WorkerPool& pool, RunCaches* caches = nullptr);

// The pieces of a source's uncertainty, as compute_source combines them.
//
// The relative slope of the regression A = AX TDCR + BX of a slot whose mean
// activity is ACT +- SIGMA, with SIGAX the standard uncertainty of AX:
// 100 AX / ACT [%] and 100 sqrt((SIGMA AX / ACT)^2 + SIGAX^2) / ACT [%].
struct RelativeSlope {
  double percent = 0, uncertainty_percent = 0;
};
RelativeSlope relative_slope(double ACT, double SIGMA, double AX, double SIGAX);

// The kB value [cm/MeV] at relative slope SLOPEX [%], interpolated through the
// points (SLOPE(K), s.KB(K)) of the listed kB values K = 1..NKB-1 and raised
// to 0 when negative; the points the interpolation drops are appended to
// `dropped`. The zero-slope slot is at SLOPEX = 0, its first bound (slot
// NKB+1) at plus and its second (NKB+2) at minus the uncertainty of the
// relative slope at the zero-slope kB. `interpolated`, when given, receives
// the interpolated value before it is raised. (The activity run then holds
// the value inside the kB range of the model options, when there is one.)
double kb_at_slope(const Settings& s, const Fixed<double, MAXSLOT>& SLOPE, double SLOPEX,
                   std::vector<DroppedPoint>& dropped, double* interpolated = nullptr);

// The source's figures from its zero-slope slot and the two bounds: the
// activity and kB of the zero-slope slot; the activity uncertainty
// sqrt(SIGMA^2 + ((A(minus) - A(plus)) / 2)^2), the standard deviation of the
// mean at the zero-slope kB and half the band of activities between the
// bounds; the kB uncertainty |kB(minus) - kB(plus)| / 2.
void combine_bounds(const SlotResult& zero, const SlotResult& plus, const SlotResult& minus, SourceResult& r);

// The mean activity of the solution from complete sources: with one source
// its own activity and uncertainty, with more the mean and the standard
// deviation of the mean from their scatter; and the mean zero-slope kB.
// `sources` must not be empty.
Solution solve(const std::vector<SourceResult>& sources);

// The figures the conclusions judge, from complete sources (not empty): the
// spreads of the activities and of the zero-slope kB values in percent of the
// largest, and the sources whose kB is too low (<= 0.002 cm/MeV), too high
// (>= 0.02 cm/MeV) or whose relative slope at the zero-slope kB is 2 % or
// more in magnitude. Slot NKB of each source is its zero-slope slot.
Conclusions conclude(const std::vector<SourceResult>& sources, std::int32_t NKB);

// The whole analysis of a counting data set at the scintillation efficiency
// s.PARL: every source in order, then the solution and the conclusions. A
// source that cannot be evaluated ends it: `failure` holds the message,
// `sources` those worked out (the refused one last) and `complete` is false.
// `listed`, when given, has a set for each listed kB value of `s`, recorded
// with the same settings and spectrum (see RunCaches); it saves work and
// changes no result.
ActivityRun analyse_activity(const Settings& s, const CountingData& cd, const Spectrum& sp,
                             WorkerPool& pool, ListedEvaluations* listed = nullptr);

// The activity run: source by source, computes it and prints it (the source
// heading, for every slot the interpolation warnings, the fit lines on the
// screen and DESSIN), each slot on the report as soon as it is complete,
// source IS + 2 begun only once source IS is on the report; then the final
// results. The fits of the steps of two sources
// share the pool without waiting for each other; the report and the screen
// do not depend on the pool's size. The run is appended to
// results.runs as it goes, its iteration-limit events and dropped
// interpolation points to results.warnings.
// A source that cannot be evaluated raises RunFailure with its message,
// after everything before it has been printed.
void activity_run(Workspace& ws, Io& io, WorkerPool& pool, Results& results);

}  // namespace orv
