// The report survives what ends a run early: an interrupt while the program
// waits for an answer, and a report that cannot be written, which is said at
// once and ends the run with a non-zero status.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "errors_page.h"
#include "program_fixture.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

const std::string INTERRUPTED = "\n *** Interrupted: the report keeps every record written so far.\n";
const std::string CLOSING_QUESTION = "for the mean value of the interpolated kB parameter ? (Y/N) ";
const std::string WHOLE_RUN = TO_SOURCES + SETTINGS + "1.0\n";
const int SLOW = 600;  // seconds for a whole activity run in a sanitizer build

TEST(Interrupt, WhileWaitingForAnAnswerKeepsTheReportAndExitsWith128PlusTheSignal) {
  ScratchDir dir("interrupt-term");
  copy_examples(dir);
  LiveRun live(dir);
  live.type(TO_SOURCES);
  ASSERT_TRUE(live.wait_for_screen("1) H-3"));
  live.send(SIGTERM);
  const BinaryRun run = live.finish();
  EXPECT_FALSE(run.signalled);
  EXPECT_EQ(run.status, 128 + SIGTERM);
  EXPECT_EQ(run.err, INTERRUPTED);
  EXPECT_EQ(lf(run.report), BANNER + BACKGROUND_HEADER + SOURCES_HEADER);
}

TEST(Interrupt, AtTheEndOfAWholeRunKeepsEveryTableDiagramAndResult) {
  ScratchDir whole("interrupt-whole");
  copy_examples(whole);
  // The complete dialogue: the final theoretical table, then no other ETA0.
  const BinaryRun complete = run_orvantis(whole, WHOLE_RUN + "Y\nN\n", {}, SLOW);
  ASSERT_EQ(complete.status, 0) << complete.err;

  ScratchDir dir("interrupt-int");
  copy_examples(dir);
  LiveRun live(dir);
  live.type(WHOLE_RUN);
  ASSERT_TRUE(live.wait_for_screen(CLOSING_QUESTION, SLOW));
  live.send(SIGINT);
  const BinaryRun run = live.finish();
  EXPECT_FALSE(run.signalled);
  EXPECT_EQ(run.status, 128 + SIGINT);
  // The notices of fits at their iteration limit come first.
  ASSERT_TRUE(run.err.ends_with(INTERRUPTED)) << run.err;
  for (const std::string& line : lines_of(run.err.substr(0, run.err.size() - INTERRUPTED.size())))
    EXPECT_EQ(line.rfind(" *** Note: the figure-of-merit fit of source ", 0), 0u) << line;
  // Everything before the question, the final results included, is on disk:
  // the complete run only adds what follows the answer.
  EXPECT_NE(run.report.find("CONCLUSIONS  which may be drawn from the results :"), std::string::npos);
  ASSERT_LT(run.report.size(), complete.report.size());
  EXPECT_EQ(complete.report.substr(0, run.report.size()), run.report);
}

// Each source is on the report as soon as it is worked out: an interrupt in
// the middle of the twelve sources of the capacity data keeps every source
// shown so far, whole, and nothing of the final results.
TEST(Interrupt, DuringTheSourcesKeepsEverySourceAlreadyShown) {
  const auto folder = [](const std::string& tag) {
    auto dir = std::make_unique<ScratchDir>(tag);
    dir->copy_example("DONNE.TAB");
    for (const char* name : {"cap-bkg.dat", "cap-src.dat"})
      dir->write(name, repository_file(std::string("bench/capacity/") + name));
    return dir;
  };
  const std::string answers = "2\n1\nY\ncap-bkg.dat\ncap-src.dat\nY\nY\nB\nY\n1\n0.05\n";
  const auto whole = folder("interrupt-sources-whole");
  const BinaryRun complete = run_orvantis(*whole, answers + "Y\nN\n", {}, SLOW);
  ASSERT_EQ(complete.status, 0) << complete.err;
  const std::size_t source2 = complete.report.find("\r\n SOURCE No. 2 ");
  ASSERT_NE(source2, std::string::npos);

  const auto dir = folder("interrupt-sources");
  LiveRun live(*dir);
  live.type(answers);
  ASSERT_TRUE(live.wait_for_screen("SOURCE No. = 2", SLOW));
  live.send(SIGTERM);
  const BinaryRun run = live.finish();
  EXPECT_EQ(run.status, 128 + SIGTERM);
  EXPECT_EQ(run.err, INTERRUPTED);
  ASSERT_GT(run.report.size(), source2) << "source 1 whole";
  EXPECT_EQ(complete.report.substr(0, run.report.size()), run.report);
  EXPECT_TRUE(run.report.ends_with("\r\n")) << "whole records only";
  EXPECT_EQ(run.report.find("MEAN SOLUTION ACTIVITY"), std::string::npos) << "stopped before the last sources";
}

