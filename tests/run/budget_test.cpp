// The budget of whole runs of the shipped examples, and the analysis a Monte
// Carlo trial reruns.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/dialogue.h"
#include "core/ending.h"
#include "counting/counting.h"
#include "core/format.h"
#include "analysis/analysis.h"
#include "run/jobs.h"
#include "run/startup.h"
#include "core/worker_pool.h"
#include "uncertainty/uncertainty.h"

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
    DialogueDecisions dialogue(keyboard, screen);
    auto report = start_up(screen, dialogue, ws->settings,
                           [this](ReportSink) -> Fallible<std::unique_ptr<Report>> { return std::make_unique<StringReport>(report_bytes); });
    Io io{screen, dialogue, *report};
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

// A trial on the counts as read is the report's own analysis: the rates
// formed again from the kept counts and the whole analysis rerun give the
// report's solution bit for bit, on every shipped example.
TEST(Rerun, OfTheCountsAsReadGivesTheReportsSolution) {
  for (const char* answers :
       {"small-activity.answers", "h3-activity.answers", "c14-activity.answers", "cl36-activity.answers"}) {
    SCOPED_TRACE(answers);
    const ExampleRun ex(answers);
    ASSERT_TRUE(ex.run().complete);
    auto cd = std::make_unique<CountingData>(ex.ws->counting);
    for (std::int32_t IS = 1; IS <= cd->NS; ++IS)
      for (std::int32_t L = 1; L <= cd->NP; ++L)
        for (std::int32_t J = 1; J <= NCHANNEL; ++J) cd->COUNT(J, L, IS) = cd->ERRC(J, L, IS) = 0;
    ASSERT_EQ(rates_from_counts(ex.kept->raw, *cd).reason(), nullptr);
    const Fallible<double> again = rerun_solution(ex.kept->settings, ex.ws->spectrum, *cd);
    ASSERT_TRUE(again.ok()) << again.reason();
    EXPECT_EQ(*again, ex.run().solution.activity);
  }
}

// The first figure, bit for bit, in which two runs differ (of their points,
// slots, sources and solution); empty when none.
std::string run_differences(const ActivityRun& a, const ActivityRun& b) {
  std::string d;
  const auto one = [&](const std::string& where, double x, double y) {
    if (d.empty() && std::bit_cast<std::uint64_t>(x) != std::bit_cast<std::uint64_t>(y)) d = where;
  };
  if (a.complete != b.complete || a.sources.size() != b.sources.size()) return "not the same sources";
  for (std::size_t i = 0; i < a.sources.size(); ++i) {
    const SourceResult &p = a.sources[i], &q = b.sources[i];
    const std::string source = "source " + std::to_string(p.number);
    if (p.slots.size() != q.slots.size()) return source + ": not the same slots";
    for (std::size_t k = 0; k < p.slots.size(); ++k) {
      const SlotResult &x = p.slots[k], &y = q.slots[k];
      const std::string slot = source + " slot " + std::to_string(x.slot);
      one(slot + " kB", x.kB, y.kB);
      one(slot + " activity", x.activity, y.activity);
      one(slot + " slope", x.slope_percent, y.slope_percent);
      for (std::size_t j = 0; j < x.points.size() && j < y.points.size(); ++j) {
        const PointResult &u = x.points[j], &v = y.points[j];
        const std::string point = slot + " point " + std::to_string(u.point);
        for (int e = 0; e < 3; ++e) one(point + " eta", u.eta[e], v.eta[e]);
        one(point + " eff_d", u.eff_d, v.eff_d);
        one(point + " activity", u.activity, v.activity);
        if (d.empty() && (u.iterations != v.iterations || u.evaluations != v.evaluations)) d = point + " path";
      }
    }
    one(source + " activity", p.activity, q.activity);
    one(source + " kB", p.zero_slope_kB, q.zero_slope_kB);
  }
  one("solution", a.solution.activity, b.solution.activity);
  one("solution uncertainty", a.solution.uncertainty, b.solution.uncertainty);
  return d;
}

