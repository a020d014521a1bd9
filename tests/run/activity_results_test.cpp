// The activity run's results as data: the values the report prints are those
// of the results, analyse_activity gives them again without any I/O, and a
// run that stops at a source keeps every source before it, on the report and
// in the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/dialogue.h"
#include "core/ending.h"
#include "core/format.h"
#include "efficiency/efficiency.h"
#include "program_fixture.h"
#include "analysis/analysis.h"
#include "run/jobs.h"
#include "run/startup.h"

namespace orv {
namespace {

using orv::testing::count;
using orv::testing::joined;
using orv::testing::lf;
using orv::testing::lines_of;
using orv::testing::repository_file;
using orv::testing::ScratchDir;

// The dialogue in this process, in a folder with the example files, up to
// where `answers` end or the run stops; the workspace is left as the run
// left it.
struct Session {
  Workspace ws;
  Results results;
  std::string report, screen, stop;  // stop: what ended the run
};

std::unique_ptr<Session> run_session(const std::string& answers,
                                     const std::vector<std::pair<std::string, std::string>>& files = {},
                                     unsigned threads = 3) {
  ScratchDir dir("results");
  orv::testing::copy_examples(dir);
  for (const auto& [name, content] : files) dir.write(name, content);
  auto s = std::make_unique<Session>();
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::istringstream in(answers);
  std::ostringstream out;
  {
    Screen screen(out);
    Keyboard keyboard(in, screen);
    DialogueDecisions dialogue(keyboard, screen);
    try {
      auto report = start_up(screen, dialogue, s->ws.settings,
                             [&s](ReportSink) -> Fallible<std::unique_ptr<Report>> { return std::make_unique<StringReport>(s->report); });
      Io io{screen, dialogue, *report};
      run_job(s->ws, io, s->results, threads);
    } catch (const InputError& e) {
      s->stop = std::string("input: ") + e.what();
    } catch (const RunFailure& e) {
      s->stop = e.what();
    }
  }
  std::filesystem::current_path(back);
  s->screen = out.str();
  return s;
}

// Background and sources of the example, H-3, toluene, binomial, default kB
// values, printing option 1, L = .05; the answers end at the closing
// question, so the workspace keeps the settings the run used.
const std::string kToQuestion = "2\n1\ny\nsmall-bkg.dat\nsmall-src.dat\ny\ny\nb\ny\n1\n0.05\n";

void expect_same(const SourceResult& a, const SourceResult& b) {
  SCOPED_TRACE("source " + std::to_string(a.number));
  EXPECT_EQ(a.number, b.number);
  EXPECT_EQ(a.activity, b.activity);
  EXPECT_EQ(a.activity_uncertainty, b.activity_uncertainty);
  EXPECT_EQ(a.zero_slope_kB, b.zero_slope_kB);
  EXPECT_EQ(a.kB_uncertainty, b.kB_uncertainty);
  EXPECT_EQ(a.max_tdcr, b.max_tdcr);
  ASSERT_EQ(a.slots.size(), b.slots.size());
  for (std::size_t k = 0; k < a.slots.size(); ++k) {
    const SlotResult &x = a.slots[k], &y = b.slots[k];
    EXPECT_EQ(x.kB, y.kB) << "slot " << k + 1;
    EXPECT_EQ(x.activity, y.activity) << "slot " << k + 1;
    EXPECT_EQ(x.sigma, y.sigma) << "slot " << k + 1;
    EXPECT_EQ(x.slope_percent, y.slope_percent) << "slot " << k + 1;
    EXPECT_EQ(x.slope_uncertainty_percent, y.slope_uncertainty_percent) << "slot " << k + 1;
    ASSERT_EQ(x.points.size(), y.points.size());
    for (std::size_t p = 0; p < x.points.size(); ++p) {
      EXPECT_EQ(x.points[p].activity, y.points[p].activity) << "slot " << k + 1 << " point " << p + 1;
      EXPECT_EQ(x.points[p].iterations, y.points[p].iterations) << "slot " << k + 1 << " point " << p + 1;
    }
  }
}

// A value as an Fw.d field prints it: asterisks when it does not fit or is
// not a number.
std::string field(int w, int d, double v) { return format_F(w, d, v); }

TEST(ActivityResults, AreTheValuesTheReportPrintsAndAnalyseActivityGivesThemAgain) {
  const auto s = run_session(kToQuestion);
  ASSERT_EQ(s->stop.rfind("input: ", 0), 0u) << s->stop;
  ASSERT_EQ(s->results.runs.size(), 1u);
  const ActivityRun& run = s->results.runs[0];
  EXPECT_TRUE(run.complete);
  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.L, 0.05);
  ASSERT_EQ(run.sources.size(), 2u);
  const std::string rep = lf(s->report);

