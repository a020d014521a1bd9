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
#include <optional>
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
  // values of `s`.
  RunCaches(const Settings& s, const CountingData& cd);
  EvaluationCache* at(std::int32_t K) { return caches_[static_cast<std::size_t>(K - 1)].get(); }

  // An empty cache for the fits of one derived kB slot of a source, and its
  // return once they have ended: kept for the next, so a run holds only as
  // many as are in use at once. Safe from any thread.
  std::unique_ptr<EvaluationCache> lend();
  void give_back(std::unique_ptr<EvaluationCache> cache);

 private:
  std::vector<std::unique_ptr<EvaluationCache>> caches_;
  std::size_t derived_room_;  // of a derived slot's cache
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
// `sp` needs EB and SPEB of the nuclide.
void analyse(const Settings& s, const CountingData& cd, const Spectrum& sp, WorkerPool& pool, ActivityRun& run,
             AnalysisObserver* observer = nullptr);

// analyse() with no observer, the run returned.
ActivityRun analyse_activity(const Settings& s, const CountingData& cd, const Spectrum& sp, WorkerPool& pool);

// ------------------------------------------------------ the classic rerun

// The solution activity of the whole classic analysis of `cd` with the
// settings and the spectrum of a run, each fit from the fixed start simplex
// as in the report, on the calling thread: the nominal counts give the
// report's solution bit for bit; the run's message when a source cannot be
// evaluated. Safe to call from several threads at once.
Fallible<double> rerun_solution(const Settings& s, const Spectrum& sp, const CountingData& cd);

// ------------------------------------------- the sources against each other

// The probability that a chi-squared variable on `dof` degrees of freedom
// is `chi2` or more: the upper regularized incomplete gamma Q(dof/2, chi2/2).
double chi_squared_p(double chi2, std::int32_t dof);

// The values x with their standard uncertainties u (all above zero, at least
// two) tested against each other: weights 1/u^2, the weighted mean, chi2 on
// n - 1 degrees of freedom, the Birge ratio, p, and the mean's uncertainty
// 1/sqrt(sum of weights) times the Birge ratio when that is above 1. None
// when fewer than two values or an uncertainty is not above zero.
std::optional<Consistency> consistency(const std::vector<double>& x, const std::vector<double>& u);

// The sources' zero-slope kB values of a complete run, each with its
// uncertainty, and their activities.
std::optional<Consistency> kB_consistency(const ActivityRun& run);
std::optional<Consistency> activity_consistency(const ActivityRun& run);

// ------------------------------------------------ the converged analysis

// The analysis with every point fit solved to convergence (converge_point),
// beside the classic one, whose simplex stops loose enough that its start
// shows in the answer. Its nominal run polishes each fit of a complete
// classic run from the simplex's result: the listed slots, their slopes,
// the zero-slope kB and its bounds (their fits started from the classic
// slot's), the sources, the solution and the conclusions worked out again.
// A fit that does not converge stops it: run().failure says where and why
// ("the converged analysis stops at source 2, counting point 3, kB = ...:
// ..."), and run().complete is false.
//
// Its reruns analyse other counting data of the same layout (a Monte Carlo
// trial's, an input moved for a sensitivity), each fit started from the
// nominal converged one: at a listed kB value from its figures of merit,
// ratios and Jacobian, so that the first step costs no model evaluation; at
// a derived kB from the rerun's own listed figures of merit interpolated in
// kB. Reruns are safe from any number of threads at once and do not depend
// on their order; their points carry no photoelectron numbers (0), which
// no rerun's value needs.
class ConvergedAnalysis {
 public:
  // `classic` is a complete run of `s`, `cd` and `sp`. The sources are
  // worked out side by side on `pool` when it is given; nothing depends on
  // its size.
  ConvergedAnalysis(const Settings& s, const Spectrum& sp, const CountingData& cd, const ActivityRun& classic,
                    WorkerPool* pool = nullptr);
  ~ConvergedAnalysis();
  ConvergedAnalysis(const ConvergedAnalysis&) = delete;
  ConvergedAnalysis& operator=(const ConvergedAnalysis&) = delete;

  const ActivityRun& run() const;

  // The analysis of `cd`; with `bounds` false the bound slots are not
  // fitted (they do not enter the solution) and the sources' uncertainties
  // and the conclusions are not formed. Only when run() is complete.
  ActivityRun rerun(const CountingData& cd, bool bounds) const;
  // The solution activity of rerun(cd, false), or why it failed.
  Fallible<double> solution(const CountingData& cd) const;

 private:
  struct Nominal;
  std::unique_ptr<Nominal> n_;
};

// Every source of `run` (complete) at one kB, the weighted mean of their
// zero-slope kB values: its activity interpolated in kB through the three
// listed slots nearest it (a quadratic, as the activity is smooth in kB), and
// the slope of that quadratic there. None when the kB values cannot be
// weighed (fewer than two sources, a kB without uncertainty).
std::optional<CommonKb> common_kB(const ActivityRun& run, std::int32_t NKB);

// ------------------------------------------------- the model's alternatives

// The settings of `s` with the choice of `a` in place of the chosen one
// (statistics, bins, where the quenched energy is taken, a shape factor, a
// tabulated spectrum), and the spectrum they give in `sp` (EB, SPEB). The
// reason when the spectrum cannot be formed, else empty.
std::string with_alternative(const Settings& s, const ModelAlternative& a, Settings& out, Spectrum& sp);

// The solution of `cd` analysed with each alternative in place of the chosen
// model of `s`, by the converged analysis when `converged` (the classic one
// else), against `nominal`, the chosen model's solution by the same
// analysis; the largest absolute shift is the half-width.
ModelUncertainty model_uncertainty(const Settings& s, const CountingData& cd, double nominal, bool converged,
                                   const std::vector<ModelAlternative>& alternatives, WorkerPool& pool);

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
