// The activity analysis and the theoretical rows, as data: a source's kB
// slots and their fits, the zero-slope kB and its bounds, the solution and
// the conclusions, run by one scheduler on a worker pool for the report, the
// tests and every Monte Carlo trial alike. Layouts watch it through an
// observer; nothing here prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/fault.h"
#include "core/results.h"
#include "core/worker_pool.h"
#include "core/workspace.h"
#include "efficiency/efficiency.h"

namespace orv {

// ------------------------------------------------------------ the limits

// Limits of the conclusions, as the final results judge the sources.
inline constexpr double DISTAM = 3.0;   // largest acceptable spread of the activities [%]
inline constexpr double DISKBM = 40.0;  // largest acceptable spread of the kB values [%]
inline constexpr double LKB = 0.002;    // kB at or below this is too low [cm/MeV]
inline constexpr double HKB = 0.02;     // kB at or above this is too high [cm/MeV]
inline constexpr double HSL = 2.0;      // relative slope of this magnitude is too steep [%]

// ------------------------------------------------------------ the caches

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

  // An empty cache for the fits of one derived kB slot of a source, and its
  // return once they have ended: kept for the next, so a run holds only as
  // many as are in use at once. Safe from any thread.
  std::unique_ptr<EvaluationCache> lend();
  void give_back(std::unique_ptr<EvaluationCache> cache);

 private:
  std::vector<std::unique_ptr<EvaluationCache>> caches_;
  std::size_t derived_room_;  // of a derived slot's cache
  ListedEvaluations* listed_;
  std::mutex mutex_;  // of the spares
  std::vector<std::unique_ptr<EvaluationCache>> spares_;
};

// ------------------------------------------------ the pieces of a source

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
// the interpolated value before it is raised. (The analysis then holds the
// value inside the kB range of the model options, when there is one.)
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
// largest, and the sources whose kB is too low (<= LKB), too high (>= HKB) or
// whose relative slope at the zero-slope kB is HSL or more in magnitude.
// Slot NKB of each source is its zero-slope slot.
Conclusions conclude(const std::vector<SourceResult>& sources, std::int32_t NKB);

// --------------------------------------------------------- the analysis

// Watches an analysis as it runs. Called one call at a time, in source order
// and, within a source, in slot order, from whichever thread of the pool is
// free; what it throws stops the analysis and comes out of analyse().
class AnalysisObserver {
 public:
  // Slots [first, last) of source r are taken, first < last: complete, but
  // for a last one that failed (SlotResult::complete false, with the fits
  // made before the failure). The first call for a source has first == 0; a
  // source refused on its counting data has no slot and no call.
  virtual void slots_taken(const SourceResult& r, std::size_t first, std::size_t last) = 0;
  // Source r is worked out, after its last slots_taken: `failure` is empty
  // when it could be evaluated, else the message the analysis stops with.
  virtual void source_done(const SourceResult& r, const std::string& failure) = 0;

 protected:
  ~AnalysisObserver() = default;
};

// The whole analysis of a counting data set at the scintillation efficiency
// s.PARL, into `run` as it goes. Each source is worked out at the kB slots of
// `s`: the listed kB values 1..NKB-1, the zero-slope kB NKB interpolated in
// their relative slopes (a negative value raised to 0), and its two bounds
// NKB+1 and NKB+2 interpolated at plus and minus the slope's uncertainty
// there; then the source's activity and kB with their uncertainties. Then the
// solution and the conclusions, and run.complete.
//
// One flow on `pool`: the fits of the lowest source first and, within a step,
// those expected to take longest; source IS + 2 begun only once source IS is
// wholly taken (and observed). A source that cannot be evaluated ends the
// analysis: run.failure holds the message ("the activity run stops at source
// 2, counting point 3: ..."), run.sources those worked out, the refused one
// last (no slot when its counting data were refused: a zero rate, fewer than
// three points, a single TDCR). Nothing depends on the pool's size.
//
// `listed`, when given, has a set for each listed kB value of `s`, recorded
// with the same settings and spectrum (see RunCaches); it saves work and
// changes no result. `sp` needs EB and SPEB of the nuclide.
void analyse(const Settings& s, const CountingData& cd, const Spectrum& sp, WorkerPool& pool, ActivityRun& run,
             AnalysisObserver* observer = nullptr, ListedEvaluations* listed = nullptr);

// analyse() with no observer, the run returned.
ActivityRun analyse_activity(const Settings& s, const CountingData& cd, const Spectrum& sp, WorkerPool& pool,
                             ListedEvaluations* listed = nullptr);

// ------------------------------------------------------ the trials' rerun

// The solution activity of the whole analysis of `cd` with the settings and
// the spectrum of a run, each fit from the fixed start simplex as in the
// report, on the calling thread: the nominal counts give the report's
// solution bit for bit; the run's message when a source cannot be evaluated.
// Safe to call from several threads at once. `listed`, when given, is passed
// to analyse().
Fallible<double> rerun_solution(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                ListedEvaluations* listed = nullptr);

// Every evaluation of the analysis of `cd` at the listed kB values of `s`,
// published for the analyses of redrawn counts with the same `s` and `sp`,
// and still recording what those add.
std::unique_ptr<ListedEvaluations> nominal_evaluations(const Settings& s, const Spectrum& sp,
                                                       const CountingData& cd);

// The trials whose evaluations at the listed kB values the later ones share,
// besides the nominal analysis's. For the tritium example each adds some
// 3,500 points (330 kB), and 100 of them take a later trial from 10,600 to
// 8,700 model evaluations; more save little (8,600 with 300).
inline constexpr std::int64_t WARM_UP_TRIALS = 100;

// ---------------------------------------------------- the theoretical rows

// Starting figure of merit of the series [photoelectrons/keV] for a maximum
// beta energy EMAX [keV]: 102.1 * 10^((1.335 - log10 EMAX) / 0.925).
double starting_figure_of_merit(float EMAX);

// The IX rows of kB value XKB, appended to `rows`: figures of merit from ETAI
// down, divided in turn by 1.5 and 1.333 (by 1 when IX is 1). Outside the
// model's domain the efficiencies are NaN and print as asterisks; PHEL is
// defined for every figure of merit. sp.FE receives the quenched energies;
// a kB value the quenching model cannot take raises RunFailure before any
// row is appended.
void theoretical_rows(const Settings& s, Spectrum& sp, double XKB, std::int32_t IX, double ETAI,
                      std::vector<TheoreticalRow>& rows);

}  // namespace orv
