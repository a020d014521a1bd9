// Bad input on the built program, case by case: the message the user sees,
// the exit status, and a report that keeps every record written before the
// problem. Run in the sanitizer build too, where any report of undefined
// behaviour would change the messages compared here.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "errors_page.h"
#include "program_fixture.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

using orv::testing::joined;
using orv::testing::lines_of;

// An example file with line n (from 1) replaced.
std::string example_with(const std::string& name, std::size_t n, const std::string& line) {
  auto lines = lines_of(repository_file("examples/" + name));
  // Line numbers count from 1, as in the program's messages, so n = 4 replaces index 3. The
  // checked at() makes a wrong n throw, n = 0 included since n - 1 wraps to a huge index, instead
  // of writing outside the vector.
  lines.at(n - 1) = line;
  return joined(lines);
}

// The first n lines of an example file, and `tail` after them.
std::string example_cut(const std::string& name, std::size_t n, const std::string& tail = "") {
  auto lines = lines_of(repository_file("examples/" + name));
  // Keep n within the file: a larger n would pad the copy with empty lines instead of cutting it.
  lines.resize(n);
  return joined(lines) + tail;
}

// The start of an executable: no line end, no blank, no comma in it.
const char ELF[] = "\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0\x01\0\0\0\x10\x10\0\0\xff\xfe";
// The length is passed because the array holds zero bytes: built from the pointer alone, the
// string would end at the first of them, after seven characters. The - 1 leaves out the terminator
// the literal adds.
const std::string BINARY(ELF, sizeof ELF - 1);
// How a message shows it: printable characters only, 24 at most.
const std::string BINARY_SHOWN = "?ELF" + std::string(14, '?') + ">" + std::string(5, '?') + "...";

std::string without_trailing_blanks(std::string s) {
  // For text of blanks and line ends only, the search gives npos, and npos + 1 is 0, so the whole
  // string is erased and the result is empty. Tabs and carriage returns are not stripped.
  s.erase(s.find_last_not_of(" \n") + 1);
  return s;
}

using Setup = std::function<void(const ScratchDir&)>;

Setup file(const std::string& name, const std::string& content) {
  // Captured by value, because the returned function runs in the test body, long after the strings
  // built in cases() are gone.
  return [=](const ScratchDir& d) { d.write(name, content); };
}

Setup folder(const std::string& name) {
  return [=](const ScratchDir& d) {
    // A folder cannot be created where a file has the name, so the example file goes first.
    // Removing a name that is not there is no error, which lets the same helper make a new folder
    // such as "counts".
    fs::remove(d.path() / name);
    fs::create_directory(d.path() / name);
  };
}

// One run of the program and all that must be seen of it. The fields are filled by position in
// cases(), and several neighbours are strings, so a swapped pair would still compile.
struct BadInput {
  const char* name;
  // nullptr leaves the example files as they are, for cases where only the typed answers are bad.
  Setup setup;          // over the example files
  // The whole keyboard input. Where it stops short, the run ends with the "keyboard input ended"
  // message, and the question named there shows how far the earlier input was accepted.
  std::string answers;
  // 1 in the cases below, except for the table that is a folder, which gives 3 with nothing on
  // standard error and its message on the screen.
  int status;
  std::string message;  // standard error, whole
  // Compared with the end of the screen output only, so a short text such as "points" is enough to
  // show where the output stopped.
  std::string screen;   // the last text shown on the screen (blanks and line ends after it aside)
  std::string report;   // CALC.RES, LF line ends
};

// In TableEndsEarly this is still the last question shown, and the report already holds the H-3
// box: the missing entry 3 is met only after entry 1 has been offered and accepted.
const std::string SELECT_H3 = "==>  Select the radionuclide for calculation (by \"Y\")\n\n          1) H-3";
const std::string SOURCES_PROMPT = "\n\n==>  Name of the input data set file with a set of sources counts: ";
// Y to this question ends the run with status 1; N asks for the file name again.
const std::string NOT_FOUND =
    "\n***  SUCH A FILE DO NOT EXISTS  !!!\n\n==>  Do you want to STOP the program ? (Y/N)\n";

std::string sources_error(const std::string& message) {
  // The message starts with its own colon and position, joined directly to the name: ":4:1:
  // expected..." becomes "src.dat:4:1: expected...". The position is line and column, the line
  // alone, or nothing for an empty file.
  return file_error("src.dat" + message);
}

// The report when the run stops before the sources header is written: no usable file name, or a
// file that ends within its first records.
const std::string BEFORE_SOURCES = BANNER + BACKGROUND_HEADER;
// The report once the sources header is written. A bad mass, time, repetition number or count is
// found after that, so those cases expect this text and not the shorter one.
const std::string AFTER_SOURCES = BANNER + BACKGROUND_HEADER + SOURCES_HEADER;
// These answers name src.dat, so each case that uses them has to write that file in its setup.
const std::string TO_SRC = with_sources("src.dat");

