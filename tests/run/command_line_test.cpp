// The command line of the built program: a measurement file gives the report
// the same choices typed in the dialogue give, a bad one is refused before
// anything is written, and the options name the files the dialogue uses.
#include <gtest/gtest.h>

#include <filesystem>

#include "errors_page.h"
#include "run_binary.h"
#include "text_lines.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

// Holds the command line to the dialogue: a measurement file given to run must produce the same
// report bytes as the matching answers typed on standard input. The first test does this for the
// shipped examples, each run in fresh folders. The tests of the fixture work on the small example
// and check refusals, option precedence and where files are read and written. Failures are told
// apart by exit status, by the text on standard error and by the absence of a report.
const fs::path kExamples = fs::path(ORVANTIS_SOURCE_DIR) / "examples";

// A scratch folder with every file of examples/.
void copy_all_examples(const ScratchDir& dir) {
  for (const auto& f : fs::directory_iterator(kExamples)) dir.copy_example(f.path().filename().string());
}

TEST(MeasurementFileRun, EveryShippedMeasurementGivesTheReportOfItsAnswersFileByteForByte) {
  int pairs = 0;
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".toml") continue;
    const std::string name = entry.path().stem().string();
    // These use keys the dialogue does not ask (decay, dead time, model
    // alternatives, one kB): no answers give their report.
    if (name == "p32-decay" || name == "pu241-model" || name == "s35-common-kb") continue;
    // A new example without an answers file fails here, unless it is named in the exceptions
    // above.
    ASSERT_TRUE(fs::exists(kExamples / (name + ".answers"))) << name << ".toml has no answers file";
    // Three fresh folders for each example keep every CALC.RES apart, so a report left by an
    // earlier one cannot be compared by mistake.
    ScratchDir typed("typed"), written("written"), elsewhere("elsewhere");
    copy_all_examples(typed);
    copy_all_examples(written);
    const BinaryRun dialogue = run_orvantis(typed, repository_file("examples/" + name + ".answers"));
    // Started from another folder: the paths of the file are taken from its own.
    const BinaryRun run = run_orvantis(elsewhere, "", {"run", (written.path() / (name + ".toml")).string()});
    EXPECT_EQ(dialogue.status, 0) << name << ": " << dialogue.err;
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_FALSE(dialogue.report.empty()) << name;
    // The report belongs beside the measurement file. The folder the program was started from must
    // stay without one, and the next line reads it from the other.
    EXPECT_TRUE(run.report.empty()) << name << ": a report in the current folder";
    // Comparing inside EXPECT_TRUE keeps two whole reports out of the failure message.
    EXPECT_TRUE(written.read("CALC.RES") == dialogue.report) << name << ": the reports differ";
    // A measurement run adds, after the notices, why its result should not be signed.
    EXPECT_EQ(without_reasons(run.err), dialogue.err) << name << ": the notices differ";
    ++pairs;
  }
  // The other direction: the loop above starts from the measurement files, so an answers file
  // without a partner would go unnoticed there.
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".answers") continue;
    EXPECT_TRUE(fs::exists(kExamples / (entry.path().stem().string() + ".toml")))
        << entry.path().filename() << " has no measurement file";
  }
  // Guards against a loop that found or compared next to nothing and so passed.
  EXPECT_GE(pairs, 5);
}

// Eight lines that end inside [counting]. A test that adds keys of another table must open that
// table first, and its lines count from 9.
const std::string kSmall =
    "job = \"activity\"\nnuclide = \"H-3\"\nscintillator = 1\nstatistics = \"binomial\"\nL = 0.05\n"
    "[counting]\nbackground = \"small-bkg.dat\"\nsources = \"small-src.dat\"\n";

// GoogleTest builds a new fixture for each test, so each starts from a fresh copy of the data
// files with no report in it.
class MeasurementCommands : public ::testing::Test {
 protected:
  MeasurementCommands() : dir_("command") {
    for (const char* f : {"DONNE.TAB", "small-bkg.dat", "small-src.dat", "small-activity.answers"})
      dir_.copy_example(f);
  }
  ScratchDir dir_;
};

TEST_F(MeasurementCommands, ABadFileIsRefusedWithItsPlaceAndNothingIsWritten) {
  dir_.write("m.toml", kSmall + "[report]\nprintng = 3\n");
  for (const char* command : {"run", "check"}) {
    const BinaryRun r = run_orvantis(dir_, "", {command, "m.toml"});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.out, "") << command;
    // The whole of standard error is compared, so a second message or a notice beside this one
    // would fail too.
    EXPECT_EQ(r.err,
              "m.toml:10:1: unknown key \"printng\"; did you mean \"printing\"? The keys in [report] are file, "
              "printer, printing\n")
        << command;
    EXPECT_FALSE(fs::exists(dir_.path() / "CALC.RES")) << command;
    EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "") << command;
  }
}

TEST_F(MeasurementCommands, CheckShowsTheResolvedMeasurementAndRunsNothing) {
  dir_.write("m.toml", kSmall);
  const BinaryRun r = run_orvantis(dir_, "", {"check", "m.toml"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  nuclide       entry 1, H-3: A = 3, Z = 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  background    small-bkg.dat\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  report        CALC.RES\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_.path() / "CALC.RES"));
}

