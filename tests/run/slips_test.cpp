// The slips a new user makes, on the built program: a decimal comma, a long
// file name, a short background file, a stop after a missing file, a stray
// run over yesterday's report, a spooler that refuses the job, a wide
// exponent. None may give a wrong number without a word: each case states
// the exact notice, the report and the exit status, and every message it
// shows must be on the messages page with that status.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "core/output.h"
#include "core/results.h"
#include "errors_page.h"
#include "program_fixture.h"
#include "run/program.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

using Setup = std::function<void(const ScratchDir&)>;
using Check = std::function<void(const ScratchDir&, const BinaryRun& run, const BinaryRun& sound)>;

std::string example_with(const std::string& name, std::size_t n, const std::string& line) {
  auto lines = lines_of(repository_file("examples/" + name));
  lines.at(n - 1) = line;
  return joined(lines);
}

Setup files(std::vector<std::pair<std::string, std::string>> named) {
  return [=](const ScratchDir& d) {
    for (const auto& [name, content] : named) d.write(name, content);
  };
}

// A stand-in print spooler that runs `script` (sh) in the run's folder.
Setup spooler(const std::string& script, const std::string& calc_res = "") {
  return [=](const ScratchDir& d) {
    d.write("lp", "#!/bin/sh\n" + script + "\n");
    fs::permissions(d.path() / "lp", fs::perms::owner_all);
    if (!calc_res.empty()) d.write("CALC.RES", calc_res);
  };
}

// The dialogue of the theoretical job with L typed as `L`, kB list and ETA0
// answers as given, then no other ETA0.
std::string theoretical(const std::string& L, const std::string& kb = "Y\n", const std::string& eta = "",
                        const std::string& output = "2") {
  return output + "\n2\nY\nY\nP\n" + kb + L + "\n" + eta + "N\n";
}

// The activity job on the named files, binomial, printing option 3, then the
// theoretical table for the mean kB and no other ETA0.
std::string activity(const std::string& bkg, const std::string& src, const std::string& L = "0.05") {
  return "2\n1\nY\n" + bkg + "\n" + src + "\nY\nY\nB\nY\n3\n" + L + "\nY\nN\n";
}

const std::string KB_LIST = "N\n0.007\n0.009\n0.012\n0.015\n0.018\nY\n";
const std::string L_PROMPT = "\nSelect the scintillation efficiency (more or less 0.05) L=";
const std::string NOT_POSITIVE =
    "\n*** The scintillation efficiency L cannot be zero or negative: a value above zero is expected.\n";
const std::string NOT_FOUND =
    "\n***  SUCH A FILE DO NOT EXISTS  !!!\n\n==>  Do you want to STOP the program ? (Y/N)\n";
const std::string STOPPED = "Stop - Program terminated.\n";
const std::string LONG_BKG = "h3-2026-03-bkg.dat", LONG_SRC = "h3-2026-03-src.dat";
const std::string KEPT_FILE = "orvantis-print-XXXXXX.txt";

// small-bkg.dat counted at its first two points only, and with points 3
// and 4 of zero counts: the same rates subtracted.
std::string background_of_two_points() {
  auto l = lines_of(repository_file("examples/small-bkg.dat"));
  return joined({l[0], l[1], l[2], "2 2", l[4], "0.0 0.5", l[6], l[7], l[8], l[9], l[10]});
}
std::string background_with_zero_points() {
  auto l = lines_of(repository_file("examples/small-bkg.dat"));
  for (std::size_t i = 11; i < 15; ++i) l[i] = "0 0 0 0 0";
  return joined(l);
}

// CALC.RES as the printer takes it: carriage control applied, LF line ends.
std::string printed(const std::string& calc_res) {
  std::string out;
  for (const std::string& line : lines_of(lf(calc_res))) out += (line.empty() ? "" : line.substr(1)) + "\n";
  return out;
}

// Standard error with the random part of a kept print file's name fixed.
std::string fixed_names(const std::string& err) {
  return std::regex_replace(err, std::regex("orvantis-print-[A-Za-z0-9]{6}\\.txt"), KEPT_FILE);
}

std::vector<fs::path> kept_print_files(const ScratchDir& d) {
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(d.path()))
    if (e.path().filename().string().rfind("orvantis-print-", 0) == 0) kept.push_back(e.path());
  return kept;
}

