// The report streams on the system: the file CALC.RES and the print spooler.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/ending.h"
#include "core/output.h"
#include "scratch.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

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
  EXPECT_EQ(testing::file_bytes(path), " first\r\n");  // before the stream is closed
  report->put(Record().slash());
  report->close();
  EXPECT_EQ(testing::file_bytes(path), " first\r\n\r\n\r\n");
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

TEST(FileReportFull, AFullDiskFailsTheWriteLoudly) {
  std::string error;
  auto report = FileReport::create("/dev/full", error);
  ASSERT_TRUE(report) << error;
  try {
    report->put(Record().lit(" x"));
    FAIL() << "a write to a full device must not pass silently";
  } catch (const RunFailure& e) {
    EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
  }
}

// A stand-in spooler on PATH that keeps what it was given.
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
  std::string old_path_;
};

TEST_F(PrinterTest, RecordsReachTheSpoolerWithCarriageControlApplied) {
  install_lp("cat > '" + (dir_ / "job.txt").string() + "'");
  std::string error;
  auto printer = PrinterReport::create(error);
  ASSERT_TRUE(printer) << error;
  printer->put(Record().lit(" >>>>   PROGRAM ORVANTIS   <<<<"));
  printer->put(Record().slash().lit(" *** PARL = ").F(10, 4, 0.05));
  printer->close();
  EXPECT_EQ(testing::file_bytes(dir_ / "job.txt"), ">>>>   PROGRAM ORVANTIS   <<<<\n\n*** PARL =      .0500\n");
}

TEST_F(PrinterTest, AMissingSpoolerIsSaidAtOnce) {
  ::setenv("PATH", dir_.string().c_str(), 1);  // no lp here
  std::string error;
  EXPECT_FALSE(PrinterReport::create(error));
  EXPECT_NE(error.find("lp cannot be started"), std::string::npos) << error;
}

TEST_F(PrinterTest, ARefusedJobIsNotReportedAsPrinted) {
  install_lp("cat >/dev/null; exit 1");
  std::string error;
  auto printer = PrinterReport::create(error);
  ASSERT_TRUE(printer) << error;
  printer->put(Record().lit(" x"));
  EXPECT_THROW(printer->close(), RunFailure);
}

TEST_F(PrinterTest, ASpoolerThatStopsReadingIsAWriteError) {
  install_lp("exit 0");
  ::signal(SIGPIPE, SIG_IGN);  // as the program does
  std::string error;
  auto printer = PrinterReport::create(error);
  ASSERT_TRUE(printer) << error;
  try {
    // The pipe takes a first record or two before the spooler is gone.
    for (int i = 0; i < 100000; ++i) printer->put(Record().lit(" a record of the report"));
    FAIL() << "writes to a spooler that has gone must not pass silently";
  } catch (const RunFailure& e) {
    EXPECT_STREQ(e.what(), "the report for the printer cannot be written: Broken pipe");
  }
  printer.reset();  // its last line end goes to the closed pipe too
  ::signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace orv
