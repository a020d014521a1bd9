// The report streams on the system: the file CALC.RES and the print spooler.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ending.h"
#include "core/output.h"
#include "scratch.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The new files the streams made beside their places and have not renamed.
std::vector<fs::path> new_files(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".part") found.push_back(e.path());
  return found;
}

class TempDir : public ::testing::Test {
 protected:
  testing::ScratchDir scratch_{"report"};
  const fs::path& dir_ = scratch_.path();
};

using FileReportTest = TempDir;

TEST_F(FileReportTest, EveryRecordIsOnDiskAsSoonAsItIsWritten) {
  std::string error;
  const fs::path path = dir_ / "CALC.RES";
  { std::ofstream(path) << "an older report that must be replaced\n"; }
  auto report = FileReport::create(path.string(), error);
  ASSERT_TRUE(report) << error;
  report->put(Record().lit(" first"));
  // Until every input is named the report waits in its new file beside the
  // old one, which it has not yet replaced.
  const std::vector<fs::path> waiting = new_files(dir_);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(testing::file_bytes(waiting[0]), " first\r\n");
  EXPECT_EQ(testing::file_bytes(path), "an older report that must be replaced\n");
  report->place();
  EXPECT_EQ(testing::file_bytes(path), " first\r\n");
  report->put(Record().slash());
  EXPECT_EQ(testing::file_bytes(path), " first\r\n\r\n\r\n");  // before the stream is closed
  report->close();
  EXPECT_EQ(testing::file_bytes(path), " first\r\n\r\n\r\n");
  EXPECT_TRUE(new_files(dir_).empty());
}

TEST_F(FileReportTest, AReportNeverPlacedTakesItsPlaceWhenClosed) {
  std::string error;
  const fs::path path = dir_ / "CALC.RES";
  auto report = FileReport::create(path.string(), error);
  ASSERT_TRUE(report) << error;
  report->put(Record().lit(" only"));
  report->close();
  EXPECT_EQ(testing::file_bytes(path), " only\r\n");
  EXPECT_TRUE(new_files(dir_).empty());
}

TEST_F(FileReportTest, TheReplacedReportIsKeptOneGenerationBack) {
  const fs::path path = dir_ / "CALC.RES";
  const fs::path backup = dir_ / "CALC.RES~";
  std::string error;
  { std::ofstream(path) << "yesterday\n"; }
  { std::ofstream(backup) << "the day before\n"; }
  auto report = FileReport::create(path.string(), error);
  ASSERT_TRUE(report) << error;
  report->place();
  EXPECT_EQ(testing::file_bytes(backup), "yesterday\n");  // kept before anything is written
  EXPECT_EQ(testing::file_bytes(path), "");
  report->put(Record().lit(" today"));
  report->close();
  EXPECT_EQ(testing::file_bytes(backup), "yesterday\n");

  // Nothing to keep: no backup appears. Something else in the way of the
  // backup: the old report stays where it is and the run cannot start.
  fs::remove(path);
  fs::remove(backup);
  ASSERT_TRUE(FileReport::create(path.string(), error)) << error;
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_TRUE(fs::exists(path));
  fs::create_directories(backup / "full");
  { std::ofstream(path) << "keep me\n"; }
  EXPECT_FALSE(FileReport::create(path.string(), error));
  EXPECT_NE(error.find("the previous " + path.string() + " cannot be kept as " + backup.string()), std::string::npos)
      << error;
  EXPECT_EQ(testing::file_bytes(path), "keep me\n");
}

TEST_F(FileReportTest, AFolderThatCannotBeWrittenIsReportedAtOnce) {
  // Below a regular file no one can create a file, root included; a
  // read-only folder stops everyone but root.
  scratch_.write("plain", "");
  struct Case {
    fs::path path;
    const char* reason;
  };
  std::vector<Case> cases = {{dir_ / "plain" / "CALC.RES", "Not a directory"}};
  fs::create_directory(dir_ / "read-only");
  fs::permissions(dir_ / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) cases.push_back({dir_ / "read-only" / "CALC.RES", "Permission denied"});
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(FileReport::create(c.path.string(), error)) << c.path;
    EXPECT_NE(error.find("cannot be opened for writing"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(c.path)) << c.path;
  }
  fs::permissions(dir_ / "read-only", fs::perms::owner_all);
}

// A link planted in the report's place while the run goes is not written
// through: the report is kept whole under its own name, and said.
TEST_F(FileReportTest, ALinkPlantedDuringTheRunKeepsTheReportBesideIt) {
  std::string error;
  const fs::path path = dir_ / "CALC.RES";
  scratch_.write("victim", "precious\n");
  auto report = FileReport::create(path.string(), error);
  ASSERT_TRUE(report) << error;
  report->put(Record().lit(" the whole report"));
  fs::create_symlink("victim", path);
  try {
    report->close();
    FAIL() << "a report renamed over a link must not pass silently";
  } catch (const RunFailure& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("it is a link, not a regular file; the report is kept in "), std::string::npos) << what;
    const std::vector<fs::path> kept = new_files(dir_);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(what.find(kept[0].string()), std::string::npos) << what;
    EXPECT_EQ(testing::file_bytes(kept[0]), " the whole report\r\n");
  }
  EXPECT_EQ(testing::file_bytes(dir_ / "victim"), "precious\n");
}