TEST_F(MeasurementCommands, TheReportOfTheCommandLineWinsOverTheFiles) {
  dir_.write("m.toml", kSmall + "[report]\nfile = \"in-file.res\"\nprinting = 3\n");
  // The option stands before the command here and names another file than [report] does; the
  // file's own choice must then not be written at all.
  const BinaryRun r = run_orvantis(dir_, "", {"--report", "chosen.res", "run", "m.toml"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir_.path() / "in-file.res"));
  // The dialogue runs in the same folder but without --report, so it writes CALC.RES and leaves
  // chosen.res as it was.
  const BinaryRun typed = run_orvantis(dir_, repository_file("examples/small-activity.answers"));
  EXPECT_TRUE(dir_.read("chosen.res") == typed.report);
}

TEST_F(MeasurementCommands, TheDialogueTakesTheTableAndTheReportOfTheOptions) {
  fs::create_directory(dir_.path() / "lab");
  // Moving the table away makes both halves count: the first run can find it through the option
  // alone, and the second, without the option, must fail.
  fs::rename(dir_.path() / "DONNE.TAB", dir_.path() / "lab" / "beta.tab");
  const std::string answers = repository_file("examples/small-activity.answers");
  const BinaryRun r = run_orvantis(dir_, answers, {"--table", "lab/beta.tab", "--report", "lab/out.res"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Nothing may be left under the usual report name when the option gives another.
  EXPECT_EQ(r.report, "");
  const std::string report = lf(dir_.read("lab/out.res"));
  EXPECT_NE(report.find("MEAN SOLUTION ACTIVITY ="), std::string::npos);
  // Without the option the table is DONNE.TAB of the current folder, as always.
  const BinaryRun classic = run_orvantis(dir_, answers);
  EXPECT_EQ(classic.status, 3);
  EXPECT_NE(classic.out.find("*** The DONNE.TAB file do not exist !!!"), std::string::npos) << classic.out;
}

struct BadCommandLine {
  std::vector<std::string> args;
  int status;
  std::string message;  // a part of standard error
};

TEST_F(MeasurementCommands, BadCommandLinesAreRefusedBeforeAnythingIsAsked) {
  dir_.write("m.toml", kSmall);
  // Status 2 is for a command line that cannot be understood, 3 for a data table that cannot be
  // opened, 1 for a measurement file that cannot be read. An option with its value after an equals
  // sign is matched by the part before it, so --resluts=r.json still brings the suggestion
  // --results. In the case with both a missing table and m.toml the measurement file is valid, so
  // the status comes from the table.
  const std::vector<BadCommandLine> cases = {
      {{"-x"}, 2, "orvantis: unexpected argument \"-x\" (see orvantis --help)\n"},
      {{"chek", "m.toml"}, 2, "orvantis: unexpected argument \"chek\"; did you mean \"check\"? (see orvantis --help)\n"},
      {{"--tabel", "DONNE.TAB"}, 2, "orvantis: unexpected argument \"--tabel\"; did you mean \"--table\"?"},
      {{"--resluts=r.json"}, 2, "unexpected argument \"--resluts=r.json\"; did you mean \"--results\"?"},
      {{"run"}, 2, "orvantis: run: the measurement file is missing (see orvantis --help)\n"},
      {{"--threads", "0"}, 2, "orvantis: --threads: expected a number of threads from 1 to 4096, found \"0\""},
      {{"--threads=many"}, 2, "--threads: expected a number of threads from 1 to 4096, found \"many\""},
      {{"--table"}, 2, "orvantis: --table: a value is missing (see orvantis --help)\n"},
      {{"run", "m.toml", "--report"}, 2, "--report: a value is missing"},
      {{"--printer"}, 2, "orvantis: --printer needs the name of a printer (see orvantis --help)\n"},
      {{"--table", "none.tab"}, 3,
       "orvantis: --table: the data table none.tab cannot be opened: No such file or directory\n"},
      {{"--table", "none.tab", "run", "m.toml"}, 3, "the data table none.tab cannot be opened"},
      {{"run", "none.toml"}, 1, "orvantis: the measurement file none.toml cannot be opened: No such file or directory\n"},
      {{"check", "/dev/null"}, 1, "the measurement file /dev/null is a device, not a file, and is not read"},
  };
  for (const BadCommandLine& c : cases) {
    const BinaryRun r = run_orvantis(dir_, "", c.args);
    // The arguments joined again, to tell in a failure message which case it was.
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.status, c.status) << shown << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "\n  got: " << r.err;
    // Standard output stays empty, which shows that the dialogue did not begin.
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_FALSE(fs::exists(dir_.path() / "CALC.RES")) << shown;
    EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "") << shown;
  }
}

TEST_F(MeasurementCommands, AnOptionGivenTwiceTakesItsLastValue) {
  // The two reports are given in different forms, one with a space and one with an equals sign, so
  // the last value must win across both. The repeated --threads must be accepted as well.
  const BinaryRun r = run_orvantis(dir_, repository_file("examples/small-activity.answers"),
                                   {"--report", "first.res", "--threads", "1", "--threads", "2", "--report=last.res"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir_.path() / "first.res"));
  EXPECT_NE(lf(dir_.read("last.res")).find("MEAN SOLUTION ACTIVITY ="), std::string::npos);
}

TEST(CommandLine, VersionNamesTheBuildAndWhatTheProgramDoes) {
  ScratchDir dir("version");
  const BinaryRun r = run_orvantis(dir, "", {"--version"});
  EXPECT_EQ(r.status, 0);
  // The version comes from the build, so this text need not change with a release; the rest of the
  // output is compared whole.
  EXPECT_EQ(r.out, std::string("orvantis ") + ORVANTIS_VERSION +
                       "\nORVANTIS: radionuclide metrology by liquid scintillation counting with the TDCR method.\n");
}

}  // namespace
}  // namespace orv::testing
