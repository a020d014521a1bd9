// The uncertainty budget of the solution activity: the components of the
// GUM with their combination, effective degrees of freedom and coverage
// factor, and a Monte Carlo propagation that redraws the counts and reruns
// the whole analysis. Everything here is data and arithmetic; the screen
// layout at the end is one layout of it.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/fault.h"
#include "core/output.h"
#include "core/random.h"
#include "core/results.h"
#include "core/worker_pool.h"
#include "core/workspace.h"

namespace orv {


// ------------------------------------------------------------- the options

// The value of a user component that was refused.
enum class ComponentPart { none, distribution, value, degrees_of_freedom, scope };

// A value the budget cannot take; the message says what was expected. For a
// component's value, `part` names it and `reason` is the message without the
// component's name, for a reader that shows where the value stands.
struct UncertaintyError : std::runtime_error {
  explicit UncertaintyError(const std::string& what, ComponentPart part = ComponentPart::none,
                            std::string reason = {})
      : std::runtime_error(what), part(part), reason(std::move(reason)) {}
  ComponentPart part;
  std::string reason;
};

// A component from plain values: `distribution` "normal" with a relative
// standard uncertainty, or "rectangular" / "triangular" with a half-width
// (both in %); `dof` > 0 or infinite; `scope` "source" or "solution".
// Throws UncertaintyError naming the component and the value refused.
UserComponent make_component(const std::string& name, const std::string& distribution,
                             double value_percent, double dof, const std::string& scope);

// Relative standard uncertainty [%] of a component: the half-width over
// sqrt(3) for a rectangular law, over sqrt(6) for a triangular one.
double standard_percent(const UserComponent& c);

// The largest propagation a run takes: every trial's activity is kept, so
// this bounds the memory of the trials (80 MB) and their time.
inline constexpr std::int64_t MAX_TRIALS = 10'000'000;
// An adaptive batch holds 100 / (1 - p) trials; more than this would leave
// room for too few batches within MAX_TRIALS.
inline constexpr std::int64_t MAX_BATCH = 1'000'000;


// Throws UncertaintyError for a coverage outside (0, 1), a negative trial
// count or tolerance, both trials and tolerance given, too few trials for
// the coverage (fewer than 100 / (1 - p)), more than MAX_TRIALS, an adaptive
// batch above MAX_BATCH, or two components of one name.
void validate(const UncertaintyOptions& o);

// ----------------------------------------------------------------- the GUM

// k for coverage probability p with `dof` degrees of freedom: the Student's
// t quantile at (1 + p) / 2, the normal one for infinite `dof`.
double coverage_factor(double p, double dof);

// Welch-Satterthwaite: u_c^4 / sum(u_i^4 / dof_i) over the pairs given
// (contribution, dof); infinite when every dof is, or u_c is 0.
double effective_dof(const std::vector<double>& contributions, const std::vector<double>& dofs);

// Whether an observed standard deviation of the mean `observed`, from `dof`
// degrees of freedom, exceeds the variance `predicted2` the counts predict
// for it by more than chance explains: dof * observed^2 / predicted2 above
// the chi-squared quantile at 95 % (p below TYPE_A_SIGNIFICANCE). Always
// when nothing is predicted and something is observed.
inline constexpr double TYPE_A_SIGNIFICANCE = 0.05;
bool type_a_exceeds_prediction(double observed, double predicted2, double dof);

// One input quantity of the measurement, as the budget moves it to find the
// sensitivity of the solution to it.
struct BudgetInput {
  std::string row;     // the budget row it is counted in ("source 2, counts")
  std::string type = "B";
  std::string unit;    // of its value ("counts", "mg", "s", "1")
  double value = 0;    // in `unit`
  double u = 0;        // its standard uncertainty, in `unit`; 0: not in the budget
  double dof = INFINITE_DOF;
  std::int32_t source = 0;  // the one source it belongs to; 0 when it acts on every source
  bool counts = false;      // counts of its source, which the scatter of that source's points holds
  // A relative factor of the solution (value 1): the sensitivity is y itself.
  bool scales_result = false;
  // Moves the input by `delta` in copies of the data (the rates are formed
  // from the counts afterwards) and returns the change made, which rounding
  // to the data's precision may make differ from `delta`.
  std::function<double(double delta, RawCounts& raw, CountingData& cd)> move;
};

// The inputs of the measurement of `cd` and `raw` with the components of
// `o`, in the budget's order: every source's and the background's exclusive
// pattern counts (AB only, BC only, AC only, all three) at every point,
// Poisson (u^2 = n, summed over the repetitions), a row for each source and
// one for the background; each source component on the mass of each source
// (a row for each); the counting times, with no uncertainty of their own (a
// component that gives them one adds it here); each solution component as
// a relative factor of the solution.
std::vector<BudgetInput> budget_inputs(const CountingData& cd, const RawCounts& raw, const UncertaintyOptions& o);

// What the budget takes of the analysis of the data as they are.
struct NominalFigures {
  double y = 0;                 // the solution [kBq/g]
  std::vector<double> sources;  // the source activities it is the mean of [kBq/g]
  std::vector<double> points;   // one source: its point activities at its zero-slope kB
};

// The whole analysis of one set of counting data: the solution activity
// [kBq/g], or why the data cannot be evaluated (an exception, or a value that
// is not finite, counts as that too). Called from several threads at once.
using Analysis = std::function<Fallible<double>(const CountingData&)>;

// Runs items 0..n-1, each once, possibly side by side; returns when all have.
using ParallelFor = std::function<void(std::size_t n, const std::function<void(std::size_t)>& item)>;

// The GUM budget of the solution by first-order propagation: the sensitivity
// of y to each input by central differences of `analysis` (the input moved
// by plus and minus its standard uncertainty, the rates formed again), so
// that every correlation the analysis makes is in it (one background for
// every source; each source's zero-slope kB found from its own counts);
// the contributions of a row's inputs add in quadrature. The scatter of
// the sources (with one source, of its points) is a Type A row counted only
// where it exceeds what the rows it holds predict (the counts of the
// sources and their weighing; the counts of its points) by more than chance
// explains (type_a_exceeds_prediction), in their place;
// see docs/uncertainty.md. Welch-Satterthwaite over the rows counted.
// `parallel` runs the analyses (serially when empty). Throws
// UncertaintyError when a sensitivity cannot be formed.
Budget gum_budget(const NominalFigures& nominal, const CountingData& cd, const RawCounts& raw,
                  const std::vector<BudgetInput>& inputs, const UncertaintyOptions& o, const Analysis& analysis,
                  const ParallelFor& parallel = {});

// ---------------------------------------------------------- the Monte Carlo

// One trial's counts: every repetition of sources and background redrawn as
// independent Poisson variates of its four exclusive patterns (AB only, BC
// only, AC only, all three, each of mean its own count, a negative one taken
// as 0), the channels formed from them as the counter does (AB = AB only +
// T, ..., D = AB + BC + AC - 2T) plus whatever D of the file departed from
// that sum, so that D = AB + BC + AC - 2T holds in the trial wherever it held
// in the data.
void redraw_counts(const CountingData& cd, const RawCounts& nominal, Xoshiro256& g,
                   RawCounts& trial);

// The generator of trial t of a seed: its own stream, whatever thread runs it.
Xoshiro256 trial_generator(std::uint64_t seed, std::uint64_t t);

// Mean, standard deviation, both intervals at coverage p and a histogram
// of `bins` bins of the values (sorted here); at least 1 / (1 - p) values.
MonteCarloResult summarise(std::vector<double>& values, double p, std::int32_t bins = 40);

// The numerical tolerance of a standard uncertainty u: half a unit of the
// second significant digit of u rounded to two significant digits.
double numerical_tolerance(double u);

// Reports trials done out of a total (0 when open-ended) while they run; one
// call at a time, from whichever thread ended a trial.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// The propagation: trial t redraws the counts (trial_generator(seed, t)),
// the source masses and the user components from their laws (a normal
// component with finite degrees of freedom from Student's t scaled by its
// u), forms the rates as the reader does and runs `analysis`; the solution
// components multiply its result. Fixed `o.trials`, cut into 10 batches of
// consecutive trials for the numerical standard errors of the mean, the
// standard uncertainty and both interval ends; or ("adaptive") batches of
// max(10^4, 100 / (1 - p)) trials until those errors over the batches are
// within a fifth of the tolerance, at most 100 batches and MAX_TRIALS trials
// in all (`cap_reached`).
// `judged` says whether the errors are within a fifth of the tolerance,
// `trials_needed` about how many trials would bring them there. Each trial
// is an item on a worker pool of `threads` threads (0: one per hardware
// thread); the values do not depend on their number. A trial whose data cannot be evaluated counts
// as failed and is left out (`too_many_failed` above 0.1 %). Throws
// UncertaintyError when fewer than 1 / (1 - p) trials give an activity.
MonteCarloResult monte_carlo(const CountingData& cd, const RawCounts& raw,
                             const UncertaintyOptions& o, const Analysis& analysis,
                             WorkerPool& pool, const Progress& progress = {});
// The same on a pool of its own of `threads` threads.
inline MonteCarloResult monte_carlo(const CountingData& cd, const RawCounts& raw, const UncertaintyOptions& o,
                                    const Analysis& analysis, unsigned threads, const Progress& progress = {}) {
  WorkerPool pool(threads);
  return monte_carlo(cd, raw, o, analysis, pool, progress);
}

// The comparison of the GUM interval with the Monte Carlo one: the distances
// of the two ends, validated when both are within the Monte Carlo tolerance
// and the Monte Carlo is accurate enough to say so (`mc.judged`).
void compare(const Budget& gum, MonteCarloResult& mc);

// The outcome of the comparison in words: "validated", "not validated", or
// that the trials are too few to judge and about how many would do.
std::string verdict(const MonteCarloResult& mc);

// ------------------------------------------------------------- of a run

// The budget of `run` (complete) analysed from `cd` and `raw` with `s` and
// `sp`: of its converged analysis (y its solution; the classic one beside
// it), the GUM budget from the sensitivities of that analysis, side by side
// on `pool` (or a pool of `threads` threads, 0: every hardware thread); the
// Monte Carlo propagation when `o`
// asks for it, reporting to `progress`. Throws UncertaintyError when the
// converged analysis does not converge or the propagation cannot be made.
UncertaintyResults evaluate_uncertainty(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                        const RawCounts& raw, const ActivityRun& run, const UncertaintyOptions& o,
                                        WorkerPool& pool, const Progress& progress = {});
inline UncertaintyResults evaluate_uncertainty(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                               const RawCounts& raw, const ActivityRun& run,
                                               const UncertaintyOptions& o, unsigned threads,
                                               const Progress& progress = {}) {
  WorkerPool pool(threads);
  return evaluate_uncertainty(s, sp, cd, raw, run, o, pool, progress);
}

// The Monte Carlo propagation of `o` added to `u`, the GUM budget of `run`
// from evaluate_uncertainty with the same `s`, `sp`, `cd`, `raw` and options
// (validated there); every trial is a rerun of the converged analysis of
// `run` from its nominal fits. `u` stays as it was when it throws
// UncertaintyError.
void add_monte_carlo(UncertaintyResults& u, const Settings& s, const Spectrum& sp, const CountingData& cd,
                     const RawCounts& raw, const ActivityRun& run, const UncertaintyOptions& o, WorkerPool& pool,
                     const Progress& progress = {});

// A progress bar on `out` (trials, percent, time left), redrawn in place;
// call only when `out` is a terminal.
Progress terminal_progress(std::ostream& out);

// ------------------------------------------------------------ corrections

// The budget components of the decay, dead-time and dilution corrections of
// `cd`, each an input in its own unit with its standard uncertainty, common
// to every source: the budget moves it in the data and reruns the analysis
// for its sensitivity, and a Monte Carlo trial draws it from a normal law
// and forms every source's rates with it. None without a correction or
// with a zero uncertainty.
std::vector<UserComponent> correction_components(const CountingData& cd);

// The component "model" of the alternatives' largest shift: rectangular,
// its half-width that shift, on the solution as a whole (every source moves
// with the model), drawn in the Monte Carlo as a factor.
UserComponent model_component(const ModelUncertainty& m);

// The alternatives and their shifts on the screen, after the budget.
void put_model_uncertainty(Screen& screen, const ModelUncertainty& m);

// -------------------------------------------------------------- headline

// The result of the last complete activity run of `res` and why it should
// not be signed: the GUM interval of its budget, the Monte Carlo one when the
// GUM one is not validated, or without a budget the classic figure (the
// standard deviation of the mean of the sources, k = 1). None without a
// complete activity run.
std::optional<Headline> headline(const Results& res);

// "Result (GUM, classic analysis): 27.68 kBq/g, u_c = ..., U = ... (k = ..., p
// = 95 %), interval [..., ...] kBq/g".
std::string headline_text(const Headline& h);

// "WHAT: weighted mean ... UNIT (u ...), chi-squared ... on n - 1 degrees of
// freedom, Birge ratio ..., p = ...".
std::string consistency_line(const char* what, const char* unit, const Consistency& c);

// "One kB for all sources: ... cm/MeV (u ...), the activities at it ...".
std::string common_kB_line(const CommonKb& c);

// The summary after the classic screen: `solution_line`, the result, the
// reasons it should not be signed, and the count of warnings.
void print_summary(std::ostream& out, const Results& res, const std::string& solution_line);

// ----------------------------------------------------------------- layout


// The budget table and the Monte Carlo summary (when `mc` is given) on the
// screen, after the classic report, after a blank line; the last line ended.
void put_budget(Screen& screen, const Budget& b, const MonteCarloResult* mc);

}  // namespace orv
