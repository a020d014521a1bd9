// The measurement file: one measurement written down by name (TOML), read and
// checked whole before anything runs, and answered to the dialogue in place
// of the keyboard, so that it gives the report the same choices typed would.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/corrections.h"
#include "core/input.h"
#include "core/model.h"
#include "settings/settings.h"
#include "uncertainty/uncertainty.h"

namespace orv {

// Every path below is as the program opens it: a relative path in the file
// is taken from the file's own folder.
struct Measurement {
  std::string file;  // the measurement file as named

  // The choices of the dialogue.
  std::int32_t IEFF = 1;       // 1 activity, 2 theoretical efficiency
  std::string table;           // the data table
  std::int32_t nuclide = 0;    // entry number in the table
  NuclideEntry nuclide_entry;
  std::int32_t scintillator = 0;
  ScintillatorEntry scintillator_entry;
  bool polya = false;          // photoelectron statistics: Polya, else binomial (or model.poisson)
  std::optional<std::array<double, 5>> kB;  // [cm/MeV]; none: the dialogue's defaults
  double L = 0;                // scintillation efficiency

  // [counting] (activity job)
  std::optional<std::string> background;
  std::string sources;

  // [report]
  bool printer = false;
  std::string report = "CALC.RES";  // when not to the printer
  std::int32_t printing = 1;        // printing option (activity job)

  // [closing]
  std::vector<double> repeat_with_L;  // one more run on the same data for each
  bool final_table = true;            // the theoretical table at the mean kB
  std::vector<double> eta0;           // one more theoretical row set for each

  // [output]: new outputs beside the report; empty: not written.
  std::string results, csv, figures, html;

  // [model] and statistics = "poisson": the model beyond the classic one;
  // spectrum files read whole.
  ModelOptions model;

  // [uncertainty]: the budget of the solution activity; none: no budget.
  std::optional<UncertaintyOptions> uncertainty;

  // [decay], the times of [counting], [solution]: applied to the rates.
  Corrections corrections;
  // [analysis] kB = "common": one kB for every source.
  bool common_kB = false;
  bool analysis_table = false;  // [analysis] was given
};

// Reads and checks a measurement file, the data table it names (or `table`,
// which wins) and the counting files it names (that they can be opened).
// Raises InputError with "FILE, line L, column C: " and what was expected; a
// nuclide or scintillator not found, or matched more than once, lists the
// valid names.
Measurement read_measurement(const std::string& path, const std::optional<std::string>& table = std::nullopt);

// The dialogue's answers for `m`, in the order the dialogue asks them; no
// prompt is shown. A question the measurement does not answer is a fault of
// the program and raises RunFailure. When `final_table` is false the closing
// question of the activity run ends the program (UserStop).
std::unique_ptr<Answers> measurement_answers(const Measurement& m);

// What `orvantis check` prints: the resolved measurement.
void describe(const Measurement& m, std::ostream& out);

}  // namespace orv
