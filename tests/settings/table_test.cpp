// The nuclide and scintillator choice from the data table: the selection
// dialogue, the values it sets, the report echo and the refusal of tables
// that cannot be read.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_dialogue.h"
#include "scratch.h"
#include "text_lines.h"
#include "core/ending.h"
#include "core/format.h"
#include "settings/settings.h"

namespace orv {
namespace {

using testing::count;
using testing::Dialogue;
using testing::padded;
using testing::ScratchDir;
using Lines = std::vector<std::string>;

// Three nuclides (the second name longer than a name field, the third
// shorter) and two scintillators, the second with its numbers spread over two
// lines and separated by commas.
const char* const TABLE =
    "3\n"
    "H-3\n"
    "3 1 -1 18.591\n"
    "SR-90-LONGNAME\n"
    "90 38 -2 545.9\n"
    "F18\n"
    "18. 9. 1 633.5   trailing notes are not read\n"
    " Scintillators\n"
    "2\n"
    "Toluene, 10 mL\n"
    "1.25 2.037 0.867 0.5426 0.0643\n"
    "Water-based\n"
    "1.3, 2.5, 1.0, 0.5551,\n"
    "0.075\n";

// The screen as the lines the user sees. No answer is echoed, so every
// record shown is one line; the dialogue opens with an empty record.
Lines screen_lines(Dialogue& d) {
  // Cuts the text at each "\n" and leaves the newline out, so "\na\nb" becomes an empty line, "a"
  // and "b". The empty first line is why the expected headings begin with "".
  const std::string s = d.screen_text();
  Lines lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = s.find('\n', begin)) != std::string::npos; begin = end + 1)
    lines.push_back(s.substr(begin, end - begin));
  // Keeps a last line that has no newline behind it. Text ending in "\n" gets no extra empty line,
  // so a transcript compares equal whether or not its last line was closed.
  if (begin < s.size()) lines.push_back(s.substr(begin));
  return lines;
}

// Joins two transcripts so that an expected screen can be written as a sum of its parts, in the
// order the user sees them. The left side is taken by value, so the shared constants stay
// unchanged.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Lines NUCLIDE_HEADING = {"", "==>  Select the radionuclide for calculation (by \"Y\")", ""};
// This question ends with a blank after "(Y/N)" while SCINTILLATOR_STOP does not. The comparison
// is exact, so the two cannot be merged.
const Lines NUCLIDE_STOP = {"", "==>  Do you want to STOP the program ? (Y/N) "};
const Lines SCINTILLATOR_HEADING = {"", "==>  Select the scintillator (by \"Y\"):", ""};
const Lines SCINTILLATOR_STOP = {"", "==>  Do you want to STOP the program ? (Y/N)"};

// A nine-character name in a ten-column field is set to the right, which puts one blank after the
// bracket. Entry 1 therefore reads "1) H-3" followed by the padding and two more blanks.
Lines nuclide(int i, const std::string& name) {
  return {"         " + format_I(2, i) + ")" + format_A(10, padded(name, 9)) + "  "};
}
// The description follows the bracket directly and is padded to 70 columns, so trailing blanks
// count in the comparison.
Lines scintillator(int i, const std::string& description) {
  return {format_I(2, i) + ")" + padded(description, 70)};
}

struct SelectionCase {
  const char* name;
  std::string answers;
  Lines screen;
  float NM, EMAX, R, EJ;  // identify the entries taken
};

// GoogleTest calls this when it prints a parameter, and finds it because it stands in the
// namespace of the type. A failure then shows the name of the case instead of the raw bytes of the
// struct.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class SelectionTranscript : public ::testing::TestWithParam<SelectionCase> {};

// Runs one scripted dialogue over TABLE and checks three things: the screen, the entries taken and
// the report. NM and EMAX tell which nuclide was taken, R and EJ which scintillator.
TEST_P(SelectionTranscript, OffersTheEntriesAndTakesTheOneAnsweredY) {
  const SelectionCase& c = GetParam();
  ScratchDir dir("settings");
  Dialogue d(c.answers);
  Settings s;
  choose_from_table(d.io, s, dir.write("DONNE.TAB", TABLE));

  EXPECT_EQ(screen_lines(d), c.screen);
  EXPECT_EQ(s.NM, c.NM);
  EXPECT_EQ(s.EMAX, c.EMAX);
  EXPECT_EQ(s.R, c.R);
  EXPECT_EQ(s.EJ, c.EJ);
  // One name box and one scintillator line, however often the table was read.
  EXPECT_EQ(count(d.report.bytes(), " **************\r\n"), 2u);
  EXPECT_EQ(count(d.report.bytes(), " Scintillator: "), 1u);
}