std::vector<BadInput> cases() {
  return {
      // The data table.
      {"TableEndsEarly", file("DONNE.TAB", example_cut("DONNE.TAB", 5)), TO_SOURCES + "Y\n", 1,
       file_error("DONNE.TAB:5: the file ends after this line: expected the name of nuclide entry 3 (a line of text)"),
       SELECT_H3 + "\n", AFTER_SOURCES + H3_BOX},
      {"LetterInATableNumber", file("DONNE.TAB", example_with("DONNE.TAB", 3, "   3   1  -1    18.5g1")),
       TO_SOURCES, 1,
       file_error("DONNE.TAB:3:17: expected the maximum beta energy [keV] of nuclide entry 1 (a number), "
                   "found \"18.5g1\""),
       "\n\n==>  Select the radionuclide for calculation (by \"Y\")\n\n", AFTER_SOURCES},
      {"EmptyTable", file("DONNE.TAB", ""), TO_SOURCES, 1,
       file_error("DONNE.TAB: the file is empty: expected the number of nuclide entries (a whole number)"),
       "(by \"Y\")\n\n", AFTER_SOURCES},
      {"BinaryTable", file("DONNE.TAB", BINARY), TO_SOURCES, 1,
       file_error("DONNE.TAB:1:1: expected the number of nuclide entries (a whole number), "
                   "found \"" + BINARY_SHOWN + "\""),
       "(by \"Y\")\n\n", AFTER_SOURCES},
      // A long name record is cut to the name's nine characters.
      {"TableLineOf10000Characters",
       file("DONNE.TAB", example_with("DONNE.TAB", 2, "H-3 tritium " + std::string(10000 - 12, '-'))),
       TO_SOURCES + "Y\n", 1,
       input_error("the keyboard input ended while waiting for the answer to the scintillator selection"),
       "20 mL glass vial\n", AFTER_SOURCES + name_box("H-3 triti")},
      {"TableLineBeyondTheLongestLine",
       file("DONNE.TAB", example_with("DONNE.TAB", 2, std::string(70000, 'x'))), TO_SOURCES, 1,
       file_error("DONNE.TAB:2: the line is longer than 65536 characters"), "(by \"Y\")\n\n",
       AFTER_SOURCES},
      {"TableIsAFolder", folder("DONNE.TAB"), TO_SOURCES, 3, "",
       "\n *** The DONNE.TAB file do not exist !!!\n", AFTER_SOURCES},

      // The sources file (after the example background file).
      {"ThirteenSources", file("src.dat", example_with("small-src.dat", 4, "13 4")), TO_SRC, 1,
       sources_error(":4:1: expected the number of sources from 1 to 12, found 13"),
       "SOURCE: Tritiated water, 2 sources, 4 defocusing points" + std::string(33, ' ') + "\n",
       AFTER_SOURCES},
      {"ThirtyOnePoints", file("src.dat", example_with("small-src.dat", 4, "2 31")), TO_SRC, 1,
       sources_error(":4:3: expected the number of counting points from 1 to 30, found 31"), "points",
       AFTER_SOURCES},
      {"SixteenRepetitions", file("src.dat", example_with("small-src.dat", 7, "100.0 16")), TO_SRC, 1,
       sources_error(":7:7: expected the number of repetitions of source 1 from 1 to 15, found 16"), "points",
       AFTER_SOURCES},
      {"NoRepetitions", file("src.dat", example_with("small-src.dat", 16, "50.0 0")), TO_SRC, 1,
       sources_error(":16:6: expected the number of repetitions of source 2 from 1 to 15, found 0"), "points",
       AFTER_SOURCES},
      {"MassZero", file("src.dat", example_with("small-src.dat", 5, "20.0 0")), TO_SRC, 1,
       sources_error(":5:6: expected a positive mass [mg] of source 2, found 0"), "points", AFTER_SOURCES},
      // Read as two masses, 20 and 5120, the decimal comma would shift every
      // later value and give a wrong solution with status 0.
      {"DecimalCommaInAMass", file("src.dat", example_with("small-src.dat", 5, "20,5120 25.0")), TO_SRC, 1,
       sources_error(":5:1: expected the mass [mg] of source 1 (a number), found \"20,5120\": write decimals with a "
                     "point (20.5120), and values apart with blanks"),
       "points", AFTER_SOURCES},
      {"NegativeCountingTime", file("src.dat", example_with("small-src.dat", 16, "-50.0 2")), TO_SRC, 1,
       sources_error(":16:1: expected a positive counting time [s] of source 2, found -50"), "points",
       AFTER_SOURCES},
      {"EndsInTheMiddleOfTheCounts", file("src.dat", example_cut("small-src.dat", 11, "  16955   16535")), TO_SRC,
       1,
       sources_error(":12: the file ends after this line: expected the counts AB, BC, AC, T, D of repetition 1 at point 3 of "
                     "source 1 (a number)"),
       "points", AFTER_SOURCES},
      {"LetterInACount",
       file("src.dat", example_with("small-src.dat", 9, "  25364   247O6   25238   19741   35859")), TO_SRC, 1,
       sources_error(":9:11: expected the counts AB, BC, AC, T, D of repetition 2 at point 1 of source 1 "
                     "(a number), found \"247O6\""),
       "points", AFTER_SOURCES},
      {"CountOf10000Digits",
       file("src.dat", example_with("small-src.dat", 8, std::string(10000, '9') + " 1 1 1 1")), TO_SRC, 1,
       sources_error(":8:1: expected the counts AB, BC, AC, T, D of repetition 1 at point 1 of source 1 "
                     "(a number), found \"999999999999999999999999...\", which is out of range"),
       "points", AFTER_SOURCES},
      {"EmptySourcesFile", file("src.dat", ""), TO_SRC, 1,
       sources_error(": the file is empty: expected the identification of the counting file (a line of text)"),
       SOURCES_PROMPT, BEFORE_SOURCES},
      {"BinarySourcesFile", file("src.dat", BINARY), TO_SRC, 1,
       sources_error(":1: the file ends after this line: expected the nuclide and the date (a line of text)"), SOURCES_PROMPT,
       BEFORE_SOURCES},
      // Cut after a whole line: the header's count of points is what no
      // longer fits, and is said at the header.
      {"BackgroundEndsInTheMiddleOfTheCounts", file("bkg.dat", example_cut("small-bkg.dat", 10)),
       "2\n1\nY\nbkg.dat\n", 1,
       file_error("bkg.dat:4:3: the header announces 4 points; the background has 3 lines of counts, 2 repetitions at "
                  "each point"),
       "points" + std::string(10, ' ') + "\n", BANNER + BACKGROUND_HEADER},

      // File names.
      {"NameThatDoesNotExistThenStop", nullptr, START + "no-such.dat\nY\n", 1, notice("the name tried was \"no-such.dat\": No such file or directory"),
       SOURCES_PROMPT + NOT_FOUND + "Stop - Program terminated.\n", BEFORE_SOURCES},
      {"NameOfAFolderThenAnotherTry", folder("counts"), "2\n1\nY\ncounts\nN\n", 1,
       notice("the name tried was \"counts\": Is a directory") + input_error("the keyboard input ended while waiting for the name of the background file"),
       NOT_FOUND + "\n==>  Name of the input data set file with a background counts: ", BANNER},

      // The keyboard.
      {"NonNumericAnswerIsAskedAgain", nullptr, "two\n2\n2\n", 1,
       input_error("the keyboard input ended while waiting for the answer to the nuclide selection"),
       SELECT_H3, BANNER},
      {"NonNumericScintillationEfficiency", nullptr, TO_SOURCES + SETTINGS + "0.o5\n", 1,
       input_error("the keyboard input ended while waiting for the scintillation efficiency L"),
       "Select the scintillation efficiency (more or less 0.05) L=\n"
       "*** \"0.o5\" is not accepted here: a number is expected.\n"
       "\nSelect the scintillation efficiency (more or less 0.05) L=",
       AFTER_SOURCES + H3_BOX + SCINTILLATOR + SETTINGS_POLYA + LEGEND_A},
      {"KeyboardEndsInTheMiddleOfTheDialogue", nullptr, START, 1,
       input_error("the keyboard input ended while waiting for the name of the sources file"), SOURCES_PROMPT,
       BEFORE_SOURCES},
  };
}

