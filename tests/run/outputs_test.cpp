// What a run writes, tried as an attacker and an unlucky user would: outputs
// named like inputs or like each other, links and devices in their places, a
// writer racing the run in its folders, a measurement file that writes
// outside its folder, a full disk, an interrupt while the outputs are made.
// Every refusal leaves every input and earlier output as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "errors_page.h"
#include "run_binary.h"
#include "scratch.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::BinaryRun;
using testing::folder_bytes;
using testing::LiveRun;
using testing::program_messages;
using testing::run_orvantis;
using testing::ScratchDir;
using testing::unlisted;

const char* const SMALL[] = {"DONNE.TAB", "small-bkg.dat", "small-src.dat", "small-activity.toml",
                             "small-activity.answers"};

void copy_small(const ScratchDir& dir) {
  for (const char* f : SMALL) dir.copy_example(f);
}

std::string answers(const ScratchDir& dir) { return dir.read("small-activity.answers"); }

// The environment of the program for one test: restored afterwards.
class Environment {
 public:
  Environment(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~Environment() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

bool have_gnuplot() {
  for (const char* d : {"/usr/bin/gnuplot", "/usr/local/bin/gnuplot", "/bin/gnuplot"})
    if (::access(d, X_OK) == 0) return true;
  return false;
}

// The program with a regular file as its standard input, as `orvantis <
// answers.txt` gives it.
BinaryRun run_with_input_file(const ScratchDir& dir, const std::string& input, const std::vector<std::string>& args) {
  const std::string out = dir.at(".out"), err = dir.at(".err");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    const int in = ::open(input.c_str(), O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) ::_exit(126);
    ::dup2(in, 0), ::dup2(o, 1), ::dup2(e, 2);
    testing::exec_orvantis(args);
  }
  BinaryRun r;
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = testing::file_bytes(out);
  r.err = testing::file_bytes(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

// ---- an output that is an input or another output ----------------------

struct Clash {
  const char* name;
  std::string toml;               // written as m.toml when not empty; the run is then `run m.toml`
  std::vector<std::string> args;  // the command line
  std::string message;            // the whole standard error
  bool stdin_file = false;        // the answers as a regular file on standard input
};

class OutputThatIsAnInput : public ::testing::TestWithParam<Clash> {};

TEST_P(OutputThatIsAnInput, IsRefusedBeforeAnythingAndEveryFileKept) {
  const Clash& c = GetParam();
  ScratchDir dir(std::string("clash-") + c.name);
  copy_small(dir);
  dir.write("CALC.RES", "yesterday's report\n");
  dir.write("CALC.RES~", "the day before\n");
  // A spectrum falling to tritium's endpoint, for the case that names it.
  dir.write("beta.txt", "0 1\n18.591 0\n");
  if (!c.toml.empty()) dir.write("m.toml", dir.read("small-activity.toml") + c.toml);
  const std::string before = folder_bytes(dir.path());
  std::vector<std::string> args = c.args;
  if (!c.toml.empty()) args.insert(args.end(), {"run", "m.toml"});
  const BinaryRun r = c.stdin_file ? run_with_input_file(dir, dir.at("small-activity.answers"), args)
                                   : run_orvantis(dir, c.toml.empty() ? answers(dir) : "", args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, c.message);
  EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "");
  EXPECT_EQ(folder_bytes(dir.path()), before);
}

const std::string REFUSED = "orvantis: cannot write \"";

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputThatIsAnInput,
    ::testing::Values(
        Clash{"ReportIsACountingFile", "file = \"small-src.dat\"\n", {},
              REFUSED + "small-src.dat\": that file is the sources counting file of this run\n"},
        Clash{"ReportIsTheMeasurementFile", "file = \"m.toml\"\n", {},
              REFUSED + "m.toml\": that file is the measurement file of this run\n"},
        Clash{"ReportIsTheTable", "", {"--report", "DONNE.TAB"},
              REFUSED + "DONNE.TAB\": that file is the data table of this run\n"},
        // The counting files are named in the dialogue, after the report was
        // begun: it has not replaced anything yet.
        Clash{"ReportIsACountingFileOfTheDialogue", "", {"--report", "small-bkg.dat"},
              " *** Input error: cannot write \"small-bkg.dat\": that file is the background counting file of "
              "this run.\n"},
        Clash{"ResultsAreTheBackup", "", {"--results", "CALC.RES~"},
              REFUSED + "CALC.RES~\": that file is the report's backup of this run\n"},
        Clash{"ResultsByAnotherSpelling", "", {"--results", "./sub/../CALC.RES"},
              REFUSED + "./sub/../CALC.RES\": that file is the report of this run\n"},
        Clash{"TwoOutputsOneFile", "", {"--results", "out.html", "--html", "out.html"},
              REFUSED + "out.html\": that file is the results file of this run\n"},
        Clash{"ResultsNamedLikeAFigure", "", {"--figures", "figs", "--results", "figs/run1-solution.svg"},
              REFUSED + "figs/run1-solution.svg\": that file is a figure of this run\n"},
        Clash{"PageIsTheSpectrumFile", "\n[model]\nspectrum = \"beta.txt\"\n", {"--html", "beta.txt"},
              REFUSED + "beta.txt\": that file is the spectrum file of this run\n"},
        Clash{"ResultsAreTheAnswersFile", "", {"--results", "small-activity.answers"},
              REFUSED + "small-activity.answers\": that file is the answers file on standard input of this run\n",
              true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputThatIsAnInput, CheckSaysItAndListsWhatARunWrites) {
  ScratchDir dir("clash-check");
  copy_small(dir);
  dir.write("m.toml", dir.read("small-activity.toml") + "\n[output]\nresults = \"small-bkg.dat\"\n");
  BinaryRun r = run_orvantis(dir, "", {"check", "m.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, REFUSED + "small-bkg.dat\": that file is the background counting file of this run\n");

  dir.write("m.toml", dir.read("small-activity.toml") + "\n[output]\nresults = \"out/r.json\"\nfigures = \"figs\"\n");
  r = run_orvantis(dir, "", {"check", "m.toml"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string root = fs::canonical(dir.path()).string();
  EXPECT_NE(r.out.find("Files this run would write:\n"
                       "  the report            " + root + "/CALC.RES\n"
                       "  the report's backup   " + root + "/CALC.RES~\n"
                       "  the results file      " + root + "/out/r.json\n"
                       "  the figures           " + root + "/figs/\n"),
            std::string::npos)
      << r.out;
}

// ---- what is in an output's place --------------------------------------

struct Planted {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

class PlantedInThePlace : public ::testing::TestWithParam<Planted> {};

// A link, device or folder where an output goes is refused before anything
// is computed: nothing is written through it and nothing appears at its far
// end.
TEST_P(PlantedInThePlace, IsRefusedAndNothingIsWrittenThroughIt) {
  const Planted& p = GetParam();
  ScratchDir dir(std::string("planted-") + p.name);
  copy_small(dir);
  dir.write("victim", "precious\n");
  fs::create_symlink("victim", dir.path() / "results.json");
  fs::create_symlink("missing.html", dir.path() / "page.html");
  fs::create_directory(dir.path() / "folder.json");
  const std::string before = folder_bytes(dir.path());
  const BinaryRun r = run_orvantis(dir, answers(dir), p.args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, p.message);
  EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "");
  EXPECT_EQ(folder_bytes(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedInThePlace,
    ::testing::Values(
        Planted{"LinkToAFile", {"--results", "results.json"},
                REFUSED + "results.json\": it is a link, not a regular file\n"},
        Planted{"DanglingLink", {"--html", "page.html"}, REFUSED + "page.html\": it is a link, not a regular file\n"},
        Planted{"Folder", {"--results", "folder.json"}, REFUSED + "folder.json\": it is a folder, not a file\n"},
        Planted{"Device", {"--results", "/dev/null"}, REFUSED + "/dev/null\": it is a device, not a regular file\n"},
        Planted{"LinkToADevice", {"--html", "/dev/stdout"},
                REFUSED + "/dev/stdout\": it is a link, not a regular file\n"},
        Planted{"ResultsNameAFolder", {"--results", "."}, REFUSED + ".\": it names a folder, not a file\n"},
        Planted{"PageNamesAFolder", {"--html", "sub/"}, REFUSED + "sub/\": it names a folder, not a file\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Links planted in the figures folder under the names of the figures lead
// to a victim: the figures are refused there, the victim keeps its bytes.
TEST(PlantedInThePlace, LinksNamedLikeFiguresAreNotWrittenThrough) {
  ScratchDir dir("planted-figures");
  copy_small(dir);
  dir.write("victim", "precious\n");
  fs::create_directory(dir.path() / "figs");
  // gnuplot's messages went to NAME.err there once, opened with truncation.
  for (const char* n : {"run1-solution.gp", "run1-solution.svg", "run1-solution.dat", "run1-solution.err"})
    fs::create_symlink("../victim", dir.path() / "figs" / n);
  const BinaryRun r = run_orvantis(dir, answers(dir), {"--figures", "figs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("it is a link, not a regular file"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("victim"), "precious\n");
}

// ---- standard output ----------------------------------------------------

TEST(ResultsOnStandardOutput, AreTheOnlyThingThereAndTheScreenGoesToStandardError) {
  ScratchDir plain_dir("stdout-plain"), dir("stdout-results");
  copy_small(plain_dir);
  copy_small(dir);
  const BinaryRun plain = run_orvantis(plain_dir, answers(plain_dir), {"--results", "r.json"});
  const BinaryRun r = run_orvantis(dir, answers(dir), {"--results", "-"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, plain.out + plain.err);
  EXPECT_EQ(r.report, plain.report);
  // The JSON on standard output is the results file of the same run, but
  // for the time it was made at.
  const std::regex when("\"run_time\": \"[^\"]*\"");
  EXPECT_EQ(std::regex_replace(r.out, when, ""), std::regex_replace(plain_dir.read("r.json"), when, ""));
  EXPECT_FALSE(fs::exists(dir.path() / "-"));
}

// ---- a writer racing the run -------------------------------------------

// While the run goes, a neighbour swaps scripts that would run a command
// and drawings that would run a script into the figures folder, as fast as
// it can. gnuplot never reads them and the page never shows them.
TEST(RacingWriter, CannotRunACommandOrPutAScriptInThePage) {
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (tools/install-deps test)";
  ScratchDir dir("race-figures");
  copy_small(dir);
  const fs::path figs = dir.path() / "figs";
  fs::create_directory(figs);
  const fs::path pwned = dir.path() / "PWNED";
  std::atomic<bool> stop{false};
  std::thread neighbour([&] {
    const std::string script = "system('touch " + pwned.string() + "')\n";
    const std::string svg = "<svg><script>alert(1)</script></svg>\n";
    while (!stop) {
      for (const char* stem : {"run1-solution", "run1-source1-slot1", "run1-source1-slope", "theoretical1"}) {
        std::ofstream(figs / (std::string(stem) + ".gp")) << script;
        std::ofstream(figs / (std::string(stem) + ".svg")) << svg;
      }
    }
  });
  const BinaryRun r = run_orvantis(dir, answers(dir), {"--figures", "figs", "--html", "page.html"});
  stop = true;
  neighbour.join();
  EXPECT_FALSE(fs::exists(pwned));
  const std::string page = dir.read("page.html");
  ASSERT_FALSE(page.empty()) << r.err;
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("<svg"), std::string::npos);
  // The neighbour's files may stand beside the figures after the run, but
  // the run's own drawings were whole and no script of the neighbour ran.
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
}

// ---- a measurement file writes only inside its folder -------------------

struct Outside {
  const char* name;
  std::string table;  // appended to the measurement file lab/m.toml
  std::vector<std::string> args;
  std::string key_and_place;  // "" when the run may write there
};

class WritesOutsideItsFolder : public ::testing::TestWithParam<Outside> {};

TEST_P(WritesOutsideItsFolder, IsRefusedWithItsKeyUnlessTheCommandLineAllowsIt) {
  const Outside& o = GetParam();
  ScratchDir dir(std::string("outside-") + o.name);
  copy_small(dir);
  fs::create_directory(dir.path() / "lab");
  fs::create_directory(dir.path() / "home");
  dir.write("home/notes.txt", "my notes\n");
  fs::create_directory_symlink("../home", dir.path() / "lab" / "out");
  std::string toml = dir.read("small-activity.toml");
  toml = std::regex_replace(toml, std::regex("\"small-"), "\"../small-");
  dir.write("lab/m.toml", "table = \"../DONNE.TAB\"\n" + toml + o.table);
  const std::string before = folder_bytes(dir.path());
  std::vector<std::string> args = o.args;
  args.insert(args.end(), {"run", "lab/m.toml"});
  const BinaryRun r = run_orvantis(dir, "", args);
  if (o.key_and_place.empty()) {
    EXPECT_EQ(r.status, 0) << r.err;
    return;
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("lab/m.toml:" + o.key_and_place, 0), 0u) << r.err;
  EXPECT_NE(r.err.find("is outside the folder of the measurement file"), std::string::npos) << r.err;
  EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "");
  EXPECT_EQ(folder_bytes(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WritesOutsideItsFolder,
    ::testing::Values(
        Outside{"ReportUpAFolder", "file = \"../home/notes.txt\"\n", {},
                "15:8: report.file:"},
        Outside{"PageUpAFolder", "\n[output]\nhtml = \"../home/thesis.tex\"\n", {},
                "17:8: output.html:"},
        Outside{"ThroughALinkedFolder", "\n[output]\nresults = \"out/notes.txt\"\n", {},
                "17:11: output.results:"},
        Outside{"AllowedByTheCommandLine", "\n[output]\nhtml = \"../home/thesis.html\"\n", {"--allow-outside"}, ""},
        Outside{"NamedOnTheCommandLine", "\n[output]\nhtml = \"../home/thesis.html\"\n",
                {"--html", "home/mine.html"}, ""},
        Outside{"Inside", "\n[output]\ncsv = \"tables\"\nresults = \"./r.json\"\n", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a full disk --------------------------------------------------------

// A temporary folder on a tmpfs too small for the drawings: gnuplot ends
// well with cut files, which are said and not shown.
TEST(FullDisk, CutDrawingsAreSaidAndNeverInlined) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (tools/install-deps test)";
  ScratchDir dir("full-disk");
  copy_small(dir);
  const fs::path small = dir.path() / "small";
  fs::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=24k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  BinaryRun r;
  {
    Environment tmp("TMPDIR", small.string());
    r = run_orvantis(dir, answers(dir), {"--html", "page.html", "--figures", "figs"});
  }
  const bool empty_after = fs::is_empty(small);
  ::umount2(small.c_str(), MNT_DETACH);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("(is the disk full?)"), std::string::npos) << r.err;
  EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "");
  EXPECT_TRUE(empty_after);
  const std::string page = dir.read("page.html");
  ASSERT_FALSE(page.empty());
  std::size_t opened = 0, closed = 0;
  for (std::size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) ++opened;
  for (std::size_t at = page.find("</svg>"); at != std::string::npos; at = page.find("</svg>", at + 1)) ++closed;
  EXPECT_EQ(opened, closed);
  EXPECT_NE(page.rfind("</html>"), std::string::npos);
  for (const auto& e : fs::directory_iterator(dir.path() / "figs"))
    if (e.path().extension() == ".svg") {
      EXPECT_NE(testing::file_bytes(e.path()).find("</svg>"), std::string::npos) << e.path();
    }
}

// ---- clean ends ---------------------------------------------------------

std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.find(".part") != std::string::npos || n.rfind("orvantis-figures-", 0) == 0 || n.find(".err") != std::string::npos)
      found.push_back(n);
  }
  return found;
}

// A gnuplot that takes its time: interrupted while it draws, the run ends
// it, waits for it and leaves no temporary file or folder.
TEST(CleanEnds, AnInterruptWhileTheFiguresAreDrawnLeavesNothingBehind) {
  ScratchDir dir("interrupt-figures");
  copy_small(dir);
  fs::create_directory(dir.path() / "bin");
  fs::create_directory(dir.path() / "tmp");
  const fs::path pids = dir.path() / "pids";
  {
    std::ofstream g(dir.path() / "bin" / "gnuplot");
    g << "#!/bin/sh\necho $$ >> " << pids.string() << "\nexec sleep 30\n";
  }
  fs::permissions(dir.path() / "bin" / "gnuplot", fs::perms::owner_all);
  Environment path("PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin");
  Environment tmp("TMPDIR", (dir.path() / "tmp").string());
  LiveRun run(dir, 0, false, {"--figures", "figs", "--html", "page.html", "run", "small-activity.toml"});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (testing::file_bytes(pids).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(testing::file_bytes(pids).empty()) << "gnuplot was never started";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.send(SIGINT);
  const BinaryRun r = run.finish();
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_TRUE(leftovers(dir.path()).empty()) << leftovers(dir.path())[0];
  EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
  std::istringstream started(testing::file_bytes(pids));
  for (pid_t pid; started >> pid;) EXPECT_NE(::kill(pid, 0), 0) << "gnuplot " << pid << " still runs";
  EXPECT_FALSE(fs::exists(dir.path() / "page.html"));
}

// Interrupted before the counting files are named, the report still takes
// its place with what it holds, and yesterday's is kept as its backup.
TEST(CleanEnds, AnInterruptBeforeTheReportTookItsPlaceKeepsItAllTheSame) {
  ScratchDir dir("interrupt-early");
  copy_small(dir);
  dir.write("CALC.RES", "yesterday\n");
  LiveRun run(dir);
  run.type("2\n");
  ASSERT_TRUE(run.wait_for_screen("theoretical counting efficiency only?"));
  run.send(SIGTERM);
  const BinaryRun r = run.finish();
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_EQ(r.report, " >>>>   PROGRAM ORVANTIS   <<<<\r\n");
  EXPECT_EQ(dir.read("CALC.RES~"), "yesterday\n");
  EXPECT_TRUE(leftovers(dir.path()).empty()) << leftovers(dir.path())[0];
}

// Interrupted on its way to the printer, the run names the file that holds
// the report.
TEST(CleanEnds, AnInterruptedPrinterRunNamesTheKeptPrintFile) {
  ScratchDir dir("interrupt-printer");
  copy_small(dir);
  fs::create_directory(dir.path() / "bin");
  std::ofstream(dir.path() / "bin" / "lp") << "#!/bin/sh\ncat > /dev/null\n";
  fs::permissions(dir.path() / "bin" / "lp", fs::perms::owner_all);
  Environment path("PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin");
  LiveRun run(dir);
  ASSERT_TRUE(run.wait_for_screen("CALC.RES ?  (2)"));
  run.type("1\n");
  ASSERT_TRUE(run.wait_for_screen("theoretical counting efficiency only?"));
  run.send(SIGINT);
  const BinaryRun r = run.finish();
  EXPECT_EQ(r.status, 130);
  const std::smatch m = [&] {
    std::smatch found;
    std::regex_search(r.err, found, std::regex("The report for the printer is kept in (orvantis-print-[a-z0-9]{12}\\.txt)\\."));
    return found;
  }();
  ASSERT_EQ(m.size(), 2u) << r.err;
  EXPECT_NE(dir.read(m[1].str()).find("PROGRAM ORVANTIS"), std::string::npos);
  EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "");
}

// An lp in the current folder is never taken for the spooler, whatever PATH
// says of the current folder.
TEST(CleanEnds, TheSpoolerIsNotLookedForInTheCurrentFolder) {
  ScratchDir dir("lp-current-folder");
  copy_small(dir);
  const fs::path marker = dir.path() / "ran";
  std::ofstream(dir.path() / "lp") << "#!/bin/sh\ntouch " << marker.string() << "\n";
  fs::permissions(dir.path() / "lp", fs::perms::owner_all);
  BinaryRun r;
  {
    Environment path("PATH", ":.:bin");
    r = run_orvantis(dir, "1\n2\n" + answers(dir));
  }
  EXPECT_NE(r.out.find("the print spooler lp cannot be started"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(marker));
}

// An unusable TMPDIR is said once; the figures of the page are drawn all
// the same.
TEST(CleanEnds, AnUnusableTmpdirFallsBackToTmpWithANotice) {
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (tools/install-deps test)";
  ScratchDir dir("tmpdir-unusable");
  copy_small(dir);
  BinaryRun r;
  {
    Environment tmp("TMPDIR", dir.at("no-such-folder"));
    r = run_orvantis(dir, answers(dir), {"--html", "page.html"});
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "orvantis: TMPDIR \"" + dir.at("no-such-folder") +
                       "\" cannot be used (No such file or directory); /tmp is used instead\n");
  EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "");
  EXPECT_NE(dir.read("page.html").find("<svg"), std::string::npos);
}

// A run that stops at the first question still writes a results file its
// own schema takes: no job was chosen.
TEST(CleanEnds, AResultsFileOfARunStoppedAtOnceNamesNoJob) {
  ScratchDir dir("stopped-at-once");
  copy_small(dir);
  const BinaryRun r = run_orvantis(dir, "2\n", {"--results", "e.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(dir.read("e.json").find("\"job\": null"), std::string::npos) << dir.read("e.json");
}

}  // namespace
}  // namespace orv
