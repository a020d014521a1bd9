// One shipped example run in-process in the examples folder, with the report
// kept in memory: the workspace, the counts and settings the run kept, and
// its results.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/dialogue.h"
#include "core/ending.h"
#include "core/results.h"
#include "measurement/measurement.h"
#include "run/jobs.h"
#include "run/startup.h"

namespace orv::testing {

struct ExampleRun {
  // An answers file through the dialogue, or a measurement file (.toml)
  // through its plan, as the two front doors run them.
  explicit ExampleRun(const std::string& example) {
    namespace fs = std::filesystem;
    const fs::path back = fs::current_path();
    fs::current_path(fs::path(ORVANTIS_SOURCE_DIR) / "examples");
    std::ostringstream screen_text;
    Screen screen(screen_text);
    const auto keep = [this](ReportSink) -> Fallible<std::unique_ptr<Report>> {
      return std::make_unique<StringReport>(report_bytes);
    };
    const auto run = [&](Decisions& decisions) {
      auto report = start_up(screen, decisions, ws->settings, keep);
      Io io{screen, decisions, *report};
      try {
        run_job(*ws, io, results, 0, kept.get());
      } catch (const UserStop&) {
      }
    };
    if (fs::path(example).extension() == ".toml") {
      const Measurement m = read_measurement(example);
      ws = workspace_of(m, m.table_bytes, m.table_sha256);
      PlanDecisions plan(m);
      run(plan);
    } else {
      std::ifstream answers(example);
      Keyboard keyboard(answers, screen);
      DialogueDecisions dialogue(keyboard, screen);
      run(dialogue);
    }
    fs::current_path(back);
  }
  // The first activity run (every example has one before its final table).
  const ActivityRun& run() const { return results.runs.front(); }

  std::unique_ptr<Workspace> ws = std::make_unique<Workspace>();
  std::unique_ptr<KeptRun> kept = std::make_unique<KeptRun>();
  std::string report_bytes;
  Results results;
};

}  // namespace orv::testing
