// One shipped example run as a user runs it, in a folder of its own holding
// a copy of the examples: its answers as the dialogue's input, and what it
// wrote (the report, the screen, the results file).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "core/results.h"
#include "publish/publish.h"
#include "run/program.h"
#include "run_binary.h"

namespace orv::testing {

struct ExampleOutputs {
  int status = -1;
  std::string screen, err, report, results;
  std::string notices;  // of the outputs beside the report
};

inline void copy_all_examples(const ScratchDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(ORVANTIS_SOURCE_DIR) / "examples"))
    if (e.is_regular_file()) dir.copy_example(e.path().filename().string());
}

// Runs the example `name` (examples/NAME.answers) in `dir`, writing the
// outputs `options` ask for (paths relative to `dir`).
inline ExampleOutputs run_example(const ScratchDir& dir, const std::string& name,
                                  const ProgramOptions& options = {}) {
  copy_all_examples(dir);
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::istringstream in(dir.read(name + ".answers"));
  std::ostringstream out, err;
  Results results;
  ExampleOutputs o;
  o.status = run_program({}, {in, out, err, false}, open_report, 0, &results);
  std::ostringstream notices;
  publish(results, options, notices);
  o.notices = notices.str();
  std::filesystem::current_path(back);
  o.screen = out.str();
  o.err = err.str();
  o.report = dir.read("CALC.RES");
  o.results = results_json(results);
  return o;
}

}  // namespace orv::testing
