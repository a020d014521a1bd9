// The results of a run as data. The activity run and the theoretical job fill
// one `Results`; the report, the screen, the results file, the CSV tables, the
// figures and the HTML page are layouts of it. Values are kept as computed
// (double, or float where the quantity is single), never rounded for print; a
// value the model does not define is a quiet NaN.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/corrections.h"
#include "core/model.h"
#include "core/plan.h"

namespace orv {

// The fit of one counting point at one kB value.
struct PointResult {
  std::int32_t point = 0;        // 1..NP
  double tdcr = 0;               // measured T/D
  double eta[3] = {0, 0, 0};     // fitted figures of merit of A, B, C
  double eff_ab = 0, eff_bc = 0, eff_ac = 0, eff_t = 0, eff_d = 0;
  float photoelectrons = 0;      // expected photoelectrons in total (PHEL)
  double activity = 0;           // point activity [kBq/g]
  double activity_uncertainty = 0;  // its standard deviation [kBq/g]
  double diff = 0;               // (AB + BC + AC) / (2T + D) - 1
  std::int32_t iterations = 0;
  bool iteration_limit_reached = false;
  std::int32_t evaluations = 0;  // efficiency-model evaluations of the fit
};

// A point (slope, kB) the interpolation of a derived slot dropped because its
// abscissa occurs again later in the table.
struct DroppedPoint {
  double slope_percent = 0;
  double kB = 0;
};

// What a kB slot of a source holds: slots 1..5 the listed kB values, slot 6
// the kB of zero relative slope, 7 and 8 its bounds at plus and minus one
// standard uncertainty of the slope.
enum class SlotRole { listed, zero_slope, plus_bound, minus_bound };

inline constexpr std::int32_t ZERO_SLOPE_SLOT = 6;
inline constexpr std::int32_t PLUS_BOUND_SLOT = 7;
inline constexpr std::int32_t MINUS_BOUND_SLOT = 8;

constexpr SlotRole slot_role(std::int32_t slot) {
  return slot == ZERO_SLOPE_SLOT    ? SlotRole::zero_slope
         : slot == PLUS_BOUND_SLOT  ? SlotRole::plus_bound
         : slot == MINUS_BOUND_SLOT ? SlotRole::minus_bound
                                    : SlotRole::listed;
}

// The role as every output names it.
constexpr const char* role_name(SlotRole role) {
  switch (role) {
    case SlotRole::zero_slope: return "zero slope";
    // Short enough for a figure's title across a phone.
    case SlotRole::plus_bound: return "bound +u";
    case SlotRole::minus_bound: return "bound \u2212u";
    default: return "listed";
  }
}

// One kB slot of one source.
struct SlotResult {
  std::int32_t slot = 0;
  double kB = 0;                   // [cm/MeV]
  double activity = 0;             // mean of the point activities [kBq/g]
  double sigma = 0;                // standard deviation of that mean [kBq/g]
  double regression_slope = 0;     // activity per unit TDCR [kBq/g]
  double regression_intercept = 0; // [kBq/g]
  double slope_percent = 0;        // relative slope [%]
  double slope_uncertainty_percent = 0;
  std::vector<PointResult> points;
  std::vector<DroppedPoint> dropped;  // by the interpolation that gave this slot's kB
  // A derived slot whose interpolated kB lay outside the kB range of the
  // model options: the kB the interpolation gave, before it was held inside.
  bool kB_held = false;
  double interpolated_kB = 0;  // [cm/MeV]
  // The regression was formed. False only for the last slot of a refused
  // source: its points hold the fits made before the refusal (none when the
  // quenched energies could not be computed).
  bool complete = false;
};

// The relative slope [%] as the final tables print it and the conclusions
// judge it: the regression slope over the mean activity, times 100. (The
// interpolation uses slope_percent, formed as 100 times the slope over the
// activity; the two may differ in the last bit.)
inline double tabulated_slope_percent(const SlotResult& slot) {
  return slot.regression_slope / slot.activity * 100;
}

struct SourceResult {
  std::int32_t number = 0;
  float mass_mg = 0;
  float counting_time_s = 0;
  std::int32_t repetitions = 0;
  double max_tdcr = 0;
  std::vector<SlotResult> slots;  // 8 when complete
  double zero_slope_kB = 0;       // [cm/MeV]
  double kB_uncertainty = 0;      // half the band between the bounds [cm/MeV]
  double activity = 0;            // at the zero-slope kB [kBq/g]
  double activity_uncertainty = 0;
};

struct Solution {
  double activity = 0;      // mean of the source activities [kBq/g]
  double uncertainty = 0;   // standard deviation of that mean [kBq/g]
  double relative_uncertainty_percent = 0;
  double mean_kB = 0;       // [cm/MeV]
};

struct Conclusions {
  // The sources of the lowest and the highest activity and kB; of equal
  // values the lowest source number.
  std::int32_t activity_lowest = 0, activity_highest = 0, kB_lowest = 0, kB_highest = 0;
  double activity_spread_percent = 0;  // NaN when the largest activity is 0
  double kB_spread_percent = 0;        // NaN when the largest kB is 0
  bool activity_spread_too_high = false, kB_spread_too_high = false;
  std::vector<std::int32_t> kB_too_low, kB_too_high, too_inclined;  // source numbers
};

// One activity run at one scintillation efficiency L.
struct ActivityRun {
  double L = 0;
  std::vector<SourceResult> sources;  // those computed, in order
  bool complete = false;              // every source, the solution and the conclusions
  std::string failure;                // why the run stopped at a source; empty when it did not
  Solution solution;
  Conclusions conclusions;
  // The converged analysis of a complete classic run, beside it: the same
  // sources and slots with every point fit solved to convergence (a point's
  // `iterations` are then Newton steps). Null when none was made.
  std::shared_ptr<const ActivityRun> converged;
};

// One row of a theoretical table; NaN where the model is not defined.
struct TheoreticalRow {
  double kB = 0;
  double eta0 = 0;
  double tdcr = 0;
  float photoelectrons = 0;
  double eff_ab = 0, eff_t = 0, eff_d = 0;
};

// One table of the theoretical job: the series, or one typed figure of merit.
struct TheoreticalTable {
  std::vector<TheoreticalRow> rows;  // kB by kB, in print order
};

// Something the run noticed that a reader of the results should see.
struct Warning {
  std::string kind;     // "iteration_limit", "dropped_interpolation_point", "kB_held_in_range", "notice"
  std::int32_t source = 0, point = 0, slot = 0;  // 0 where it does not apply
  double kB = 0, L = 0;
  std::string text;
};

struct InputFile {
  std::string path;
  std::string sha256;  // of the bytes read; empty when not read
};

struct NuclideInput {
  std::string name;
  float A = 0, Z = 0;
  std::int32_t code = 0;  // spectrum shape class
  float emax_keV = 0;
};

struct ScintillatorInput {
  std::string description;
  float radius_cm = 0, height_cm = 0, density = 0, z_over_a = 0, mean_excitation_keV = 0;
};

struct RunInputs {
  InputFile table;
  InputFile background;  // path empty when there is none
  InputFile sources;
  NuclideInput nuclide;
  ScintillatorInput scintillator;
  Statistics statistics = Statistics::binomial;
  std::vector<double> kB_list;  // the listed kB values [cm/MeV]
  double L = 0;                 // of the first run
  std::int32_t printing = 0;
};

// One row of the uncertainty budget. `value` and `standard_uncertainty` are
// those of the input quantity in its own `unit`; `contribution` is |sensitivity|
// times the standard uncertainty, on the solution [kBq/g].
struct BudgetRow {
  std::string name;
  std::string type;   // "A" or "B"
  std::string unit;
  double value = 0;
  double standard_uncertainty = 0;
  double relative_standard_uncertainty_percent = 0;  // of the contribution, on the solution
  double dof = std::numeric_limits<double>::infinity();
  // dy/dx in `sensitivity_unit` (kBq/g per unit of the input); for a row
  // of several inputs (the counts of a source) the contribution over the
  // row's standard uncertainty.
  double sensitivity = 1;
  std::string sensitivity_unit = "1";
  double contribution = 0;          // [kBq/g]
  double contribution_percent = 0;  // share of u_c^2; 0 when not counted
  bool counted = true;
  std::string note;  // why it is not counted ("in Type A", "below the counts", "within chance of the counts")
};

// The GUM budget of the solution activity.
struct Budget {
  double activity = 0;  // the solution y [kBq/g], the converged analysis's
  double classic_activity = 0;  // the classic analysis's, as the report prints it [kBq/g]
  std::vector<BudgetRow> rows;
  double combined_standard_uncertainty = 0;  // [kBq/g]
  double effective_degrees_of_freedom = std::numeric_limits<double>::infinity();
  double coverage_probability = 0.95;
  double coverage_factor = 2;
  double expanded_uncertainty = 0;
  double low = 0, high = 0;  // coverage interval [kBq/g]
};

struct Histogram {
  double low = 0, width = 0;  // [kBq/g]
  std::vector<std::int64_t> counts;
};

// The Monte Carlo propagation of the distributions of the inputs.
struct MonteCarloResult {
  std::int64_t trials = 0;  // those that gave an activity
  std::int64_t failed = 0;  // those whose data could not be evaluated
  std::uint64_t seed = 0;
  double mean = 0, standard_uncertainty = 0;   // [kBq/g]
  double low = 0, high = 0;                    // probabilistically symmetric interval
  double shortest_low = 0, shortest_high = 0;  // shortest interval
  double tolerance = 0;  // numerical tolerance of the standard uncertainty [kBq/g]
  Histogram histogram;
  // The propagation's own accuracy: the numerical standard errors of the
  // mean, the standard uncertainty and both interval ends, from the scatter
  // of their values over `batches` batches of the trials [kBq/g].
  std::int32_t batches = 0;
  double se_mean = 0, se_standard_uncertainty = 0, se_low = 0, se_high = 0;
  bool adaptive = false;     // batches until the errors met the stopping rule
  bool cap_reached = false;  // adaptive, stopped at its cap of batches instead
  // Every standard error is within a fifth of the tolerance, so that the
  // comparison with the GUM interval means something; otherwise about how
  // many trials would make it so.
  bool judged = false;
  std::int64_t trials_needed = 0;
  bool too_many_failed = false;  // more than 0.1 % of the trials failed
  // The comparison with the GUM interval: the distances of its two ends;
  // validated only when judged.
  double d_low = 0, d_high = 0;
  bool gum_validated = false;
};

// The budget of the last complete activity run.
struct UncertaintyResults {
  double L = 0;  // of the run it is the budget of
  Budget gum;
  bool has_monte_carlo = false;
  MonteCarloResult monte_carlo;
};

// A counting file as its header names it.
struct CountingFileRecord {
  std::string path, identification, date, description;  // trimmed
};

// What the outputs say the run was made from and when.
struct Traceability {
  std::string version;
  std::string run_time;       // UTC, ISO 8601
  InputFile measurement_file; // path empty without one
  std::vector<CountingFileRecord> counting_files;  // background first, when read
};

// Why a result should not be signed: a code for programs, a text for people.
struct Reason {
  std::string code, text;
};

// The sources' values of one quantity tested against each other: their
// weighted mean, chi-squared on n - 1 degrees of freedom, the Birge ratio
// sqrt(chi2 / (n - 1)) and the probability of a chi-squared as large.
struct Consistency {
  std::int32_t n = 0;
  double weighted_mean = 0;
  double weighted_mean_uncertainty = 0;  // inflated by the Birge ratio above 1
  double chi_squared = 0;
  double birge_ratio = 0;
  double p_value = 1;
};

// The solution of the analysis rerun with one alternative of the model.
struct ModelShift {
  std::string alternative;  // as the measurement file writes it
  double value = 0;         // [kBq/g]; NaN when the analysis failed
  double shift = 0;         // value - the chosen model's [kBq/g]
  std::string failure;      // why the rerun gave no value
};

// The model's own uncertainty: the alternatives' shifts and the largest.
struct ModelUncertainty {
  std::string estimate;     // "converged" or "classic": the analysis rerun
  double nominal = 0;       // the chosen model's solution [kBq/g]
  std::vector<ModelShift> shifts;
  double half_width = 0;    // the largest |shift| [kBq/g]: a rectangular component
};

// One kB for all sources: the weighted mean of their zero-slope kB values,
// and each source's activity taken at it.
struct CommonKb {
  std::string estimate;  // "converged" or "classic": the analysis whose slots give the activities
  Consistency kB;        // the test of the sources' kB values and their weighted mean
  std::vector<double> activities;  // by source, at kB.weighted_mean [kBq/g]
  std::vector<double> slopes;      // dA/dkB there [kBq/g per cm/MeV]
  double solution = 0;             // mean of the activities [kBq/g]
};

// The one value a reader takes from the run.
struct Headline {
  std::string estimate = "classic";  // which analysis gave the value
  std::string method = "classic";    // "GUM", "Monte Carlo" or "classic"
  double value = 0;                  // [kBq/g], at the reference time when decay is corrected
  double standard_uncertainty = 0;
  double expanded_uncertainty = 0;
  double coverage_factor = 1;
  double coverage_probability = 0.6827;
  double low = 0, high = 0;
  std::optional<std::string> reference_time;
  bool valid = true;
  std::vector<Reason> reasons;
  // Without a budget, what the uncertainty is, in words.
  std::string basis = "the standard deviation of the mean of the sources";
};

struct Results {
  std::optional<Job> job;  // none until the job is known
  RunInputs inputs;
  // The model options the run used; classic() when none was chosen. A
  // spectrum file is named with its SHA-256.
  ModelOptions model;
  std::vector<ActivityRun> runs;
  std::vector<TheoreticalTable> theoretical;
  std::vector<Warning> warnings;
  std::optional<UncertaintyResults> uncertainty;  // when a budget was asked for
  // The corrections the rates were formed with, the identity of the
  // solution, and where the run came from.
  Corrections corrections;
  Traceability traceability;
  // Of the last complete activity run; none when there is none.
  std::optional<Headline> result;
  std::optional<Consistency> kB_consistency, activity_consistency;
  std::optional<ModelUncertainty> model_uncertainty;  // with model alternatives
  std::optional<CommonKb> common_kB;                  // with [analysis] kB = "common"
};

}  // namespace orv
