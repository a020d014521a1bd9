// Files the program writes: new files renamed into place, the plan of a
// run's outputs by file identity, and the one lookup of programs on PATH.
#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/child.h"
#include "scratch.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::ScratchDir;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted to let tests compare
  // whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NewFile, ReplacesARegularFileWholeAndLeavesNothingBeside) {
  ScratchDir dir("newfile");
  const std::string path = dir.write("out.json", "old\n");
  write_new_file(path, "new\n");
  EXPECT_EQ(file_bytes(path), "new\n");
  // The whole listing is compared, so a temporary file left beside the result would fail here.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.json"});
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // No mode was passed, so this is the default: neither the group nor others may write the file.
  EXPECT_FALSE(st.st_mode & (S_IWGRP | S_IWOTH));
}

TEST(NewFile, TheNewFileOfTheSpoolerIsItsOwnersAlone) {
  ScratchDir dir("newfile-mode");
  write_new_file(dir.at("print.txt"), "x", 0600);
  struct stat st {};
  ASSERT_EQ(::stat(dir.at("print.txt").c_str(), &st), 0);
  // The mask leaves the permission bits without the file type.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Whatever was planted in the place, it is refused and left as it was: a
// link is never followed (its target keeps its bytes, a dangling link makes
// no file), a device or FIFO never opened.
TEST(NewFile, APlaceThatIsNotARegularFileIsRefusedUntouched) {
  ScratchDir dir("newfile-planted");
  dir.write("victim", "precious\n");
  fs::create_symlink(dir.at("victim"), dir.path() / "link");
  fs::create_symlink(dir.at("nowhere"), dir.path() / "dangling");
  fs::create_directory(dir.path() / "folder");
  // Opening a FIFO for writing normally waits for a reader, and there is none here, so a writer
  // that opened it would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(dir.at("fifo").c_str(), 0644), 0);
  // Nothing named "sub" is created: the trailing slash alone is enough to refuse the name.
  const struct {
    std::string path, reason;
  } cases[] = {
      {dir.at("link"), "it is a link, not a regular file"},
      {dir.at("dangling"), "it is a link, not a regular file"},
      {dir.at("folder"), "it is a folder, not a file"},
      {dir.at("fifo"), "it is a FIFO, not a regular file"},
      {"/dev/null", "it is a device, not a regular file"},
      {dir.at("sub/"), "it names a folder, not a file"},
      {".", "it names a folder, not a file"},
  };
  for (const auto& c : cases) {
    try {
      write_new_file(c.path, "attack\n");
      ADD_FAILURE() << c.path << " was written";
    } catch (const OutputError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write \"" + c.path + "\": " + c.reason);
    }
  }
  EXPECT_EQ(file_bytes(dir.at("victim")), "precious\n");
  EXPECT_FALSE(fs::exists(dir.at("nowhere")));
  // The same five names remain, so no refused write left a temporary file behind.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"dangling", "fifo", "folder", "link", "victim"}));
}

// A writer that swaps the place for a link to a victim as fast as it can
// while files are written there: the rename replaces the link itself, so the
// victim never changes.
TEST(NewFile, ARacingWriterCannotTurnTheWriteOntoAnotherFile) {
  ScratchDir dir("newfile-race");
  const std::string victim = dir.write("victim", "precious\n");
  const fs::path place = dir.path() / "results.json";
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      // The two threads disturb each other on purpose: the place may be gone before the removal or
      // taken again before the link is made. The error code keeps these calls from throwing, since
      // an exception leaving the thread would end the whole program.
      std::error_code ignored;
      fs::remove(place, ignored);
      fs::create_symlink(victim, place, ignored);
    }
  });
  int written = 0;
  for (int i = 0; i < 2000; ++i) {
    try {
      write_new_file(place.string(), "results\n");
      ++written;
    } catch (const OutputError&) {
      // The place was a link at the look: refused, as it must be.
    }
  }
  stop = true;
  // The thread must have ended before the folder is read, or the names would change during the
  // checks.
  swapper.join();
  EXPECT_EQ(file_bytes(victim), "precious\n");
  // Whether results.json exists at the end depends on which thread came last, so only the absence
  // of partial files can be checked and not the exact listing.
  for (const std::string& n : names_in(dir.path())) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