// The evaluations recorded by the nominal analysis and by the first trials
// change no trial: a table of trials of the shipped tritium and carbon-14
// examples gives the same figures, bit for bit, analysed with them (the
// first trials adding theirs from several threads at once) and without.
TEST(Rerun, RecordedEvaluationsChangeNoTrial) {
  for (const char* answers : {"h3-activity.answers", "c14-activity.answers"}) {
    SCOPED_TRACE(answers);
    const ExampleRun ex(answers);
    ASSERT_TRUE(ex.run().complete);
    const Settings& s = ex.kept->settings;
    const Spectrum& sp = ex.ws->spectrum;
    const CountingData& cd = ex.ws->counting;
    const std::unique_ptr<ListedEvaluations> listed = nominal_evaluations(s, sp, cd);
    const std::size_t nominal = listed->size();
    EXPECT_GT(nominal, std::size_t(s.NKB - 1) * 4);
    WorkerPool serial(1), four(4);
    auto raw = std::make_unique<RawCounts>();
    auto trial = std::make_unique<CountingData>();
    for (std::uint64_t t = 0; t < 6; ++t) {
      SCOPED_TRACE("trial " + std::to_string(t));
      const bool recording = t < 3;
      if (t == 3) {
        listed->publish(false);
        EXPECT_GT(listed->size(), nominal);
      }
      Xoshiro256 g = trial_generator(20240312, t);
      redraw_counts(cd, ex.kept->raw, g, *raw);
      *trial = cd;
      ASSERT_EQ(rates_from_counts(*raw, *trial).reason(), nullptr);
      const ActivityRun without = analyse_activity(s, *trial, sp, serial);
      ASSERT_TRUE(without.complete);
      const ActivityRun with = analyse_activity(s, *trial, sp, recording ? four : serial, listed.get());
      EXPECT_EQ(run_differences(with, without), "");
    }
  }
}

// The budget of a whole run: the rows the data give, and the Monte Carlo
// propagation refused for a coverage its trials cannot hold.
TEST(Budget, OfTheTritiumExample) {
  const ExampleRun ex("h3-activity.answers");
  UncertaintyOptions o;
  o.components.push_back(make_component("dead time", "normal", 0.1, INFINITE_DOF, "solution"));
  const UncertaintyResults u =
      evaluate_uncertainty(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.kept->raw, ex.run(), o, 1);
  EXPECT_FALSE(u.has_monte_carlo);
  EXPECT_EQ(u.gum.activity, ex.run().solution.activity);
  std::vector<std::string> names;
  for (const BudgetRow& r : u.gum.rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"sources, Type A", "kB", "counting statistics, sources",
                                             "counting statistics, background", "dead time"}));
  // The kB row holds the scatter of the three sources' kB values; what is
  // left at one kB is far smaller than the report's standard deviation of
  // the mean.
  EXPECT_LT(u.gum.rows[0].contribution, 0.5 * ex.run().solution.uncertainty);
  EXPECT_EQ(u.gum.rows[0].dof, 2);
  EXPECT_GT(u.gum.rows[1].contribution, u.gum.rows[0].contribution);
  // Counting statistics of a few 10^5 counts per point: below 0.2 %, above 0.01 %.
  EXPECT_GT(u.gum.rows[2].relative_standard_uncertainty_percent, 0.01);
  EXPECT_LT(u.gum.rows[2].relative_standard_uncertainty_percent, 0.2);
  EXPECT_GT(u.gum.combined_standard_uncertainty, 0);
  EXPECT_NEAR(u.gum.high - u.gum.low, 2 * u.gum.coverage_factor * u.gum.combined_standard_uncertainty, 1e-9);

  o.monte_carlo = true;
  o.trials = 100;
  EXPECT_THROW(
      evaluate_uncertainty(ex.kept->settings, ex.ws->spectrum, ex.ws->counting, ex.kept->raw, ex.run(), o, 1),
      UncertaintyError);
}

}  // namespace
}  // namespace orv