const auto H3 = nuclide(1, "H-3");
// The table has "SR-90-LONGNAME"; nine characters of it are kept.
const auto SR90 = nuclide(2, "SR-90-LON");
const auto F18 = nuclide(3, "F18");
const auto TOLUENE = scintillator(1, "Toluene, 10 mL");
const auto WATER = scintillator(2, "Water-based");

// In NoNuclideThenGoOn three N pass over the nuclides and the fourth answers the stop question;
// then n refuses H-3, Y takes SR-90 and Y takes toluene. In NoScintillatorThenGoOn the empty line
// answers the stop question, after which only the scintillators are offered again. The function at
// the end makes each case name part of the test name, so names must be unique and without blanks
// or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTranscript,
    ::testing::Values(
        SelectionCase{"FirstEntries", "Y\nY\n", NUCLIDE_HEADING + H3 + SCINTILLATOR_HEADING + TOLUENE,
                      3, 18.591f, 1.25f, 0.0643f},
        SelectionCase{"LowerCaseY", "y\ny\n", NUCLIDE_HEADING + H3 + SCINTILLATOR_HEADING + TOLUENE,
                      3, 18.591f, 1.25f, 0.0643f},
        // N, an empty line and any other letter all pass to the next entry.
        SelectionCase{"LaterEntries", "N\n\nY\nyes\n",
                      NUCLIDE_HEADING + H3 + SR90 + F18 + SCINTILLATOR_HEADING + TOLUENE,
                      18, 633.5f, 1.25f, 0.0643f},
        SelectionCase{"SecondScintillatorSpreadOverTwoLines", "Y\nx\nY\n",
                      NUCLIDE_HEADING + H3 + SCINTILLATOR_HEADING + TOLUENE + WATER,
                      3, 18.591f, 1.3f, 0.075f},
        // The table is read again from the top and the list offered anew.
        SelectionCase{"NoNuclideThenGoOn", "N\nN\nN\nN\nn\nY\nY\n",
                      NUCLIDE_HEADING + H3 + SR90 + F18 + NUCLIDE_STOP + NUCLIDE_HEADING + H3 + SR90 +
                          SCINTILLATOR_HEADING + TOLUENE,
                      90, 545.9f, 1.25f, 0.0643f},
        // The nuclide taken stands: its list is passed over unseen.
        SelectionCase{"NoScintillatorThenGoOn", "Y\nN\nN\n\nN\nY\n",
                      NUCLIDE_HEADING + H3 + SCINTILLATOR_HEADING + TOLUENE + WATER + SCINTILLATOR_STOP +
                          SCINTILLATOR_HEADING + TOLUENE + WATER,
                      3, 18.591f, 1.3f, 0.075f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Selection, NamesAreCutToNineCharactersAndBoxedRightJustified) {
  ScratchDir dir("settings");
  // N passes over H-3, Y takes the long-named entry and the last Y takes toluene. The box is
  // twelve columns wide inside, so nine characters leave three blanks on the left.
  Dialogue d("N\nY\nY\n");
  Settings s;
  choose_from_table(d.io, s, dir.write("DONNE.TAB", TABLE));
  EXPECT_EQ(d.report.bytes(),
            "\r\n"
            " **************\r\n"
            " *            *\r\n"
            " *   SR-90-LON*\r\n"
            " *            *\r\n"
            " **************\r\n"
            "\r\n"
            " Scintillator: " + padded("Toluene, 10 mL", 70) + "\r\n");

  // A shorter name is padded to nine characters, in the box as on the screen.
  Dialogue e("N\nN\nY\nY\n");
  // Reads the file written for the first dialogue, so the table must not be changed in between.
  choose_from_table(e.io, s, dir.at("DONNE.TAB"));
  EXPECT_NE(e.report.bytes().find(" *   F18      *\r\n"), std::string::npos);
}

TEST(Selection, AYesToEitherStopQuestionEndsTheRun) {
  ScratchDir dir("settings");
  dir.write("DONNE.TAB", TABLE);
  Settings s;
  {
    // Three N refuse the three nuclides and Y answers the stop question. The report is still
    // empty, because the name box is written only once a nuclide has been taken.
    Dialogue d("N\nN\nN\nY\n");
    EXPECT_THROW(choose_from_table(d.io, s, dir.at("DONNE.TAB")), UserStop);
    EXPECT_EQ(d.report.bytes(), "");
  }
  {
    // The name box written before the stop stays in the report.
    Dialogue d("Y\nN\nN\ny\n");
    // Y takes H-3, two N refuse both scintillators and the lower-case y stops the run.
    EXPECT_THROW(choose_from_table(d.io, s, dir.at("DONNE.TAB")), UserStop);
    EXPECT_EQ(count(d.report.bytes(), " *   H-3      *\r\n"), 1u);
    EXPECT_EQ(count(d.report.bytes(), "Scintillator"), 0u);
  }
}

// With a count of 0 no entry is offered, so the single Y goes to the stop question and ends the
// run. The scintillator heading is not shown, although the table has a scintillator.
TEST(Selection, AnEmptyNuclideListGoesStraightToTheStopQuestion) {
  ScratchDir dir("settings");
  Dialogue d("Y\n");
  Settings s;
  EXPECT_THROW(choose_from_table(d.io, s, dir.write("DONNE.TAB", "0\n heading\n1\nVial\n1 2 1 0.5 0.06\n")), UserStop);
  EXPECT_EQ(screen_lines(d), NUCLIDE_HEADING + NUCLIDE_STOP);
}

TEST(Selection, TheCodeGivesTheKindOfDecayAndTheShapeClass) {
  struct Case {
    std::int32_t INTER, ISIGNE, IFORBN;
  };
  // A negative code gives ISIGNE -1 and any other gives +1, while IFORBN is the code without its
  // sign: -4 becomes -1 and 4, 2 becomes 1 and 2. Zero counts as positive, giving 1 and 0.
  for (const Case c : {Case{-1, -1, 1}, Case{2, 1, 2}, Case{0, 1, 0}, Case{-4, -1, 4}, Case{1, 1, 1}}) {
    ScratchDir dir("settings");
    Dialogue d("Y\nY\n");
    Settings s;
    choose_from_table(d.io, s,
                      dir.write("DONNE.TAB", "1\nX-1\n 32 15 " + std::to_string(c.INTER) +
                                " 1710.66\n heading\n1\nVial\n1 2 1 0.5 0.06\n"));
    EXPECT_EQ(s.ISIGNE, c.ISIGNE) << "INTER = " << c.INTER;
    EXPECT_EQ(s.IFORBN, c.IFORBN) << "INTER = " << c.INTER;
    // The row reads "32 15": the mass number comes first and goes to NM, the atomic number second
    // and goes to NA.
    EXPECT_EQ(s.NA, 15.0f);
    EXPECT_EQ(s.NM, 32.0f);
  }
}

TEST(Selection, AMissingTableEndsTheRunWithItsOwnMessage) {
  ScratchDir dir("settings");
  for (const std::string& path : {dir.at("DONNE.TAB"), dir.path().string()}) {  // no file; a directory
    Dialogue d("Y\nY\n");
    Settings s;
    try {
      choose_from_table(d.io, s, path);
      // Needed because a call that returns normally skips the catch block, and the test would then
      // pass without checking anything.
      ADD_FAILURE() << "no stop for " << path;
    } catch (const StopWithMessage& stop) {
      EXPECT_EQ(stop.message, "  *** The DONNE.TAB file do not exist !!!");  // carriage control first
      EXPECT_EQ(stop.status, EXIT_MISSING_TABLE);
    }
    // The table is opened before the first heading is shown, so a missing one leaves the screen
    // empty.
    EXPECT_EQ(d.screen_text(), "");
  }
}

// ------------------------------------------------------------ unreadable tables

struct BadTable {
  const char* name;
  std::string table;
  // Answers that lead the dialogue to the bad line. They are empty when the fault lies in the
  // first nuclide's record or before it, because an entry is read in full before it is offered.
  std::string answers;
  std::string message;  // after "<path>"
};

void PrintTo(const BadTable& c, std::ostream* os) { *os << c.name; }

class UnreadableTable : public ::testing::TestWithParam<BadTable> {};

// The expected message starts with the path, the line and the column of the value. When the file
// ends too early there is no column, and the line is the last one present.
TEST_P(UnreadableTable, IsRefusedNamingTheLineAndWhatWasExpected) {
  const BadTable& c = GetParam();
  ScratchDir dir("settings");
  Dialogue d(c.answers);
  Settings s;
  try {
    choose_from_table(d.io, s, dir.write("DONNE.TAB", c.table));
    ADD_FAILURE() << "the table was accepted";
  } catch (const InputError& e) {
    // The full text is compared, so a change of wording, line or column in the reader shows up
    // here.
    EXPECT_EQ(e.what(), dir.at("DONNE.TAB") + c.message);
  }
}

const std::string NUCLIDE = "1\nH-3\n3 1 -1 18.591\n";
// A valid remainder for the cases with a bad nuclide value, so that this value is the only thing
// that can be refused.
const std::string SCINTILLATORS = " heading\n1\nVial\n1.25 2.037 0.867 0.5426 0.0643\n";

// There are two kinds of refusal. A word that is not the number expected is refused on reading and
// quoted as typed; a number the physics cannot take is refused only after the Y for its entry, and
// its value is printed, so -6.4e-2 appears as -0.064. 1e39 belongs to the first kind: it exceeds
// the largest single-precision number, about 3.4e38, and one Y, for the nuclide, is enough to
// reach it.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableTable,
    ::testing::Values(
        BadTable{"EmptyFile", "", "",
                 ": the file is empty: expected the number of nuclide entries (a whole number)"},
        BadTable{"CountNotANumber", "two\n", "",
                 ":1:1: expected the number of nuclide entries (a whole number), found \"two\""},
        BadTable{"NegativeNuclideCount", "-1\n", "",
                 ":1:1: expected the number of nuclide entries (a whole number of zero or more), found -1"},
        BadTable{"FewerNuclidesThanAnnounced", "2\nH-3\n3 1 -1 18.591\n", "N\n",
                 ":3: the file ends after this line: expected the name of nuclide entry 2 (a line of text)"},
        BadTable{"NuclideNumbersCutShort", "1\nH-3\n3 1 -1\n", "",
                 ":3: the file ends after this line: expected the maximum beta energy [keV] of nuclide entry 1 (a number)"},
        BadTable{"MalformedEnergy", "1\nH-3\n3 1 -1 18.5.91\n", "",
                 ":3:8: expected the maximum beta energy [keV] of nuclide entry 1 (a number), found \"18.5.91\""},
        BadTable{"CodeNotWhole", "1\nH-3\n3 1 -1.0 18.591\n", "",
                 ":3:5: expected the decay and shape code of nuclide entry 1 (a whole number), found \"-1.0\""},
        BadTable{"NoScintillatorList", NUCLIDE, "Y\n",
                 ":3: the file ends after this line: expected the heading line before the scintillator list (a line of text)"},
        BadTable{"NegativeScintillatorCount", NUCLIDE + " heading\n-2\n", "Y\n",
                 ":5:1: expected the number of scintillator entries (a whole number of zero or more), found -2"},
        BadTable{"ScintillatorNumbersCutShort", NUCLIDE + " heading\n1\nVial\n1.25 2.037 0.867 0.5426\n", "Y\n",
                 ":7: the file ends after this line: expected the mean excitation energy [keV] of scintillator entry 1 (a number)"},
        BadTable{"MalformedDensity", NUCLIDE + " heading\n1\nVial\n1.25 2.037 O.867 0.5426 0.0643\n", "Y\n",
                 ":7:12: expected the density [g/cm3] of scintillator entry 1 (a number), found \"O.867\""},
        // Values the physics cannot take, refused when the entry is chosen, on
        // the line of the value.
        BadTable{"ZeroEnergy", "1\nH-3\n3 1 -1\n0\n" + SCINTILLATORS, "Y\n",
                 ":4:1: the maximum beta energy of H-3 must be positive [keV], found 0"},
        BadTable{"MassNumberBelowOne", "1\nH-3\n0.5 1 -1 18.591\n" + SCINTILLATORS, "Y\n",
                 ":3:1: the mass number of H-3 must be 1 or more, found 0.5"},
        BadTable{"NegativeAtomicNumber", "1\nH-3\n3\n-1 -1 18.591\n" + SCINTILLATORS, "Y\n",
                 ":4:1: the atomic number of H-3 must not be negative, found -1"},
        BadTable{"ZeroRadius", NUCLIDE + " heading\n1\nVial\n0 2.037 0.867 0.5426 0.0643\n", "Y\nY\n",
                 ":7:1: the radius of scintillator entry 1 must be positive, found 0"},
        BadTable{"NegativeExcitationEnergy", NUCLIDE + " heading\n1\nVial\n1.25 2.037 0.867 0.5426 -6.4e-2\n",
                 "Y\nY\n", ":7:25: the mean excitation energy of scintillator entry 1 must be positive, found -0.064"},
        BadTable{"NumberTooLargeForSingle", NUCLIDE + " heading\n1\nVial\n1.25 2.037 0.867 0.5426 1e39\n",
                 "Y\n",
                 ":7:25: expected the mean excitation energy [keV] of scintillator entry 1 (a number), found "
                 "\"1e39\", which is out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Unreadable, TheReportKeepsWhatWasWrittenBeforeTheError) {
  ScratchDir dir("settings");
  Dialogue d("Y\n");
  Settings s;
  // The table announces one scintillator and then ends. By that time Y has taken H-3 and its box
  // is in the report.
  EXPECT_THROW(choose_from_table(d.io, s, dir.write("DONNE.TAB", NUCLIDE + " heading\n1\n")), InputError);
  EXPECT_EQ(count(d.report.bytes(), " *   H-3      *\r\n"), 1u);
}

TEST(Unreadable, EntriesNotChosenAreNotChecked) {
  ScratchDir dir("settings");
  Dialogue d("Y\nY\n");
  Settings s;
  // Both "Bad" rows hold well-formed numbers that would be refused if taken, as in
  // MassNumberBelowOne and ZeroRadius. Y takes the first entry of each list, so their values do
  // not matter.
  choose_from_table(d.io, s,
                    dir.write("DONNE.TAB", "2\nH-3\n3 1 -1 18.591\nBad\n0 -1 -1 0\n heading\n2\nVial\n1 2 1 0.5 0.06\n"
                              "Bad\n0 0 0 0 0\n"));
  EXPECT_EQ(s.EMAX, 18.591f);
  EXPECT_EQ(s.EJ, 0.06f);
}


// ------------------------------------------------- reading without a dialogue

TEST(WholeTable, IsReadWithTheDialoguesRulesAndKeepsThePlaceOfEveryValue) {
  ScratchDir dir("settings");
  // Reads both lists at once with no questions. The entries it returns are handed to set_nuclide
  // and set_scintillator below, which do what a Y does in the dialogue.
  const DataTable t = read_data_table(dir.write("DONNE.TAB", TABLE));
  // ASSERT rather than EXPECT, because the lines below index the list and must not run if it is
  // shorter.
  ASSERT_EQ(t.nuclides.size(), 3u);
  EXPECT_EQ(t.nuclides[1].NUCL, "SR-90-LON");
  EXPECT_EQ(t.nuclides[2].NUCL, "F18      ");
  EXPECT_EQ(t.nuclides[2].INTER, 1);
  EXPECT_EQ(t.nuclides[2].EMA.v, 633.5f);
  ASSERT_EQ(t.scintillators.size(), 2u);
  EXPECT_EQ(t.scintillators[1].DAN, padded("Water-based", 70));
  EXPECT_EQ(t.scintillators[1].EJX.v, 0.075f);
  EXPECT_EQ(t.scintillators[1].EJX.where, dir.at("DONNE.TAB") + ":14:1");

  // Taking entries sets what the dialogue sets and refuses what it refuses.
  Settings s;
  set_nuclide(s, t.nuclides[1]);
  // The last argument is the entry's number counted from 1, so index 1 goes with 2.
  set_scintillator(s, t.scintillators[1], 2);
  EXPECT_EQ(s.NM, 90.0f);
  EXPECT_EQ(s.ISIGNE, -1);
  EXPECT_EQ(s.IFORBN, 2);
  EXPECT_EQ(s.R, 1.3f);
  EXPECT_EQ(s.EJ, 0.075f);
  // Works on a copy so that the table read above stays as it was. An energy of 0 is refused here
  // just as in the ZeroEnergy case.
  NuclideEntry cold = t.nuclides[0];
  cold.EMA.v = 0;
  EXPECT_THROW(set_nuclide(s, cold), InputError);
}

// Without a dialogue a missing table is an InputError that names the path, whereas
// choose_from_table throws StopWithMessage with a status of its own.
TEST(WholeTable, AMissingOrShortTableIsAnInputError) {
  ScratchDir dir("settings");
  try {
    read_data_table(dir.at("DONNE.TAB"));
    ADD_FAILURE() << "a missing table was read";
  } catch (const InputError& e) {
    EXPECT_EQ(e.what(), "the data table " + dir.at("DONNE.TAB") + " cannot be opened");
  }
  try {
    read_data_table(dir.write("DONNE.TAB", NUCLIDE + " heading\n2\nVial\n1 2 1 0.5 0.06\n"));
    ADD_FAILURE() << "a short table was read";
  } catch (const InputError& e) {
    EXPECT_EQ(e.what(), dir.at("DONNE.TAB") + ":7: the file ends after this line: expected the description of scintillator entry 2 (a line of text)");
  }
}

}  // namespace
}  // namespace orv
