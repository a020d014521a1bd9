// The calculation settings dialogue, and the settings routine as a whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

#include "memory_dialogue.h"
#include "scratch.h"
#include "text_lines.h"
#include "core/ending.h"
#include "settings/settings.h"

namespace orv {
namespace {

using testing::count;
using testing::Dialogue;
using testing::padded;
using testing::ScratchDir;

// Expected head of the report when the model has 500 bins. Report lines end in "\r\n" while screen
// lines start with "\n", and the tests compare whole texts, so a single moved blank makes them
// fail.
const std::string FIXED_ECHO =
    " DEL = .00000001  - the admissible difference between calculated and\r\n"
    "                    experimental TDCR value\r\n"
    " NCAN =  500      - the number of intervals in beta spectrum\r\n";

// Closes the report of job 1, except under printing option 2. It opens with an empty line but,
// unlike LEGEND_T, does not end with one.
const std::string LEGEND_A =
    "\r\n"
    "    A      - counting point activity [kBq/g]\r\n"
    "    SIGMA  - counting point activity uncertainty (standard deviation)\r\n"
    "    ETA0   - figure of merit [photoelectrons/keV]\r\n"
    "    PHEL   - number of photoelectrons in the detector\r\n"
    "    DIFF   - test of mutual relation of the counting channels\r\n"
    "    TDCR   - experimental TDCR parameter\r\n"
    "    AB, BC, CA, T, D - mean counting rate in a given counting channel\r\n"
    "                       per source mass [cps/mg]\r\n"
    "    effAB, effBC, effAC, effT, effD - counting efficiencies of\r\n"
    "                                      counting channels\r\n";

// Closes the report of job 2 and takes the place of LEGEND_A there. The empty line at its end
// belongs to the expected text.
const std::string LEGEND_T =
    "\r\n"
    " kB     - ionization quenching kB parameter [cm/MeV]\r\n"
    " TDCR   - given (experimental) TDCR parameter\r\n"
    " ETA0   - figure of merit [photoelectrons/keV]\r\n"
    " PHEL   - number of photoelectrons in total in the detector\r\n"
    " effAB, effBC, effAC, effT, effD - counting efficiencies of counting channels\r\n"
    "\r\n";

// The screen of the statistics question and the kB list with the defaults.
const std::string STATISTICS_AND_DEFAULT_KB =
    "\nDistribution binomial or Polya? (B/P) "
    "\n"
    "\nFollowing values of the kB parameter are chosen for interpolation:"
    "\n   .0060   .0090   .0120   .0150   .0180"
    "\n==>  Do you accept above values ? (Y/N) ";

// Follows the kB question in job 1 only. Each record begins with "\n", so the tests add one more
// "\n" to close the line of the last question.
const std::string PRINTING_OPTION =
    "\n"
    "\n==>  Select the printing option:"
    "\n     - tables and diagrams for all kB values            (1) "
    "\n     - diagrams but not tables for all kB values        (2) "
    "\n     - table and diagram only for interpolated kB value (3) ";

// Builds settings filled with values the dialogue would not leave behind, so that an assertion
// cannot pass on a leftover: a field still holding -1, 0 or INT_MIN afterwards was not set. IEFF
// is 1 for the activity job and 2 for the theoretical one.
Settings job(std::int32_t IEFF) {
  Settings s;
  s.IEFF = Job(IEFF);
  s.IPRINT = Printing(INT_MIN);  // shows whether the option was asked
  // All eight places are marked, because the dialogue fills only the first five and the tests
  // check that places 6 to 8 still hold -1.
  for (std::int32_t K = 1; K <= 8; ++K) s.KB(K) = -1;
  s.NKB = 0;
  s.DEL = 0;
  s.NCAN = 0;
  s.model.statistics = Statistics::poisson;  // the dialogue offers only the other two
  return s;
}

TEST(CalculationSettings, ActivityJobScreenAndReport) {
  // One answer per question, in the order asked: B for the statistics, Y for the kB list, 1 for
  // the printing option.
  Dialogue d("B\nY\n1\n");
  Settings s = job(1);
  ask_calculation_settings(d.io, s);

  EXPECT_EQ(d.screen_text(), STATISTICS_AND_DEFAULT_KB + PRINTING_OPTION + "\n");
  // The accepted kB values are not echoed here.
  EXPECT_EQ(d.report.bytes(), FIXED_ECHO + " *** Distribution binomial\r\n" + LEGEND_A);
  // An exact comparison with a double: 1.0e-8 rounded to single precision on the way would not be
  // equal.
  EXPECT_EQ(s.DEL, 1.0e-8);
  EXPECT_EQ(s.NCAN, 500);
  // PAR3 is +1 for binomial and -1 for Polya, so this also shows that the Poisson setting made by
  // job() was replaced.
  EXPECT_EQ(s.PAR3(), 1.0f);
  EXPECT_EQ(s.IPRINT, Printing::tables_and_diagrams);
}

// The bin count of the model options is echoed in the classic place: the
// text after it does not move, and 10,000 does not overflow the field.
TEST(CalculationSettings, BinCountEchoKeepsItsColumn) {
  // The number and the blanks around it fill eleven columns between "=" and "-": 2 + 3 + 6 for
  // 500, 1 + 4 + 6 for 8000 and 1 + 5 + 5 for 10000. The fifth digit takes one of the blanks
  // behind the number.
  const struct {
    std::int32_t bins;
    const char* line;
  } cases[] = {
      {500, " NCAN =  500      - the number of intervals in beta spectrum\r\n"},
      {8000, " NCAN = 8000      - the number of intervals in beta spectrum\r\n"},
      {10000, " NCAN = 10000     - the number of intervals in beta spectrum\r\n"},
  };
  for (const auto& c : cases) {
    Dialogue d("B\nY\n1\n");
    Settings s = job(1);
    // The bin count is an input in the model, and the dialogue copies it to NCAN, which job() had
    // set to 0. Nothing is typed for it.
    s.model.bins = c.bins;
    ask_calculation_settings(d.io, s);
    EXPECT_NE(d.report.bytes().find(c.line), std::string::npos) << c.bins << "\n" << d.report.bytes();
    EXPECT_EQ(s.NCAN, c.bins);
  }
}

TEST(CalculationSettings, TheoreticalJobGetsLegendTAndNoPrintingOption) {
  // Two answers are enough, since job 2 is not asked for a printing option. IPRINT therefore keeps
  // the INT_MIN from job().
  Dialogue d("p\ny\n");
  Settings s = job(2);
  ask_calculation_settings(d.io, s);

  EXPECT_EQ(d.screen_text(), STATISTICS_AND_DEFAULT_KB + "\n");
  EXPECT_EQ(d.report.bytes(), FIXED_ECHO + " *** Distribution Polya\r\n" + LEGEND_T);
  EXPECT_EQ(s.PAR3(), -1.0f);
  EXPECT_EQ(s.IPRINT, Printing(INT_MIN));
}

// The first character alone decides. "binomial" counts as B, while " B" gives Polya because its
// first character is a blank; an empty line gives Polya too.
TEST(CalculationSettings, OnlyBChoosesBinomialStatistics) {
  struct Case {
    const char* answer;
    float PAR3;
    const char* echo;
  };
  for (const Case c : {Case{"B", 1.0f, "binomial"}, Case{"b", 1.0f, "binomial"}, Case{"binomial", 1.0f, "binomial"},
                       Case{"P", -1.0f, "Polya"}, Case{"p", -1.0f, "Polya"}, Case{"", -1.0f, "Polya"},
                       Case{" B", -1.0f, "Polya"}, Case{"x", -1.0f, "Polya"}}) {
    Dialogue d(std::string(c.answer) + "\nY\n");
    Settings s = job(2);
    ask_calculation_settings(d.io, s);
    EXPECT_EQ(s.PAR3(), c.PAR3) << '"' << c.answer << '"';
    EXPECT_EQ(count(d.report.bytes(), std::string(" *** Distribution ") + c.echo + "\r\n"), 1u)
        << '"' << c.answer << '"';
  }
}

// Here too only the first character counts, so " N" accepts the list. A lower-case n refuses it as
// N does, which EveryNAsksForAllFiveValuesAgain shows.
TEST(CalculationSettings, AnyAnswerButNAcceptsTheDefaultKbList) {
  for (const char* answer : {"Y", "y", "", "x", "Yes", " N"}) {
    Dialogue d(std::string("B\n") + answer + "\n");
    Settings s = job(2);
    ask_calculation_settings(d.io, s);
    // NKB is one more than the number of values in the list: places 1 to 5 are filled, and place 6
    // still holds the -1 from job().
    EXPECT_EQ(s.NKB, 6);
    const double expected[] = {0.006, 0.009, 0.012, 0.015, 0.018, -1, -1, -1};
    for (std::int32_t K = 1; K <= 8; ++K) EXPECT_EQ(s.KB(K), expected[K - 1]) << '"' << answer << "\" K=" << K;
    EXPECT_EQ(count(d.screen_text(), "A new value"), 0u);
  }
}

TEST(CalculationSettings, NewKbValuesAreShownAndAskedAgain) {
  // The five numbers are typed in different forms, such as 3E-3 and .004. The list is then shown
  // again with the same question, and only the Y after it leads on to the printing option.
  Dialogue d("B\nN\n0.001\n0.002\n3E-3\n.004\n0.005\nY\n3\n");
  Settings s = job(1);
  ask_calculation_settings(d.io, s);

  // Each prompt loses its "=" to carriage control and starts a new line.
  EXPECT_EQ(d.screen_text(),
            STATISTICS_AND_DEFAULT_KB +
                "\n=>  A new value of kB(1) = "
                "\n=>  A new value of kB(2) = "
                "\n=>  A new value of kB(3) = "
                "\n=>  A new value of kB(4) = "
                "\n=>  A new value of kB(5) = "
                "\n"
                "\nFollowing values of the kB parameter are chosen for interpolation:"
                "\n   .0010   .0020   .0030   .0040   .0050"
                "\n==>  Do you accept above values ? (Y/N) " +
                PRINTING_OPTION + "\n");
  const double expected[] = {0.001, 0.002, 0.003, 0.004, 0.005};
  for (std::int32_t K = 1; K <= 5; ++K) EXPECT_EQ(s.KB(K), expected[K - 1]);
  // The new kB values leave no trace in the report, which is the same as with the default list.
  EXPECT_EQ(d.report.bytes(), FIXED_ECHO + " *** Distribution binomial\r\n" + LEGEND_A);
}

TEST(CalculationSettings, EveryNAsksForAllFiveValuesAgain) {
  // Values are taken as typed: out of order, repeated, zero.
  Dialogue d("B\nN\n1\n2\n3\n4\n5\nn\n.02\n.01\n0\n.01\n0.03\nx\n2\n");
  Settings s = job(1);
  ask_calculation_settings(d.io, s);
  const std::string screen = d.screen_text();
  // Two refusals ask for five values each, which makes ten prompts. The list is put to the user
  // three times: with the defaults, with 1 to 5, and with the last five values, which "x" accepts.
  EXPECT_EQ(count(screen, "A new value of kB("), 10u);
  EXPECT_EQ(count(screen, "Do you accept above values"), 3u);
  // Each value takes eight columns with four decimals. Values below one lose their leading zero,
  // as in "   .0060" on the default screen.
  EXPECT_EQ(count(screen, "\n  1.0000  2.0000  3.0000  4.0000  5.0000\n"), 1u);
  const double expected[] = {0.02, 0.01, 0.0, 0.01, 0.03};
  for (std::int32_t K = 1; K <= 5; ++K) EXPECT_EQ(s.KB(K), expected[K - 1]);
}

TEST(CalculationSettings, ANegativeKbIsAskedAgain) {
  // Six numbers are typed for five places. The refused -0.01 uses up an answer but no place, so
  // 0.01 goes to kB(1) and 0.05 to kB(5).
  Dialogue d("B\nN\n-0.01\n0.01\n0.02\n0.03\n0.04\n0.05\nY\n1\n");
  Settings s = job(1);
  ask_calculation_settings(d.io, s);
  const std::string screen = d.screen_text();
  EXPECT_EQ(count(screen, "\n=>  A new value of kB(1) = "
                          "\n*** A kB value cannot be negative: a value of zero or more [cm/MeV] is expected."
                          "\n=>  A new value of kB(1) = "),
            1u);
  EXPECT_EQ(s.KB(1), 0.01);
  EXPECT_EQ(s.KB(5), 0.05);
}

TEST(CalculationSettings, OnlyOptionTwoLeavesOutLegendA) {
  // 0, 4 and -7 are not on the menu, yet they are stored as typed without a second question, and
  // the legend is written as for 1 and 3.
  for (const std::int32_t option : {1, 2, 3, 0, 4, -7}) {
    Dialogue d("B\nY\n" + std::to_string(option) + "\n");
    Settings s = job(1);
    ask_calculation_settings(d.io, s);
    EXPECT_EQ(s.IPRINT, Printing(option));
    EXPECT_EQ(d.report.bytes(),
              FIXED_ECHO + " *** Distribution binomial\r\n" + (option == 2 ? "" : LEGEND_A))
        << "IPRINT = " << option;
  }
}

// ------------------------------------------------------------ the whole routine

const char* const TABLE =
    "2\n"
    "C-14\n"
    "14 6 -1 156.476\n"
    "Y-90\n"
    "90 39 -2 2280.1\n"
    "Scintillators: R H density Z/A I\n"
    "1\n"
    "Toluene, 10 mL\n"
    "1.25 2.037 0.867 0.5426 0.0643\n";

TEST(Param, ChoosesFromTheTableThenAsksTheSettings) {
  ScratchDir dir("settings");
  // N passes over C-14, Y takes Y-90 and the next Y takes the scintillator. P, Y and 1 then answer
  // the settings questions, which come after the table.
  Dialogue d("N\nY\nY\nP\nY\n1\n");
  Settings s = job(1);
  PARAM(d.io, s, dir.write("DONNE.TAB", TABLE));

  EXPECT_EQ(d.screen_text(),
            "\n==>  Select the radionuclide for calculation (by \"Y\")"
            "\n"
            "\n          1) C-14       "
            "\n          2) Y-90       "
            "\n"
            "\n==>  Select the scintillator (by \"Y\"):"
            "\n"
            "\n 1)" + padded("Toluene, 10 mL", 70) + "\n" +
                STATISTICS_AND_DEFAULT_KB + PRINTING_OPTION + "\n");
  EXPECT_EQ(d.report.bytes(),
            "\r\n"
            " **************\r\n"
            " *            *\r\n"
            " *   Y-90     *\r\n"
            " *            *\r\n"
            " **************\r\n"
            "\r\n"
            " Scintillator: " + padded("Toluene, 10 mL", 70) + "\r\n" +
                FIXED_ECHO + " *** Distribution Polya\r\n" + LEGEND_A);

  EXPECT_EQ(s.NM, 90.0f);
  EXPECT_EQ(s.NA, 39.0f);
  // The code -2 in the Y-90 row is split in two: its sign goes to ISIGNE and its size, 2, to
  // IFORBN.
  EXPECT_EQ(s.ISIGNE, -1);
  EXPECT_EQ(s.IFORBN, 2);
  EXPECT_EQ(s.EMAX, 2280.1f);
  EXPECT_EQ(s.R, 1.25f);
  EXPECT_EQ(s.H, 2.037f);
  EXPECT_EQ(s.RO, 0.867f);
  EXPECT_EQ(s.ZA, 0.5426f);
  EXPECT_EQ(s.EJ, 0.0643f);
  EXPECT_EQ(s.PAR3(), -1.0f);
  EXPECT_EQ(s.IEFF, Job::activity);
}

// The program passes no path: the table is DONNE.TAB in the current directory.
TEST(Param, ReadsDonneTabFromTheCurrentDirectory) {
  ScratchDir dir("settings");
  dir.write("DONNE.TAB", TABLE);
  Dialogue d("Y\nY\nB\nY\n");
  Settings s = job(2);
  {
    const testing::WorkingDirectory here(dir.path());
    EXPECT_NO_THROW(PARAM(d.io, s));
  }
  // 14 is the mass number in the first row of TABLE, taken by the first Y.
  EXPECT_EQ(s.NM, 14.0f);
}

}  // namespace
}  // namespace orv
