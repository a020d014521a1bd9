// The activity run printing the same bytes on one thread and on several,
// and stopping at the same place.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "run/program.h"

namespace orv {
namespace {

struct InProcessRun {
  std::string screen, report;
  int status;
};

// The whole dialogue in this process, in `dir`, with the fits on `threads`.
InProcessRun run_in(const std::filesystem::path& dir, const std::string& answers, unsigned threads) {
  const orv::testing::WorkingDirectory here(dir);
  InProcessRun r;
  std::istringstream in(answers);
  std::ostringstream out, err;
  r.status = run_program({}, {in, out, err, false},
                         [&r](ReportSink) -> Fallible<std::unique_ptr<Report>> { return std::make_unique<StringReport>(r.report); },
                         threads);
  r.screen = out.str();
  return r;
}

// The small example with a repeated run, the twelve sources of the capacity
// data, where the steps of two sources and the layout share the pool without
// waiting for each other, and the shipped examples: the same bytes on 1, 2,
// 3, 4, 8 and every hardware thread (0).
TEST(ParallelRun, ReportAndScreenDoNotDependOnTheNumberOfThreads) {
  struct Case {
    const char* name;
    std::vector<std::string> examples, capacity;  // files of examples/ and of bench/capacity/
    std::string answers;
  };
  const Case cases[] = {
      {"small example", {"DONNE.TAB", "small-bkg.dat", "small-src.dat"}, {},
       "2\n1\ny\nsmall-bkg.dat\nsmall-src.dat\ny\ny\np\ny\n1\n0.05\nn\n0.045\ny\nn\n"},
      {"capacity data", {"DONNE.TAB"}, {"cap-bkg.dat", "cap-src.dat"},
       "2\n1\nY\ncap-bkg.dat\ncap-src.dat\nY\nY\nB\nY\n1\n0.05\nY\nN\n"},
      // The shipped examples: exponents in the main range (tritium), past the
      // cut-off and below -512 (carbon-14, chlorine-36).
      {"tritium example", {"DONNE.TAB", "h3-bkg.dat", "h3-src.dat"}, {},
       orv::testing::repository_file("examples/h3-activity.answers")},
      {"carbon-14 example", {"DONNE.TAB", "c14-src.dat"}, {},
       orv::testing::repository_file("examples/c14-activity.answers")},
      {"chlorine-36 example", {"DONNE.TAB", "cl36-bkg.dat", "cl36-src.dat"}, {},
       orv::testing::repository_file("examples/cl36-activity.answers")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orv::testing::ScratchDir dir("parallel");
    for (const std::string& name : c.examples) dir.copy_example(name);
    for (const std::string& name : c.capacity) dir.write(name, orv::testing::repository_file("bench/capacity/" + name));
    const InProcessRun one = run_in(dir.path(), c.answers, 1);
    ASSERT_EQ(one.status, 0);
    ASSERT_NE(one.report.find("MEAN SOLUTION ACTIVITY"), std::string::npos);
    for (unsigned threads : {2u, 3u, 4u, 8u, 0u}) {
      const InProcessRun many = run_in(dir.path(), c.answers, threads);
      EXPECT_EQ(many.status, 0);
      EXPECT_TRUE(many.report == one.report) << threads << " threads: the report differs";
      EXPECT_TRUE(many.screen == one.screen) << threads << " threads: the screen differs";
    }
  }
}

TEST(ParallelRun, ASourceThatStopsTheRunStopsItAtTheSamePlaceOnEveryNumberOfThreads) {
  // Source 2 has no AB count at its third point: source 1 is printed whole,
  // source 2 up to its failing slot, on one thread as when source 1 is laid
  // out beside the fits of source 2.
  orv::testing::ScratchDir dir("parallel-stop");
  for (const char* name : {"DONNE.TAB", "small-bkg.dat"}) dir.copy_example(name);
  std::vector<std::string> src = orv::testing::lines_of(orv::testing::repository_file("examples/small-src.dat"));
  src[21] = "0 10262 10470 7037 17185";
  src[22] = "0 10354 10564 7108 17323";
  dir.write("stop-src.dat", orv::testing::joined(src));
  const std::string answers = "2\n1\ny\nsmall-bkg.dat\nstop-src.dat\ny\ny\np\ny\n1\n0.05\n";
  const InProcessRun one = run_in(dir.path(), answers, 1);
  ASSERT_EQ(one.status, 1);
  ASSERT_NE(one.report.find(" SOURCE No. 2"), std::string::npos);
  for (unsigned threads : {2u, 3u, 0u}) {
    const InProcessRun many = run_in(dir.path(), answers, threads);
    EXPECT_EQ(many.status, 1);
    EXPECT_TRUE(many.report == one.report) << threads << " threads: the report differs";
    EXPECT_TRUE(many.screen == one.screen) << threads << " threads: the screen differs";
  }
}

}  // namespace
}  // namespace orv