// A report is a new regular file: a device, a FIFO, a folder or a link in
// its place is refused before anything is written, and left as it was.
TEST_F(FileReportTest, APlaceThatIsNotARegularFileIsRefused) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir_ / "folder");
  scratch_.write("target", "kept\n");
  fs::create_symlink("target", dir_ / "link");
  fs::create_symlink("missing", dir_ / "dangling");
  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {{"/dev/full", "it is a device, not a regular file"},
               {dir_ / "fifo", "it is a FIFO, not a regular file"},
               {dir_ / "folder", "it is a folder, not a file"},
               {dir_ / "link", "it is a link, not a regular file"},
               {dir_ / "dangling", "it is a link, not a regular file"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(FileReport::create(c.path.string(), error)) << c.path;
    EXPECT_EQ(error, "the file " + c.path.string() + " cannot be opened for writing: " + c.reason);
  }
  EXPECT_EQ(testing::file_bytes(dir_ / "target"), "kept\n");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_TRUE(new_files(dir_).empty());
}

// A stand-in spooler on PATH that keeps what it was given; the tests run in
// its folder, where the report waits for the spooler.
class PrinterTest : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    TempDir::TearDown();
  }
  void install_lp(const std::string& body) {
    const fs::path lp = dir_ / "lp";
    std::ofstream(lp) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(lp, fs::perms::owner_all);
    ::setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  // The files the printer stream left in the folder.
  std::vector<std::string> waiting() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("orvantis-print-", 0) == 0) names.push_back(e.path().filename());
    return names;
  }
  std::string old_path_;
  testing::WorkingDirectory cwd_{dir_};
};

TEST_F(PrinterTest, RecordsReachTheSpoolerWithCarriageControlAppliedAndNothingIsLeft) {
  install_lp("echo \"$@\" > args.txt; echo request id is lp-1; cat > job.txt");
  std::string error;
  auto printer = PrinterReport::create(error);
  ASSERT_TRUE(printer) << error;
  printer->put(Record().lit(" >>>>   PROGRAM ORVANTIS   <<<<"));
  // On disk at once, before the job is submitted.
  EXPECT_EQ(testing::file_bytes(printer->path()), ">>>>   PROGRAM ORVANTIS   <<<<");
  printer->put(Record().slash().lit(" *** PARL = ").F(10, 4, 0.05));
  printer->close();
  EXPECT_EQ(testing::file_bytes("job.txt"), ">>>>   PROGRAM ORVANTIS   <<<<\n\n*** PARL =      .0500\n");
  EXPECT_EQ(testing::file_bytes("args.txt"), "\n");  // the default destination
  EXPECT_TRUE(waiting().empty());
}

TEST_F(PrinterTest, TheDestinationIsOneArgumentNeverInterpreted) {
  install_lp("for a in \"$@\"; do echo \"[$a]\"; done > args.txt; cat > /dev/null");
  std::string error;
  auto printer = PrinterReport::create(error, "lab 2; rm -rf x");
  ASSERT_TRUE(printer) << error;
  printer->close();
  EXPECT_EQ(testing::file_bytes("args.txt"), "[-d]\n[lab 2; rm -rf x]\n");
}

TEST_F(PrinterTest, AMissingSpoolerIsSaidAtOnce) {
  ::setenv("PATH", dir_.string().c_str(), 1);  // no lp here
  std::string error;
  EXPECT_FALSE(PrinterReport::create(error));
  EXPECT_EQ(error, "the print spooler lp cannot be started: No such file or directory");
  EXPECT_TRUE(waiting().empty());
}

// Whatever goes wrong at the submission, the report stays in its file and
// the message names it.
TEST_F(PrinterTest, AJobThatIsNotPrintedKeepsTheReport) {
  struct Case {
    const char* lp;       // the stand-in's script; null: no spooler left at the end
    std::string message;  // before "; the report is kept in FILE"
  };
  const Case cases[] = {
      {"cat >/dev/null; echo 'lp: Error - no default destination available.' >&2; exit 1",
       "the print spooler lp did not accept the report (exit status 1)"},
      {"exit 0", ""},  // reads nothing and succeeds: printed as far as we can tell
      {"kill -9 $$", "the print spooler lp did not accept the report (exit status 137)"},
      {nullptr, "the print spooler lp cannot be started: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lp ? c.lp : "no spooler");
    install_lp(c.lp ? c.lp : "exit 0");
    std::string error;
    auto printer = PrinterReport::create(error);
    ASSERT_TRUE(printer) << error;
    printer->put(Record().lit(" a record of the report"));
    if (!c.lp) {
      fs::remove(dir_ / "lp");
      ::setenv("PATH", dir_.string().c_str(), 1);
    }
    const std::string path = printer->path();
    if (c.message.empty()) {
      EXPECT_NO_THROW(printer->close());
      EXPECT_TRUE(waiting().empty());
      continue;
    }
    try {
      printer->close();
      ADD_FAILURE() << "a job that was not printed must not pass silently";
    } catch (const RunFailure& e) {
      EXPECT_EQ(std::string(e.what()), c.message + "; the report is kept in " + path);
    }
    EXPECT_EQ(testing::file_bytes(path), "a record of the report\n");
    fs::remove(path);
  }
}

}  // namespace
}  // namespace orv
