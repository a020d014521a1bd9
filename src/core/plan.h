// The run's plan: every choice a run needs, as plain data, and the decision
// source the program's sequence asks for each choice when it is needed. The
// dialogue asks the keyboard at the classic moments; a measurement file has
// written the plan down beforehand and answers from it.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/corrections.h"
#include "core/model.h"

namespace orv {

// The job chosen at start-up; the values are the dialogue's answers.
enum class Job : std::int32_t { activity = 1, theoretical = 2 };
// The name of a job in the measurement file and the results.
constexpr const char* job_name(Job j) { return j == Job::activity ? "activity" : "theoretical"; }

// Where the report goes; the values are the dialogue's answers.
enum class ReportSink : std::int32_t { printer = 1, file = 2 };

// The printing option of the activity job. The dialogue keeps any integer it
// is given, and the report treats every value but 2 and 3 as 1, so the enum
// carries the number typed.
enum class Printing : std::int32_t { tables_and_diagrams = 1, diagrams = 2, interpolated_only = 3 };

// What follows an activity run.
enum class Closing {
  another_L,    // one more run on the same data with another L
  final_table,  // the theoretical table at the mean kB, then its rows
  stop,         // the end of the program
};

// The counting file asked for.
enum class CountingFile { background, sources };

// A list of the data table offered entry by entry.
enum class TableList { nuclides, scintillators };

// ------------------------------------------------ the budget a plan asks for

inline constexpr double INFINITE_DOF = std::numeric_limits<double>::infinity();

enum class Distribution { normal, rectangular, triangular };
// A source component acts on each source independently (its weighing); a
// solution component on the solution as a whole (balance calibration, dead
// time, decay correction, model).
enum class Scope { source, solution };

// One Type B component of the user, relative to the activity.
struct UserComponent {
  // What a Monte Carlo trial draws: a factor on the activity from the law
  // below, or a correction's own input, drawn normal and carried through the
  // rates of every source (one half-life, dead time, dilution for all).
  enum class Drawn { factor, half_life, dead_time, dilution };
  Drawn drawn = Drawn::factor;
  double input = 0, input_uncertainty = 0;  // of a correction, in its unit
  std::string unit;                         // of a correction's input
  std::string name;
  Distribution distribution = Distribution::normal;
  double percent = 0;  // relative standard uncertainty [%]
  double half_width_percent = 0;  // of a rectangular or triangular law [%]
  double dof = INFINITE_DOF;
  Scope scope = Scope::solution;
};

// The budget's options: the user's components, the coverage, the
// propagation and the model's alternatives (checked by the budget's validate).
struct UncertaintyOptions {
  std::vector<UserComponent> components;
  double coverage = 0.95;
  bool monte_carlo = false;  // the propagation is made
  std::int64_t trials = 0;   // fixed number of trials; 0 for the adaptive rule
  double tolerance = 0;      // adaptive: numerical tolerance [kBq/g]; 0 from
                             // two significant digits of the standard uncertainty
  std::uint64_t seed = 1;
  // The analysis rerun with each in place of the chosen model; the largest
  // shift is the component "model".
  std::vector<ModelAlternative> model_alternatives;
  // The plan's common_kB, as the budget's reruns take it.
  bool common_kB = false;
};

// Everything a run is made of. A measurement file fills it whole; the
// dialogue's plan holds only the table the command line names, and the
// dialogue asks the rest as it goes.
struct Plan {
  Job job = Job::activity;
  std::string table = "DONNE.TAB";  // the data table
  std::int32_t nuclide = 0;         // entry number in the table (1-based)
  std::int32_t scintillator = 0;
  std::optional<std::array<double, 5>> kB;  // [cm/MeV]; none: the defaults offered
  double L = 0;                     // scintillation efficiency of the first run

  // Counting files (activity job).
  std::optional<std::string> background;
  std::string sources;

  // The report.
  ReportSink sink = ReportSink::file;
  std::string report = "CALC.RES";  // when it goes to a file
  Printing printing = Printing::tables_and_diagrams;

  // After the results.
  std::vector<double> repeat_with_L;  // one more run on the same data for each
  bool final_table = true;            // the theoretical table at the mean kB
  std::vector<double> eta0;           // one more theoretical row set for each

  // New outputs beside the report; empty: not written.
  std::string results, csv, figures, html;

  // The photoelectron statistics and the model beyond the classic one.
  ModelOptions model;
  // Decay, dead time, dilution and the solution's identity (a measurement
  // file's only): applied to the rates, recorded in the outputs.
  Corrections corrections;

  // The budget of the solution activity after the job; none: no budget.
  std::optional<UncertaintyOptions> uncertainty;
  // Every source's activity at one kB, the weighted mean of the sources'.
  bool common_kB = false;
};

// Where the sequence takes each choice from, asked by what it means at the
// moment the classic program asks it. Every refusal of a bad answer and every
// repeated question belongs to the source: what it returns is taken.
class Decisions {
 public:
  virtual ~Decisions() = default;

  virtual ReportSink report_sink() = 0;
  // The sink chosen could not be opened (`error` says why): returns to ask
  // again, or throws to end the run.
  virtual void sink_refused(const std::string& error) = 0;
  virtual Job job() = 0;

  // Whether a background file is read, and the name of each counting file.
  virtual bool reads_background() = 0;
  virtual std::string file_name(CountingFile which) = 0;
  // The file named cannot be opened: returns to ask for a name again, or
  // throws UserStop.
  virtual void file_missing() = 0;

  // The entries of a list are about to be offered; then each entry, until
  // one is taken. A list passed without a choice: returns to offer the table
  // again, or throws to end the run.
  virtual void offering(TableList list) = 0;
  virtual bool takes(TableList list, std::int32_t I, std::string_view name) = 0;
  virtual void none_taken(TableList list) = 0;

  virtual Statistics statistics() = 0;
  virtual std::array<double, 5> kb_list(const std::array<double, 5>& offered) = 0;
  virtual Printing printing() = 0;
  // The scintillation efficiency of the next run (above zero).
  virtual double scintillation_efficiency() = 0;
  virtual Closing closing() = 0;
  // The figure of merit of one more theoretical row set, or none.
  virtual std::optional<double> another_eta0() = 0;
};

// The decisions of a plan written down beforehand: nothing is shown. The
// plan must outlive it.
class PlanDecisions final : public Decisions {
 public:
  explicit PlanDecisions(const Plan& plan) : plan_(plan) {}

  ReportSink report_sink() override { return plan_.sink; }
  void sink_refused(const std::string& error) override;
  Job job() override { return plan_.job; }
  bool reads_background() override { return plan_.background.has_value(); }
  std::string file_name(CountingFile which) override;
  void file_missing() override;
  void offering(TableList) override {}
  bool takes(TableList list, std::int32_t I, std::string_view name) override;
  void none_taken(TableList list) override;
  Statistics statistics() override { return plan_.model.statistics; }
  std::array<double, 5> kb_list(const std::array<double, 5>& offered) override {
    return plan_.kB.value_or(offered);
  }
  Printing printing() override { return plan_.printing; }
  double scintillation_efficiency() override;
  Closing closing() override;
  std::optional<double> another_eta0() override;

 private:
  const Plan& plan_;
  std::size_t runs_ = 0;  // activity runs begun
  std::size_t rows_ = 0;  // extra ETA0 rows given
};

}  // namespace orv