// The fits at their limit, from the screen: the fit lines come source by
// source, slot by slot, point by point; each notice names its own.
void iteration_notices_name_their_fits(const ScratchDir&, const BinaryRun& run, const BinaryRun&) {
  const std::vector<std::string> notices = lines_of(run.err);
  std::size_t fit = 0, notice = 0;
  for (const std::string& line : lines_of(run.out)) {
    if (line.rfind("ITER", 0) != 0) continue;
    const std::size_t source = fit / 32 + 1, slot = fit / 4 % 8 + 1, point = fit % 4 + 1;
    ++fit;
    if (line.rfind("ITER= 500 ***", 0) != 0) continue;
    ASSERT_LT(notice, notices.size()) << "no notice for the fit at line " << line;
    const std::string head = " *** Note: the figure-of-merit fit of source " + std::to_string(source) +
                             ", counting point " + std::to_string(point) + ", kB = ";
    const char* const listed[] = {".00600", ".00900", ".01200", ".01500", ".01800"};
    const std::string tail = " cm/MeV stopped at the iteration limit of 500: its figures of merit are those "
                             "reached, not converged.";
    const std::string& n = notices[notice++];
    EXPECT_EQ(n.rfind(head, 0), 0u) << n;
    EXPECT_TRUE(n.ends_with(tail)) << n;
    if (slot <= 5) {
      EXPECT_EQ(n, head + listed[slot - 1] + tail);
    }
  }
  EXPECT_EQ(fit, 2u * 8 * 4);
  EXPECT_GT(notice, 0u) << "this case must reach the iteration limit";
  EXPECT_EQ(notice, notices.size());
}

struct Slip {
  const char* name;
  Setup setup;                        // over the example files
  std::string answers;
  int status;
  std::optional<std::string> err;     // standard error, whole (a kept print file as KEPT_FILE); none: `check` sees to it
  std::string screen;                 // shown beside the sound run's screen, or the end of the screen
  std::string sound;                  // answers without the slip: the same report, the same screen but `screen`
  std::optional<std::string> report = std::nullopt;  // CALC.RES (LF), when given
  std::vector<std::string> args = {};
  Check check = nullptr;              // what else the run left
  Setup sound_setup = nullptr;        // over the example files of the sound run
};

