// Many measurements at once: a batch of measurement files run one after
// another, and the comparison of the results files of earlier runs.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/results.h"

namespace orv {

// The measurement files named on the command line: a folder stands for every
// `*.toml` file in it, in name order. InputError when a name is neither a
// file nor a folder, or a folder holds no measurement file.
std::vector<std::string> measurement_files(const std::vector<std::string>& names);

// One line of a batch's summary table.
struct BatchLine {
  std::string file;
  std::string nuclide;          // "" when the file was refused before its table was read
  std::string reference;        // the reference date, "" when none
  double activity = 0;          // kBq/g; NaN when the run gave none
  double expanded = 0, k = 0;   // U and k of the stated result; NaN and 0 without one
  std::string method;           // what the figures are: "GUM", "Monte Carlo", "classic" or ""
  int status = 0;
  std::size_t warnings = 0;     // of the run, and the reasons not to sign its result
};

// The line of a run from what it computed and its exit status.
BatchLine batch_line(const std::string& file, const Results& results, int status);

// The summary table, one line a file, for the screen; and the same as CSV.
void print_batch_summary(std::ostream& out, const std::vector<BatchLine>& lines);
std::string batch_summary_csv(const std::vector<BatchLine>& lines);

// Runs `run_one` on each file in turn, whatever the others gave, saying on
// `progress` (when not null: a terminal) which file of how many is running.
// Returns every file's line; the exit status is the worst of theirs.
std::vector<BatchLine> run_batch(const std::vector<std::string>& files,
                                 const std::function<int(const std::string&, Results&)>& run_one,
                                 std::ostream* progress);

// Options of `orvantis compare`.
struct CompareOptions {
  std::vector<std::string> names;   // results files and folders of them
  std::string reference;            // --reference; "" for the latest of the files'
  std::string results, csv, figures, html;
};

// The whole `compare` command: reads the results files, compares them, prints
// the table on `out` and writes the outputs asked for; problems on `err`.
// Returns the exit status.
int compare_command(const CompareOptions& o, std::ostream& out, std::ostream& err);

}  // namespace orv
