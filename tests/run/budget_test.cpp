// The reruns a Monte Carlo trial makes of the shipped examples, started from
// the nominal fits.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/ending.h"
#include "core/format.h"
#include "report/report.h"
#include "run/activity.h"
#include "run/budget.h"
#include "run/jobs.h"
#include "run/startup.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// One shipped example run in-process in the examples folder, with the report
// kept in memory.
struct ExampleRun {
  explicit ExampleRun(const std::string& answers_file) {
    const fs::path back = fs::current_path();
    fs::current_path(fs::path(ORVANTIS_SOURCE_DIR) / "examples");
    std::ifstream answers(answers_file);
    std::ostringstream screen_text;
    Screen screen(screen_text);
    Keyboard keyboard(answers, screen);
    auto report = start_up(screen, keyboard, ws->settings,
                           [this](int, std::string&) { return std::make_unique<StringReport>(report_bytes); });
    Io io{screen, keyboard, *report};
    try {
      run_job(*ws, io, results, 0, kept.get());
    } catch (const UserStop&) {
    }
    fs::current_path(back);
  }
  const ActivityRun& run() const { return results.runs.back(); }

  std::unique_ptr<Workspace> ws = std::make_unique<Workspace>();
  std::unique_ptr<KeptRun> kept = std::make_unique<KeptRun>();
  std::string report_bytes;
  Results results;
};

std::string final_results(const ActivityRun& run, std::int32_t NKB2) {
  StringReport report;
  RESULT(report, run, NKB2);
  return report.bytes();
}

// At the report's own tolerance a fit started elsewhere stops elsewhere, up
// to 1e-4 of the activity away; at the trials' tolerance the solution from
// the nominal fits is the one from the fixed start to the report's digits
// (measured: 5e-8 to 2e-5 of it, below 1 % of its uncertainty).
TEST(Rerun, FromTheNominalFitsPrintsWhatTheFixedStartPrints) {
  for (const char* answers :
       {"small-activity.answers", "h3-activity.answers", "c14-activity.answers", "cl36-activity.answers"}) {
    SCOPED_TRACE(answers);
    const ExampleRun ex(answers);
    ASSERT_TRUE(ex.run().complete);
    Settings s = ex.kept->settings;
    s.DEL = TRIAL_TOLERANCE;
    WorkerPool pool(1);
    const ActivityRun cold = analyse_activity(s, ex.ws->counting, ex.ws->spectrum, pool);
    const ActivityRun warm = analyse_activity(s, ex.ws->counting, ex.ws->spectrum, pool, &ex.run());
    ASSERT_TRUE(cold.complete && warm.complete);
    // The report's own digits of the solution, and far less than its
    // uncertainty: the start is lost in the counting statistics.
    EXPECT_EQ(format_fixed(3, warm.solution.activity), format_fixed(3, cold.solution.activity));
    EXPECT_LT(std::fabs(warm.solution.activity - cold.solution.activity), 0.01 * cold.solution.uncertainty);
    EXPECT_EQ(rerun_solution(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.run()), warm.solution.activity);
  }
}

}  // namespace
}  // namespace orv