  for (const SourceResult& src : run.sources) {
    SCOPED_TRACE("source " + std::to_string(src.number));
    ASSERT_EQ(src.slots.size(), 8u);
    for (const SlotResult& slot : src.slots) {
      EXPECT_TRUE(slot.complete);
      EXPECT_EQ(slot.points.size(), 4u);
      // The kB heading and the mean activity of the slot's diagram.
      EXPECT_NE(rep.find(" *  kB=" + field(8, 5, slot.kB) + " cm/MeV"), std::string::npos) << slot.slot;
      EXPECT_NE(rep.find("ACT =" + field(11, 5, slot.activity) + " +-" + field(8, 5, slot.sigma)),
                std::string::npos)
          << slot.slot;
    }
    // The summary row: activity, its uncertainty, kB and its uncertainty.
    const std::string number = std::to_string(src.number);
    EXPECT_NE(rep.find("\n" + std::string(3 - number.size(), ' ') + number + field(10, 3, src.mass_mg) +
                       field(11, 4, src.activity) + " +-" + field(7, 4, src.activity_uncertainty) + "   " +
                       field(7, 4, src.zero_slope_kB) + " +-" + field(8, 4, src.kB_uncertainty)),
              std::string::npos);
    // The bounds are the kB values at plus, then minus, the uncertainty of
    // the relative slope at the zero-slope kB.
    Fixed<double, MAXSLOT> SLOPE;
    for (int K = 1; K <= 5; ++K) SLOPE(K) = src.slots[static_cast<std::size_t>(K - 1)].slope_percent;
    const double sigma = src.slots[5].slope_uncertainty_percent;
    std::vector<DroppedPoint> dropped;
    EXPECT_EQ(src.slots[6].kB, kb_at_slope(s->ws.settings, SLOPE, sigma, dropped));
    EXPECT_EQ(src.slots[7].kB, kb_at_slope(s->ws.settings, SLOPE, -sigma, dropped));
  }
  EXPECT_NE(rep.find("MEAN SOLUTION ACTIVITY = " + field(9, 3, run.solution.activity) + " +-" +
                     field(6, 3, run.solution.uncertainty) + " kBq/g"),
            std::string::npos);

