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
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/fault.h"
#include "core/output.h"
#include "core/random.h"
#include "core/results.h"
#include "core/workspace.h"

namespace orv {

inline constexpr double INFINITE_DOF = std::numeric_limits<double>::infinity();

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

enum class Distribution { normal, rectangular, triangular };
// A source component acts on each source independently (its weighing); a
// solution component on the solution as a whole (balance calibration, dead
// time, decay correction, model).
enum class Scope { source, solution };

// One Type B component of the user, relative to the activity.
struct UserComponent {
  std::string name;
  Distribution distribution = Distribution::normal;
  double percent = 0;  // relative standard uncertainty [%]
  double half_width_percent = 0;  // of a rectangular or triangular law [%]
  double dof = INFINITE_DOF;
  Scope scope = Scope::solution;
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

struct UncertaintyOptions {
  std::vector<UserComponent> components;
  double coverage = 0.95;
  bool monte_carlo = false;  // the propagation is made
  std::int64_t trials = 0;   // fixed number of trials; 0 for the adaptive rule
  double tolerance = 0;      // adaptive: numerical tolerance [kBq/g]; 0 from
                             // two significant digits of the standard uncertainty
  std::uint64_t seed = 1;
};

// Throws UncertaintyError for a coverage outside (0, 1), a negative trial
// count or tolerance, both trials and tolerance given, too few trials for
// the coverage (fewer than 100 / (1 - p)), or two components of one name.
void validate(const UncertaintyOptions& o);

// ----------------------------------------------------------------- the GUM

// k for coverage probability p with `dof` degrees of freedom: the Student's
// t quantile at (1 + p) / 2, the normal one for infinite `dof`.
double coverage_factor(double p, double dof);

// Welch-Satterthwaite: u_c^4 / sum(u_i^4 / dof_i) over the pairs given
// (contribution, dof); infinite when every dof is, or u_c is 0.
double effective_dof(const std::vector<double>& contributions, const std::vector<double>& dofs);

// What the budget needs of one source, at its zero-slope kB.
struct SourceFigures {
  double activity = 0;           // [kBq/g]
  double kB = 0;                 // zero-slope kB [cm/MeV]
  double kB_uncertainty = 0;     // half the kB band [cm/MeV]
  double activity_per_kB = 0;    // dA/dkB across the band [kBq/g per cm/MeV]
  double point_scatter = 0;      // standard deviation of the mean of its point activities
  std::int32_t points = 0;
  double counting = 0;           // counting statistics of its counts [kBq/g]
};

struct BudgetInputs {
  std::vector<SourceFigures> sources;
  double background = 0;  // counting statistics of the background, on the solution [kBq/g]
};

// The budget of the solution, the plain mean of the source activities. See
// docs/uncertainty.md: the Type A row is the scatter of the sources taken at
// one kB (the mean zero-slope kB), so that the kB row, correlated over the
// sources, does not count the scatter of their kB values a second time; the
// counting statistics of the sources and the source components of the user
// are the same scatter as the Type A and are shown but not counted, except
// with one source, whose Type A is the scatter of its points.
// `sources` must not be empty.
Budget gum_budget(const BudgetInputs& in, const UncertaintyOptions& o);

// The inputs of the budget from a complete run (slot NKB is the zero-slope
// slot, NKB + 1 and NKB + 2 its bounds), its counting data and the counts
// they were formed from: the counting statistics of every pattern count are
// carried through the point activities (the D rate and the TDCR, the latter
// through the slope of ln(efficiency of D) against TDCR over the points).
BudgetInputs budget_inputs(const ActivityRun& run, const CountingData& cd, const RawCounts& raw,
                           std::int32_t NKB);

// ---------------------------------------------------------- the Monte Carlo

// The whole analysis of one set of counting data: the solution activity
// [kBq/g], or why the data cannot be evaluated (an exception, or a value that
// is not finite, counts as that too). Called from several threads at once.
using Analysis = std::function<Fallible<double>(const CountingData&)>;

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

// The numerical tolerance of a standard uncertainty u: half a unit of its
// second significant digit.
double numerical_tolerance(double u);

// Reports trials done out of a total (0 when open-ended) while they run; one
// call at a time, from whichever thread ended a trial.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// The propagation: trial t redraws the counts (trial_generator(seed, t)),
// the source masses and the user components from their laws, forms the rates
// as the reader does and runs `analysis`; the solution components multiply its
// result. Fixed `o.trials`, or batches of max(10^4, 100 / (1 - p)) trials
// until twice the standard deviations of the batch means of the mean, the
// standard uncertainty and both interval ends are within the tolerance. Each
// trial is an item on a worker pool of `threads` threads (0: one per
// hardware thread); the values do not depend on their number. A trial whose data cannot be evaluated
// counts as failed and is left out. Throws UncertaintyError when fewer than
// 1 / (1 - p) trials give an activity.
//
// With `warm_up`, its first `trials` trials run (on every thread) before the
// others, and `done` is called between (once, when there are more trials):
// the analysis may keep what those trials worked out for the later ones, as
// long as no value depends on it.
struct WarmUp {
  std::int64_t trials = 0;
  std::function<void()> done;
};
MonteCarloResult monte_carlo(const CountingData& cd, const RawCounts& raw,
                             const UncertaintyOptions& o, const Analysis& analysis,
                             unsigned threads, const Progress& progress = {},
                             const WarmUp& warm_up = {});

// The comparison of the GUM interval with the Monte Carlo one: the distances
// of the two ends, validated when both are within the Monte Carlo tolerance.
void compare(const Budget& gum, MonteCarloResult& mc);

// ------------------------------------------------------------- of a run

// The budget of `run` (complete) analysed from `cd` and `raw` with `s` and
// `sp`; the Monte Carlo propagation when `o` asks for it, each trial the
// whole analysis of its redrawn counts, on `threads` threads (0: every
// hardware thread), reporting to `progress`. Throws UncertaintyError when
// the propagation cannot be made.
UncertaintyResults evaluate_uncertainty(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                        const RawCounts& raw, const ActivityRun& run, const UncertaintyOptions& o,
                                        unsigned threads, const Progress& progress = {});

// The Monte Carlo propagation of `o` added to `u`, the GUM budget of a run
// from evaluate_uncertainty with the same `s`, `sp`, `cd`, `raw` and options
// (validated there); `u` stays as it was when it throws UncertaintyError.
void add_monte_carlo(UncertaintyResults& u, const Settings& s, const Spectrum& sp, const CountingData& cd,
                     const RawCounts& raw, const UncertaintyOptions& o, unsigned threads,
                     const Progress& progress = {});

// A progress bar on `out` (trials, percent, time left), redrawn in place;
// call only when `out` is a terminal.
Progress terminal_progress(std::ostream& out);

// ----------------------------------------------------------------- layout


// The budget table and the Monte Carlo summary (when `mc` is given) on the
// screen, after the classic report, after a blank line; the last line ended.
void put_budget(Screen& screen, const Budget& b, const MonteCarloResult* mc);

}  // namespace orv