std::vector<Slip> slips() {
  const std::string TH = theoretical("0.05");
  const std::string ACT = activity("small-bkg.dat", "small-src.dat");
  const std::string ACT_L1 = TO_SOURCES + SETTINGS + "1.0\nY\nN\n";
  const std::string yesterday = " the report of yesterday\r\n";
  return {
      // A decimal comma at a prompt of one number is refused; L must be positive.
      {"DecimalCommaForL", nullptr, theoretical("0,05\n0.05"), 0, "",
       L_PROMPT + "\n*** \"0,05\" is not accepted here: write decimals with a point (0.05).\n" + L_PROMPT, TH},
      {"LOfZeroOrBelow", nullptr, theoretical("0\n-0.05\n0.05"), 0, "",
       L_PROMPT + NOT_POSITIVE + L_PROMPT + NOT_POSITIVE + L_PROMPT, TH},
      {"DecimalCommaForAKbValue", nullptr, theoretical("0.05", "N\n0,007\n" + KB_LIST.substr(2)), 0, "",
       "=>  A new value of kB(1) = \n*** \"0,007\" is not accepted here: write decimals with a point (0.007).\n"
       "=>  A new value of kB(1) = ",
       theoretical("0.05", KB_LIST)},
      {"DecimalCommaForEta0", nullptr, theoretical("0.05", "Y\n", "Y\n0,5\n0.5\n"), 0, "",
       "==>  Give a new value of ETA0 = \n*** \"0,5\" is not accepted here: write decimals with a point (0.5).\n"
       "==>  Give a new value of ETA0 = ",
       theoretical("0.05", "Y\n", "Y\n0.5\n")},

      // A long file name is opened whole, even beside files of its first 14 characters.
      {"LongNamesOpenedWhole",
       files({{LONG_BKG, repository_file("examples/small-bkg.dat")},
              {LONG_SRC, repository_file("examples/small-src.dat")},
              {"h3-2026-03-bkg", example_with("small-bkg.dat", 1, "DECOY-BKG")},
              {"h3-2026-03-src", example_with("small-src.dat", 5, "30.0 25.0")}}),
       activity(LONG_BKG, LONG_SRC), 0, "", "", ACT},
      {"ShortNamedFilesOfOldAnswersStillRead",
       files({{"h3-2026-03-bkg", repository_file("examples/small-bkg.dat")},
              {"h3-2026-03-src", repository_file("examples/small-src.dat")}}),
       activity(LONG_BKG, LONG_SRC), 0,
       notice("no file \"h3-2026-03-bkg.dat\" can be read, so \"h3-2026-03-bkg\", its first 14 characters, is "
              "read instead") +
           notice("no file \"h3-2026-03-src.dat\" can be read, so \"h3-2026-03-src\", its first 14 characters, "
                  "is read instead"),
       "", ACT},
      {"LongNameNotFoundIsNamed", nullptr, "2\n1\nY\n" + LONG_BKG + "\nY\n", 1,
       notice("the name tried was \"" + LONG_BKG + "\""), NOT_FOUND + STOPPED, "", BANNER},

      // A background file with fewer points: the later points as before, with a notice.
      {"BackgroundOfFewerPoints", files({{"bkg.dat", background_of_two_points()}}), activity("bkg.dat", "small-src.dat"),
       0,
       notice("the background file \"bkg.dat\" has 2 counting point(s) and the sources file \"small-src.dat\" 4, "
              "so points 3 to 4 are evaluated without background"),
       "", activity("bkg.dat", "small-src.dat"), std::nullopt, {}, nullptr,
       files({{"bkg.dat", background_with_zero_points()}})},

      // Stops: after a missing file nothing was computed; any other stop is a normal end.
      {"StopAfterAMissingSourcesFile", nullptr, START + "no-such.dat\nY\n", 1,
       notice("the name tried was \"no-such.dat\""), NOT_FOUND + STOPPED, "", BANNER + BACKGROUND_HEADER},
      {"StopAtTheNuclideList", nullptr, [] {
         std::string a = "2\n2\n";
         for (int i = 0; i < 21; ++i) a += "N\n";
         return a + "Y\n";
       }(),
       0, "", "\n==>  Do you want to STOP the program ? (Y/N) \n" + STOPPED, "", BANNER},

      // Yesterday's report is kept when CALC.RES is replaced, even by a stray run.
      {"ReplacedReportKeptAsBackup", files({{"CALC.RES", yesterday}}), TH, 0, "", "", TH, std::nullopt, {},
       [=](const ScratchDir& d, const BinaryRun&, const BinaryRun&) { EXPECT_EQ(d.read("CALC.RES~"), yesterday); }},
      {"StrayRunKeepsYesterday", files({{"CALC.RES", yesterday}}), "2\n", 1,
       input_error("the keyboard input ended while waiting for the answer to the job question (1 or 2)"),
       "or the theoretical counting efficiency only?           (2)\n", "", BANNER, {},
       [=](const ScratchDir& d, const BinaryRun&, const BinaryRun&) { EXPECT_EQ(d.read("CALC.RES~"), yesterday); }},

      // The printer: the report is in a file as it goes and submitted at the end;
      // the screen is the same whatever the spooler does.
      {"PrinterTakesTheJob", spooler("echo \"$@\" > lp-args; cat > lp-job", yesterday),
       theoretical("0.05", "Y\n", "", "1"), 0, "", "", TH, std::nullopt, {},
       [=](const ScratchDir& d, const BinaryRun&, const BinaryRun& sound) {
         EXPECT_EQ(d.read("lp-job"), printed(sound.report));
         EXPECT_EQ(d.read("lp-args"), "\n");
         EXPECT_TRUE(kept_print_files(d).empty());
         EXPECT_EQ(d.read("CALC.RES"), yesterday) << "a printed report leaves CALC.RES alone";
         EXPECT_FALSE(fs::exists(d.path() / "CALC.RES~"));
       }},
      {"PrinterNamedOnTheCommandLine", spooler("for a in \"$@\"; do echo \"[$a]\"; done > lp-args; cat > lp-job"),
       theoretical("0.05", "Y\n", "", "1"), 0, "", "", TH, std::nullopt, {"--printer", "lab 2"},
       [=](const ScratchDir& d, const BinaryRun&, const BinaryRun& sound) {
         EXPECT_EQ(d.read("lp-args"), "[-d]\n[lab 2]\n");
         EXPECT_EQ(d.read("lp-job"), printed(sound.report));
       }},
      {"SpoolerWithoutDestination",
       spooler("cat > /dev/null; echo 'lp: Error - no default destination available.' >&2; exit 1"),
       theoretical("0.05", "Y\n", "", "1"), 1,
       "lp: Error - no default destination available.\n *** the print spooler lp did not accept the report "
       "(exit status 1); the report is kept in " + KEPT_FILE + ".\n",
       "", TH, std::nullopt, {},
       [=](const ScratchDir& d, const BinaryRun&, const BinaryRun& sound) {
         const auto kept = kept_print_files(d);
         ASSERT_EQ(kept.size(), 1u);
         EXPECT_EQ(d.read(kept[0].filename()), printed(sound.report));
       }},
      {"SpoolerThatReadsNothing", spooler("exit 1"), theoretical("0.05", "Y\n", "", "1"), 1,
       " *** the print spooler lp did not accept the report (exit status 1); the report is kept in " + KEPT_FILE +
           ".\n",
       "", TH, std::nullopt, {},
       [=](const ScratchDir& d, const BinaryRun&, const BinaryRun& sound) {
         const auto kept = kept_print_files(d);
         ASSERT_EQ(kept.size(), 1u);
         EXPECT_EQ(d.read(kept[0].filename()), printed(sound.report));
       }},

      // The iteration-limit line is kept; standard error names the fit.
      {"IterationLimitNamesTheFit", nullptr, ACT_L1, 0, std::nullopt, "", ACT_L1, std::nullopt, {},
       iteration_notices_name_their_fits},

      // The missing-table message with its leading blank.
      {"TableMissing", [](const ScratchDir& d) { fs::remove(d.path() / "DONNE.TAB"); }, TO_SOURCES, 3, "",
       "\n *** The DONNE.TAB file do not exist !!!\n", "", BANNER + BACKGROUND_HEADER + SOURCES_HEADER},

      // A signed exponent without its letter, typed or in a file; two signs stay refused.
      {"WideExponentTypedForL", nullptr, theoretical("5.0-2"), 0, "", "", TH},
      {"WideExponentInTheTable", files({{"DONNE.TAB", example_with("DONNE.TAB", 3, "   3   1  -1    1.8591+1")}}),
       TH, 0, "", "", TH},
      {"WideExponentInACountingFile", files({{"src.dat", example_with("small-src.dat", 5, "2.0+1 25.0")}}),
       activity("small-bkg.dat", "src.dat"), 0, "", "", ACT},
      {"TwoSignsInAFile", files({{"src.dat", example_with("small-src.dat", 5, "+-8 25.0")}}), with_sources("src.dat"),
       1, input_error("src.dat, line 5: expected the mass [mg] of source 1 (a number), found \"+-8\""), "points\n",
       "", BANNER + BACKGROUND_HEADER + SOURCES_HEADER},
      {"LoneSignTyped", nullptr, theoretical("-\n0.05"), 0, "",
       L_PROMPT + "\n*** \"-\" is not accepted here: a number is expected.\n" + L_PROMPT, TH},
  };
}