TEST(NewFile, ANewFileNeverPlacedIsRemoved) {
  ScratchDir dir("newfile-dropped");
  {
    // The block ends without the file being put in its place, so the destructor has to remove what
    // was written so far.
    NewFile f(dir.at("page.html"));
    f.write("half a page");
  }
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// ---- the plan ------------------------------------------------------------

bool figure_name(std::string_view n) { return n.size() > 4 && n.substr(n.size() - 4) == ".svg"; }

TEST(OutputPlan, AnOutputIsTheSameFileAsAnotherWhateverItsSpelling) {
  ScratchDir dir("plan-outputs");
  dir.write("CALC.RES", "report\n");
  fs::create_directory(dir.path() / "sub");
  fs::create_hard_link(dir.at("CALC.RES"), dir.path() / "hard");
  fs::create_directory_symlink(dir.path(), dir.path() / "here");
  fs::create_directory(dir.path() / "figs");
  const struct {
    const char* name;
    std::string path;
    bool clash;
  } cases[] = {
      {"another name", dir.at("other.json"), false},
      {"the same name", dir.at("CALC.RES"), true},
      {"through ..", dir.at("sub/../CALC.RES"), true},
      {"through a link to the folder", dir.at("here/CALC.RES"), true},
      {"a hard link", dir.at("hard"), true},
      {"a file not yet made, twice", dir.at("new.json"), true},
      {"named like a figure in the figures folder", dir.at("figs/run1-solution.svg"), true},
      {"another name in the figures folder", dir.at("figs/notes.txt"), false},
  };
  // A fresh plan for each case keeps a path accepted in one from clashing in the next. An empty
  // string from add means the output was accepted; otherwise it is the reason for the refusal.
  // new.json does not exist yet, so there is no file on disk to identify it by.
  for (const auto& c : cases) {
    OutputPlan plan;
    ASSERT_EQ(plan.add(dir.at("CALC.RES"), "the report"), "");
    ASSERT_EQ(plan.add(dir.at("new.json"), "the results file"), "");
    // The folder claims only names that the predicate accepts, whether or not such a file exists:
    // run1-solution.svg clashes before it is made, while notes.txt stays free.
    ASSERT_EQ(plan.add_folder(dir.at("figs"), "a figure", figure_name), "");
    const std::string why = plan.add(c.path, "the HTML page");
    EXPECT_EQ(!why.empty(), c.clash) << c.name << ": " << why;
  }
}

TEST(OutputPlan, AnInputThatIsAnOutputIsFoundByIdentity) {
  ScratchDir dir("plan-inputs");
  dir.write("DONNE.TAB", "table\n");
  fs::create_directory(dir.path() / "figs");
  dir.write("figs/run1-solution.svg", "<svg/>");
  fs::create_symlink(dir.at("DONNE.TAB"), dir.path() / "table-link");
  OutputPlan plan;
  ASSERT_EQ(plan.add(dir.at("DONNE.TAB"), "the results file"), "");
  ASSERT_EQ(plan.add_folder(dir.at("figs"), "a figure", figure_name), "");
  // The input is given through a link, yet the message names the output as it was planned, since
  // that is the file that would be overwritten.
  EXPECT_EQ(plan.input_clash(dir.at("table-link"), "the data table"),
            "cannot write \"" + dir.at("DONNE.TAB") + "\": that file is the data table of this run");
  EXPECT_NE(plan.input_clash(dir.at("figs/run1-solution.svg"), "the spectrum file"), "");
  // A clash found with an input also marks the plan itself as refused, and the plan below, which
  // had none, stays usable.
  EXPECT_TRUE(plan.refused());
  OutputPlan other;
  ASSERT_EQ(other.add(dir.at("elsewhere.json"), "the results file"), "");
  EXPECT_EQ(other.input_clash(dir.at("DONNE.TAB"), "the data table"), "");
  EXPECT_FALSE(other.refused());
}

// ---- programs on PATH --------------------------------------------------

TEST(FindProgram, TakesAbsoluteFoldersOfPathOnly) {
  ScratchDir dir("find-program");
  const fs::path bin = dir.path() / "bin";
  fs::create_directory(bin);
  // The same program is put in the bin folder and in the folder above it, which becomes the
  // working directory. A search that followed an empty entry or "." would therefore find the wrong
  // one, and one that followed the relative "bin" would find something where nothing is expected.
  for (const fs::path& at : {bin / "tool", dir.path() / "tool"}) {
    std::ofstream(at) << "#!/bin/sh\n";
    fs::permissions(at, fs::perms::owner_all);
  }
  const char* old = std::getenv("PATH");
  // The value is copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  testing::WorkingDirectory here(dir.path());
  const struct {
    std::string path, found;
  } cases[] = {
      {":" + bin.string(), bin.string() + "/tool"},  // the empty entry is this folder: passed over
      {".:" + bin.string(), bin.string() + "/tool"},
      {"bin:/nonexistent", ""},  // relative
      {"::", ""},
      {"/nonexistent:" + bin.string() + ":" + dir.path().string(), bin.string() + "/tool"},
  };
  for (const auto& c : cases) {
    ::setenv("PATH", c.path.c_str(), 1);
    // In the last case both absolute folders hold the program, and the one listed first wins.
    EXPECT_EQ(find_program("tool"), c.found) << "PATH=" << c.path;
  }
  ::setenv("PATH", saved.c_str(), 1);
}

TEST(Child, OneStillRunningIsEndedAndWaitedForWhenDropped) {
  int error = 0;
  {
    // The sleep far outlasts the test, so the child is still running when the block closes and its
    // owner has to end it.
    ChildSpec command{"/bin/sleep", {"30"}};
    Child c = start_child(command, error);
    ASSERT_TRUE(c.running()) << error;
    EXPECT_FALSE(c.wait_for(std::chrono::milliseconds(20)));
  }
  // No child of this process is left, running or unreaped.
  int status = 0;
  // With WNOHANG, waitpid would give 0 for a child still running and its process id for one that
  // ended unreaped. Only -1 with ECHILD shows that none is left, which also requires that nothing
  // else in this process has a child at this point.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(TemporaryFolder, AnUnusableTmpdirFallsBackToTmpAndSaysWhy) {
  ScratchDir dir("tmpdir");
  dir.write("plain", "");
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  // The three values fail in different ways: a path that does not exist, a plain file, and a path
  // that is not absolute.
  for (const std::string& bad : {dir.at("missing"), dir.at("plain"), std::string("relative")}) {
    ::setenv("TMPDIR", bad.c_str(), 1);
    std::string why;
    EXPECT_EQ(temporary_folder(&why), "/tmp");
    EXPECT_NE(why.find("TMPDIR \"" + bad + "\" cannot be used"), std::string::npos) << why;
  }
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  std::string why;
  EXPECT_EQ(temporary_folder(&why), dir.path().string());
  EXPECT_EQ(why, "");
  {
    // The folder is made inside TMPDIR, open to its owner alone. It is left with a file in it, so
    // its removal at the end of the block must take the contents too; the listing afterwards shows
    // only the file written at the start.
    PrivateFolder work("orvantis-test", nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(work.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ofstream(work.path() + "/inside") << "x";
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plain"});
  // An unset TMPDIR is not the same as an empty one, so it is removed again if it was not there
  // before.
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace orv