  WorkerPool pool(2);
  const ActivityRun again = analyse_activity(s->ws.settings, s->ws.counting, s->ws.spectrum, pool);
  EXPECT_TRUE(again.complete);
  ASSERT_EQ(again.sources.size(), run.sources.size());
  for (std::size_t i = 0; i < run.sources.size(); ++i) expect_same(again.sources[i], run.sources[i]);
  EXPECT_EQ(again.solution.activity, run.solution.activity);
  EXPECT_EQ(again.solution.uncertainty, run.solution.uncertainty);
  EXPECT_EQ(again.solution.mean_kB, run.solution.mean_kB);
  EXPECT_EQ(again.conclusions.kB_spread_percent, run.conclusions.kB_spread_percent);
  EXPECT_EQ(again.conclusions.activity_spread_percent, run.conclusions.activity_spread_percent);
}

// The counting data of `cd` with only the sources `order`, in that order.
CountingData with_sources(const CountingData& cd, const std::vector<std::int32_t>& order) {
  CountingData out = cd;
  out.NS = static_cast<std::int32_t>(order.size());
  for (std::int32_t J = 1; J <= out.NS; ++J) {
    const std::int32_t IS = order[static_cast<std::size_t>(J - 1)];
    out.MASS(J) = cd.MASS(IS);
    out.T(J) = cd.T(IS);
    out.NR(J) = cd.NR(IS);
    for (std::int32_t IP = 1; IP <= cd.NP; ++IP)
      for (std::int32_t c = 1; c <= NCHANNEL; ++c) {
        out.COUNT(c, IP, J) = cd.COUNT(c, IP, IS);
        out.ERRC(c, IP, J) = cd.ERRC(c, IP, IS);
      }
  }
  return out;
}

TEST(ActivityResults, DoNotDependOnTheOrderTheFitsAreWorkedOutIn) {
  // The analysis hands out the fits of two sources at once, longest
  // expected first, and its fits share a cache of evaluations for each
  // listed kB value: what a cache holds when a fit looks depends on the
  // order. Each source alone, and the sources last to first, end at the
  // same bits, at the same number of evaluations.
  const auto s = run_session(kToQuestion, {}, 1);
  ASSERT_EQ(s->results.runs.size(), 1u);
  const ActivityRun& run = s->results.runs[0];
  const Settings& settings = s->ws.settings;
  const CountingData& cd = s->ws.counting;
  ASSERT_EQ(cd.NS, 2);
  for (const std::vector<std::int32_t>& order : {std::vector<std::int32_t>{1}, {2}, {2, 1}}) {
    WorkerPool pool(1);
    const ActivityRun again = analyse_activity(settings, with_sources(cd, order), s->ws.spectrum, pool);
    ASSERT_TRUE(again.complete);
    for (std::size_t J = 0; J < order.size(); ++J) {
      SourceResult r = again.sources[J];
      const SourceResult& in_run = run.sources[static_cast<std::size_t>(order[J] - 1)];
      r.number = in_run.number;
      expect_same(r, in_run);
      for (std::size_t k = 0; k < r.slots.size(); ++k)
        for (std::size_t p = 0; p < r.slots[k].points.size(); ++p) {
          const PointResult &x = r.slots[k].points[p], &y = in_run.slots[k].points[p];
          EXPECT_EQ(x.evaluations, y.evaluations) << "source " << order[J] << " slot " << k + 1 << " point " << p + 1;
          EXPECT_EQ(x.eta[0], y.eta[0]);
          EXPECT_EQ(x.eff_d, y.eff_d);
        }
    }
  }
}

// small-src.dat with channel AB of counting point 2 of source 2 at 0.
std::string second_source_without_ab() {
  std::vector<std::string> src = lines_of(repository_file("examples/small-src.dat"));
  src[18] = "      0   12822   13083    9559   19933";
  src[19] = "      0   12758   13017    9521   19813";
  return joined(src);
}

TEST(ActivityResults, ARefusedSourceKeepsTheSourcesBeforeItOnTheReportAndInTheResults) {
  const auto s = run_session("2\n1\nn\nbad.dat\ny\ny\nb\ny\n1\n0.05\n", {{"bad.dat", second_source_without_ab()}});
  EXPECT_EQ(s->stop,
            "the activity run stops at source 2, counting point 2: the net count rate of channel AB is 0 cps/mg, "
            "so the ratio T/AB cannot be formed");
  // The report is that of the good data up to the heading of source 2.
  const auto good = run_session("2\n1\nn\nsmall-src.dat\ny\ny\nb\ny\n1\n0.05\n");
  const std::size_t source2 = good->report.find("\r\n SOURCE No. 2");
  ASSERT_NE(source2, std::string::npos);
  EXPECT_EQ(s->report, good->report.substr(0, source2));
  EXPECT_EQ(count(s->report, " *  kB="), 8u) << "every slot of source 1";

  ASSERT_EQ(s->results.runs.size(), 1u);
  const ActivityRun& run = s->results.runs[0];
  EXPECT_FALSE(run.complete);
  EXPECT_EQ(run.failure, s->stop);
  ASSERT_EQ(run.sources.size(), 2u);
  EXPECT_EQ(run.sources[0].slots.size(), 8u);
  EXPECT_GT(run.sources[0].activity, 0);
  EXPECT_TRUE(run.sources[1].slots.empty());

  // analyse_activity stops at the same source with the same message.
  WorkerPool pool(1);
  const ActivityRun again = analyse_activity(s->ws.settings, s->ws.counting, s->ws.spectrum, pool);
  EXPECT_FALSE(again.complete);
  EXPECT_EQ(again.failure, s->stop);
  ASSERT_EQ(again.sources.size(), 2u);
  expect_same(again.sources[0], run.sources[0]);
}

// A fit that fails at a later source: the fit lines of that slot up to the
// failing point are on the screen, and the report ends with the source's
// heading and its complete slots.
TEST(ActivityResults, AFitThatFailsKeepsTheSlotsBeforeItAndShowsItsFitLines) {
  // L of zero is asked again; one this small leaves no light to count.
  const auto s = run_session("2\n1\nn\nsmall-src.dat\ny\ny\nb\ny\n1\n1e-30\n");
  EXPECT_EQ(s->stop.rfind("the activity run stops at source 1, counting point 1, kB = .00600 cm/MeV: ", 0), 0u)
      << s->stop;
  ASSERT_EQ(s->results.runs.size(), 1u);
  const ActivityRun& run = s->results.runs[0];
  ASSERT_EQ(run.sources.size(), 1u);
  ASSERT_EQ(run.sources[0].slots.size(), 1u);
  EXPECT_FALSE(run.sources[0].slots[0].complete);
  EXPECT_EQ(run.sources[0].slots[0].points.size(), 1u) << "the fits up to the failing one";
  EXPECT_EQ(count(s->screen, "ITER"), 1u);
}

// small-src.dat with T above AB at counting point 3 of source 2: T/AB > 1
// cannot be met, so its fits stop at the iteration limit.
std::string third_point_of_second_source_above_one() {
  std::vector<std::string> src = lines_of(repository_file("examples/small-src.dat"));
  src[20] = "  10523   10262   10470   11000   17185";
  src[21] = "  10617   10354   10564   11000   17323";
  return joined(src);
}

TEST(ActivityResults, KeepEveryFitThatStoppedAtTheIterationLimitWithItsSourcePointAndKb) {
  const auto s = run_session("2\n1\nn\nlimit.dat\ny\ny\nb\ny\n1\n0.05\n",
                             {{"limit.dat", third_point_of_second_source_above_one()}});
  ASSERT_EQ(s->results.runs.size(), 1u);
  const ActivityRun& run = s->results.runs[0];
  ASSERT_TRUE(run.complete) << run.failure;
  std::vector<const Warning*> events;
  for (const Warning& w : s->results.warnings)
    if (w.kind == "iteration_limit") events.push_back(&w);
  std::size_t at_limit = 0;
  for (const SourceResult& src : run.sources)
    for (const SlotResult& slot : src.slots)
      for (const PointResult& p : slot.points) {
        if (!p.iteration_limit_reached) continue;
        EXPECT_EQ(src.number, 2);
        EXPECT_EQ(p.point, 3);
        EXPECT_EQ(p.iterations, ITMAX);
        ASSERT_LT(at_limit, events.size());
        const Warning& w = *events[at_limit++];
        EXPECT_EQ(w.source, 2);
        EXPECT_EQ(w.point, 3);
        EXPECT_EQ(w.slot, slot.slot);
        EXPECT_EQ(w.kB, slot.kB);
        EXPECT_EQ(w.L, 0.05);
      }
  EXPECT_GE(at_limit, 5u) << "most slots of the point";
  EXPECT_EQ(at_limit, events.size());
  EXPECT_EQ(count(s->screen, " *** AMOEBA exceeds maximum iterations !"), at_limit);
}

// The theoretical job keeps its tables' rows, the rows the report prints.
TEST(TheoreticalResults, AreTheRowsOfTheReport) {
  struct Case {
    const char* what;
    std::string answers;
    std::vector<std::size_t> rows;  // per table
  };
  const Case cases[] = {
      {"the job, then one typed figure of merit", "2\n2\ny\ny\nb\ny\n0.05\ny\n0.5\nn\n", {5 * 22, 5}},
      {"the final table of an activity run", kToQuestion + "y\nn\n", {22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = run_session(c.answers);
    ASSERT_EQ(s->stop, "");
    ASSERT_EQ(s->results.theoretical.size(), c.rows.size());
    const std::vector<std::string> rep = lines_of(lf(s->report));
    auto at = rep.begin();
    for (std::size_t t = 0; t < c.rows.size(); ++t) {
      const std::vector<TheoreticalRow>& rows = s->results.theoretical[t].rows;
      ASSERT_EQ(rows.size(), c.rows[t]);
      for (const TheoreticalRow& r : rows) {
        const std::string line = "  " + field(8, 4, r.kB) + " " + field(8, 3, r.eta0) + " " + field(8, 4, r.tdcr) +
                                 " " + field(8, 2, r.photoelectrons) + field(9, 4, r.eff_ab) + field(9, 4, r.eff_t) +
                                 field(9, 4, r.eff_d);
        at = std::find(at, rep.end(), line);
        ASSERT_NE(at, rep.end()) << "row " << line << " of table " << t + 1 << ", in order";
        ++at;
      }
    }
  }
  const auto s = run_session(kToQuestion + "y\nn\n");
  ASSERT_EQ(s->results.runs.size(), 1u);
  EXPECT_EQ(s->results.theoretical.at(0).rows.at(0).kB, s->results.runs[0].solution.mean_kB);
}

}  // namespace
}  // namespace orv