// Runs `answers` in a fresh copy of the examples, with `setup` over them and
// the folder first on PATH (for a stand-in spooler).
BinaryRun run_in(ScratchDir& dir, const Setup& setup, const std::string& answers,
                 const std::vector<std::string>& args) {
  copy_examples(dir);
  if (setup) setup(dir);
  const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str(), 1);
  BinaryRun run = run_orvantis(dir, answers, args);
  ::setenv("PATH", old.c_str(), 1);
  return run;
}

std::string without_trailing_blanks(std::string s) {
  s.erase(s.find_last_not_of(" \n") + 1);
  return s;
}

class SlipRun : public ::testing::TestWithParam<Slip> {};

TEST_P(SlipRun, SaysWhatItTookOrRefusesAndNeverGivesASilentWrongResult) {
  const Slip& c = GetParam();
  ScratchDir dir(std::string("slip-") + c.name);
  const BinaryRun run = run_in(dir, c.setup, c.answers, c.args);
  EXPECT_FALSE(run.signalled) << run.err;
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.err) {
    EXPECT_EQ(fixed_names(run.err), *c.err);
  }
  EXPECT_EQ(unlisted(program_messages(run.err, run.out), run.status), "");

  BinaryRun sound;
  if (!c.sound.empty()) {
    ScratchDir clean(std::string("slip-sound-") + c.name);
    sound = run_in(clean, c.sound_setup, c.sound, {});
    ASSERT_EQ(sound.status, 0) << sound.err;
    const bool printer = c.answers.rfind("1\n", 0) == 0;
    if (!printer) {
      EXPECT_EQ(run.report, sound.report) << "the report of the run without the slip";
    }
    if (c.screen.empty()) {
      EXPECT_EQ(run.out, sound.out) << "the screen of the run without the slip";
    } else {
      EXPECT_NE(run.out.find(c.screen), std::string::npos) << run.out;
    }
  } else {
    const std::string shown = without_trailing_blanks(run.out), last = without_trailing_blanks(c.screen);
    ASSERT_GE(shown.size(), last.size()) << run.out;
    EXPECT_EQ(shown.substr(shown.size() - last.size()), last);
  }
  if (c.report) {
    EXPECT_EQ(lf(run.report), *c.report);
  }
  if (c.check) c.check(dir, run, sound);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlipRun, ::testing::ValuesIn(slips()),
                         [](const auto& info) { return std::string(info.param.name); });

