// The measurement file: one measurement written down by name (TOML), read and
// checked whole before anything runs, into the plan of the run, so that it
// gives the report the same choices typed would.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/model.h"
#include "core/plan.h"
#include "settings/settings.h"
#include "uncertainty/uncertainty.h"

namespace orv {

// The plan a measurement file writes down, and what it knows beyond the plan.
// Every path is as the program opens it: a relative path in the file is
// taken from the file's own folder.
struct Measurement : Plan {
  std::string file;  // the measurement file as named

  // The entries the nuclide and scintillator numbers name.
  NuclideEntry nuclide_entry;
  ScintillatorEntry scintillator_entry;

  // [uncertainty]: the budget of the solution activity; none: no budget.
  std::optional<UncertaintyOptions> uncertainty;
};

// Reads and checks a measurement file, the data table it names (or `table`,
// which wins) and the counting files it names (that they can be opened).
// Raises InputError with "FILE, line L, column C: " and what was expected; a
// nuclide or scintillator not found, or matched more than once, lists the
// valid names.
Measurement read_measurement(const std::string& path, const std::optional<std::string>& table = std::nullopt);

// What `orvantis check` prints: the resolved measurement.
void describe(const Measurement& m, std::ostream& out);

}  // namespace orv