class BadInputRun : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputRun, SaysWhatIsWrongAndKeepsTheReportWrittenBeforeIt) {
  const BadInput& c = GetParam();
  ScratchDir dir(std::string("bad-") + c.name);
  // The copy comes before the setup, which overwrites or removes example files; the other way
  // round the good files would replace the bad ones.
  copy_examples(dir);
  // Calling an empty std::function throws, so cases with nullptr skip this step.
  if (c.setup) c.setup(dir);
  const BinaryRun run = run_orvantis(dir, c.answers);
  // A run killed by a signal is told apart from one that exits with an error status. The check
  // does not end the test, so the messages and the report are still compared.
  EXPECT_FALSE(run.signalled) << run.err;
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err, c.message);
  // Takes the screen as well as standard error, since some messages, such as the one for a table
  // that is a folder, appear only there.
  EXPECT_EQ(unlisted(program_messages(run.err, run.out), run.status), "");
  const std::string shown = without_trailing_blanks(run.out);
  const std::string last = without_trailing_blanks(c.screen);
  // Has to stop the test on failure: with less output than expected, the unsigned subtraction
  // below would wrap and substr would throw.
  ASSERT_GE(shown.size(), last.size()) << run.out;
  EXPECT_EQ(shown.substr(shown.size() - last.size()), last);
  // Compared whole, so both a lost record and one written after the problem fail the case.
  EXPECT_EQ(lf(run.report), c.report);
  // Whole records only, each ended by CR LF.
  EXPECT_EQ(run.report.size(), c.report.size() + lines_of(c.report).size());
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores; it also goes into the name given to the scratch folder.
INSTANTIATE_TEST_SUITE_P(Cases, BadInputRun, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::testing