// The results keep what standard error said, for the results file: the
// points without background and each fit at its limit, with their source,
// point and kB.
TEST(Results, KeepTheNoticesOfTheRun) {
  ScratchDir dir("slip-results");
  copy_examples(dir);
  dir.write("bkg.dat", background_of_two_points());
  std::istringstream in("2\n1\nY\nbkg.dat\nsmall-src.dat\nY\nY\nP\nY\n1\n1.0\nY\nN\n");
  std::ostringstream out, err;
  std::string report;
  Results results;
  int status = -1;
  {
    WorkingDirectory here(dir.path());
    status = run_program({}, {in, out, err, false},
                         [&](ReportSink) -> Fallible<std::unique_ptr<Report>> { return std::make_unique<StringReport>(report); }, 0, &results);
  }
  ASSERT_EQ(status, 0) << err.str();
  ASSERT_GT(results.warnings.size(), 1u);
  std::string said;
  for (const Warning& w : results.warnings) said += " *** Note: " + w.text + ".\n";
  // This run drops no interpolation point (those the report says instead).
  EXPECT_EQ(said, err.str()) << "every notice said is kept, in order";
  const Warning& first = results.warnings.front();
  EXPECT_EQ(first.point, 3);
  EXPECT_NE(first.text.find("points 3 to 4 are evaluated without background"), std::string::npos) << first.text;
  const Warning& limit = results.warnings[1];
  EXPECT_EQ(limit.kind, "iteration_limit");
  EXPECT_EQ(limit.source, 1);
  EXPECT_GE(limit.point, 1);
  EXPECT_EQ(limit.slot, 1);
  EXPECT_EQ(limit.kB, 0.006);
  EXPECT_EQ(limit.L, 1.0);
}

// On a terminal, an empty line at a number prompt shows the prompt again:
// without it the program would seem to hang.
TEST(Terminal, AnEmptyLineAtANumberPromptShowsThePromptAgain) {
  ScratchDir dir("slip-terminal");
  copy_examples(dir);
  const std::string program = std::string(ORVANTIS_BINARY_DIR) + "/orvantis";
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0) << std::strerror(errno);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string question = "or save them in a file CALC.RES ?  (2)";
  std::string screen;
  const auto shown = [&](std::size_t times) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::size_t n = 0;
      for (std::size_t at = screen.find(question); at != std::string::npos; at = screen.find(question, at + 1)) ++n;
      if (n >= times) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      char buf[4096];
      const ssize_t got = ::read(master, buf, sizeof buf);
      if (got <= 0) return false;
      screen.append(buf, static_cast<std::size_t>(got));
    }
  };
  ASSERT_TRUE(shown(1)) << screen;
  ASSERT_EQ(::write(master, "\n", 1), 1);
  EXPECT_TRUE(shown(2)) << screen;
  ASSERT_EQ(::write(master, "   \n", 4), 4);
  EXPECT_TRUE(shown(3)) << screen;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status)) << status;
}

}  // namespace
}  // namespace orv::testing