TEST(Interrupt, IgnoredWhenTheProgramWasStartedToIgnoreIt) {
  // A background run of a shell without job control must outlive a Ctrl-C
  // typed for the foreground.
  ScratchDir dir("interrupt-ignored");
  copy_examples(dir);
  LiveRun live(dir, 0, true);
  live.type("2\n");
  ASSERT_TRUE(live.wait_for_screen("or the theoretical counting efficiency only?"));
  live.send(SIGINT);
  live.send(SIGTERM);
  live.type("2\n");
  EXPECT_TRUE(live.wait_for_screen("1) H-3"));
  const BinaryRun run = live.finish();
  EXPECT_FALSE(run.signalled);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, input_error("the keyboard input ended while waiting for the answer to the nuclide selection"));
}

struct Unwritable {
  const char* name;
  void (*setup)(const fs::path& dir);
  std::string message;
};

class UnwritableReport : public ::testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableReport, IsSaidAtOnceAndEndsTheRun) {
  const Unwritable& c = GetParam();
  if (std::string(c.name) == "ReadOnlyFolder" && ::geteuid() == 0)
    GTEST_SKIP() << "root writes into a read-only folder; LinkBelowARegularFile stands for it";
  ScratchDir dir(std::string("unwritable-") + c.name);
  copy_examples(dir);
  c.setup(dir.path());
  const BinaryRun run = run_orvantis(dir, TO_SOURCES + SETTINGS);
  fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_FALSE(run.signalled);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, c.message);
  EXPECT_EQ(unlisted(program_messages(run.err, run.out), run.status), "");
  // Nothing was asked after the answer that chose the report.
  EXPECT_EQ(run.out.find("theoretical counting efficiency"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableReport,
    ::testing::Values(
        Unwritable{"CalcResIsAFolder", [](const fs::path& d) { fs::create_directory(d / "CALC.RES"); },
                   " *** the file CALC.RES cannot be opened for writing: it is a folder, not a file.\n"},
        Unwritable{"ReadOnlyFolder",
                   [](const fs::path& d) {
                     fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
                   },
                   " *** the file CALC.RES cannot be opened for writing: Permission denied.\n"},
        // Yesterday's report cannot be moved aside: it stays, and nothing is written.
        Unwritable{"BackupInTheWay",
                   [](const fs::path& d) {
                     fs::create_directories(d / "CALC.RES~" / "full");
                     std::ofstream(d / "CALC.RES") << "yesterday";
                   },
                   " *** the previous CALC.RES cannot be kept as CALC.RES~: it is a folder, not a file.\n"},
        // A link in the report's place is not written through, whatever it
        // leads to: nowhere, or a device.
        Unwritable{"DanglingLink",
                   [](const fs::path& d) { fs::create_symlink("elsewhere/CALC.RES", d / "CALC.RES"); },
                   " *** the file CALC.RES cannot be opened for writing: it is a link, not a regular file.\n"},
        Unwritable{"LinkToADevice", [](const fs::path& d) { fs::create_symlink("/dev/full", d / "CALC.RES"); },
                   " *** the file CALC.RES cannot be opened for writing: it is a link, not a regular file.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnwritableReport, ADiskThatFillsDuringTheRunStopsItAtTheRecordThatDoesNotFit) {
  // The file size limit stands for a disk that fills up: the record that
  // crosses it is the first one refused.
  const long limit = 600;
  ScratchDir reference("fills-reference");
  copy_examples(reference);
  const BinaryRun whole = run_orvantis(reference, TO_SOURCES + SETTINGS);
  ASSERT_GT(whole.report.size(), std::size_t(limit));

  ScratchDir dir("fills");
  copy_examples(dir);
  LiveRun live(dir, limit);
  live.type(TO_SOURCES + SETTINGS);
  const BinaryRun run = live.finish();
  EXPECT_FALSE(run.signalled) << "killed instead of told";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, " *** the report CALC.RES cannot be written: File too large.\n");
  EXPECT_EQ(run.report, whole.report.substr(0, limit));
  // The record past the limit is a settings line; the dialogue went no further.
  EXPECT_EQ(run.out.find("Distribution binomial or Polya?"), std::string::npos);
}

}  // namespace
}  // namespace orv::testing
