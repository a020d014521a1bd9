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

#include "core/corrections.h"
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
  std::string file_sha256;  // of the bytes read
  // What the reading noticed that the user should know (a byte-order mark
  // skipped), for standard error.
  std::vector<std::string> notices;

  // The data table's bytes as read once, for the run's choice of entries.
  std::shared_ptr<const std::string> table_bytes;
  std::string table_sha256;

  bool table_installed = false;  // none was named or beside the file: the installed one
  // The entries the nuclide and scintillator numbers name.
  NuclideEntry nuclide_entry;
  ScintillatorEntry scintillator_entry;

  // Every path of the plan the run writes, with the key and the place in the
  // file that named it ("FILE, line L, column C"), so that one leaving the
  // file's folder is refused where it was written.
  struct Written {
    std::string key;    // "report.file", "output.html"
    std::string path;   // as the program opens it
    std::string place;
  };
  std::vector<Written> written;

  bool analysis_table = false;  // [analysis] was given
};

// Reads and checks a measurement file, the data table it names (or `table`,
// which wins) and the counting files it names (that they can be opened).
// When neither names a table and there is none beside the file,
// `installed_table` (the one installed with the program) is taken, if given.
// Raises InputError with "FILE:LINE:COLUMN: " and what was expected; a
// nuclide or scintillator not found, or matched more than once, lists the
// valid names.
Measurement read_measurement(const std::string& path, const std::optional<std::string>& table = std::nullopt,
                             const std::string& installed_table = "");

// What `orvantis check` prints: the resolved measurement.
void describe(const Measurement& m, std::ostream& out);

}  // namespace orv
