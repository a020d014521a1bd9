// The simulator's command line: what each option makes of its value, and
// the refusal of values it cannot take, with status 2 and nothing written.
#include "sim/options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sim_fixture.h"

namespace orv::sim {
namespace {

using testing::InScratchDir;
using testing::simulate;
using testing::with;

// A complete, valid command line with two sources and four counting points. Tests append their own
// options with with(); a repeated option such as --eta0 or --kb then takes its later value, so a
// case can override a value here but cannot take an option away.
const std::vector<std::string> BASE = {"--nuclide", "H-3",    "--kb",   "0.01",          "--activity", "30",
                                       "--masses",  "20,25", "--eta0", "0.17,0.07,4"};

// The range is cut into N evenly spaced sums, and each sum is divided in proportion to the three
// ratios. For 0.17,0.07,4 the step is 0.1/3, which gives 0.17, 0.1367, 0.1033 and 0.07. With the
// ratios 1.03, 1.00 and 0.97, which add up to 3, the first point becomes 0.05837, 0.05667 and
// 0.05497.
TEST(Options, AnEta0RangeIsSharedOutByThePhotomultiplierRatios) {
  // ETA0 holds the expected sum of the three values at each point. The ratios are relative weights
  // and need not add up to any particular number.
  struct Case {
    std::vector<std::string> extra;
    std::vector<double> ETA0;
    Triple ratios;
  };
  // The first case relies on the default ratios. In the second, 2,1,1 divides 0.3 into 0.15, 0.075
  // and 0.075. The third asks for a single point, which takes FROM and leaves TO unused, and it
  // also covers the spelling with an equals sign.
  for (const Case& c : {Case{{}, {0.17, 0.13666666666666666, 0.10333333333333333, 0.07}, {1.03, 1.00, 0.97}},
                        Case{{"--eta0", "0.3,0.1,3", "--pm-ratios", "2,1,1"}, {0.3, 0.2, 0.1}, {2, 1, 1}},
                        Case{{"--eta0=0.25,0.01,1"}, {0.25}, {1.03, 1.00, 0.97}}}) {
    const Options o = parse_options(with(BASE, c.extra));
    // Must stop the test on a mismatch, since the loop below indexes o.points by the length of the
    // expected list.
    ASSERT_EQ(o.points.size(), c.ETA0.size());
    const double sum = c.ratios.ETA1 + c.ratios.ETA2 + c.ratios.ETA3;
    for (std::size_t j = 0; j < c.ETA0.size(); ++j) {
      const Triple& e = o.points[j];
      // The sum, the ratio of the outer two values and the middle value together determine all
      // three. The comparisons allow a few units in the last place, because sums and quotients
      // round differently from the parser's own arithmetic.
      EXPECT_DOUBLE_EQ(e.ETA1 + e.ETA2 + e.ETA3, c.ETA0[j]) << "point " << j + 1;
      EXPECT_DOUBLE_EQ(e.ETA1 / e.ETA3, c.ratios.ETA1 / c.ratios.ETA3);
      EXPECT_DOUBLE_EQ(e.ETA2, c.ETA0[j] * c.ratios.ETA2 / sum);
    }
  }
}

// Unlike --eta0, a repeated --point adds a counting point instead of replacing the one before. The
// line also covers values at the edge of what is accepted, such as a kB of exactly 0, and the
// short form P for the statistics.
TEST(Options, PointsTimesAndRepetitionsAsGiven) {
  const Options o = parse_options({"--nuclide-data", "14,6,-1,156.476", "--kb=0", "--activity", "5", "--masses",
                                   "10,20,30", "--time", "100,200,300", "--repetitions", "2", "--point",
                                   "0.06,0.05,0.04", "--point", "0.03,0.02,0.01", "--statistics", "P"});
  ASSERT_EQ(o.points.size(), 2u);
  // Exact equality holds here because the value is taken as typed, with no arithmetic that could
  // round it.
  EXPECT_EQ(o.points[1].ETA3, 0.01);
  EXPECT_EQ(o.times, (std::vector<float>{100, 200, 300}));
  // A single value stays a list of one; it is not spread over the three sources at this stage.
  EXPECT_EQ(o.repetitions, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(o.statistics, Statistics::polya);
  // With --nuclide-data there is no name from the table, so this one stands in; messages about the
  // spectrum use it too.
  EXPECT_EQ(o.nuclide, "SIM");
  ASSERT_TRUE(o.nuclide_values);
  EXPECT_EQ(o.nuclide_values->INTER, -1);
  // Help is accepted alone, although the options required for a simulation are absent.
  EXPECT_TRUE(parse_options({"--help"}).help);
}

// One refused command line. The name becomes part of the test's name, so it must be unique and
// made of letters and digits only. The message is compared in full, so a change of wording in the
// parser has to be repeated here.
struct BadLine {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // what follows "orvantis-sim: "
};

// Makes GoogleTest show the case's name instead of the raw bytes of the struct. It is found
// through the namespace of BadLine and must stay in the same one.
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter, as InScratchDir already brings the test base class.
// The leading colons matter: a plain testing would find the project's own namespace here.
class BadCommandLine : public InScratchDir, public ::testing::WithParamInterface<BadLine> {};

TEST_P(BadCommandLine, IsRefusedWithStatusTwoAndWritesNothing) {
  const BadLine& c = GetParam();
  const auto r = simulate(c.args);
  EXPECT_EQ(r.status, 2);
  // Comparing the whole of standard error also shows that the refusal is a single line, with no
  // warning before or after it.
  EXPECT_EQ(r.err, "orvantis-sim: " + c.message + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(testing::fs::exists("sim-src.dat"));
  EXPECT_FALSE(testing::fs::exists("sim-bkg.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    ::testing::Values(
        BadLine{"UnknownOption", with(BASE, {"--kB", "0.01"}),
                "unknown option \"--kB\" (see orvantis-sim --help)"},
        BadLine{"NotAnOption", with(BASE, {"H-3"}),
                "unknown option \"H-3\" (see orvantis-sim --help)"},
        BadLine{"ValueMissing", with(BASE, {"--seed"}), "--seed: a value is missing"},
        BadLine{"NegativeKb", with(BASE, {"--kb", "-0.001"}),
                "--kb: expected a kB value of 0 or more [cm/MeV], found \"-0.001\""},
        BadLine{"MalformedActivity", with(BASE, {"--activity", "30 kBq/g"}),
                "--activity: expected an activity concentration of 0 or more [kBq/g], found \"30 kBq/g\""},
        BadLine{"ZeroLight", with(BASE, {"--light", "0"}),
                "--light: expected a positive scintillation efficiency, found \"0\""},
        BadLine{"EmptyMass", with(BASE, {"--masses", "20,,25"}),
                "--masses: expected 1 to 12 source masses [mg], positive numbers separated by commas, found "
                "\"20,,25\""},
        BadLine{"ThirteenSources", with(BASE, {"--masses", "1,2,3,4,5,6,7,8,9,10,11,12,13"}),
                "--masses: expected 1 to 12 source masses [mg], positive numbers separated by commas, found "
                "\"1,2,3,4,5,6,7,8,9,10,11,12,13\""},
        BadLine{"MassWrittenAsZero", with(BASE, {"--masses", "20,0.00004"}),
                "--masses: the mass 4e-05 would be written as .0000; the smallest that can be written is .0001"},
        BadLine{"TimesNeitherOneNorPerSource", with(BASE, {"--masses", "1,2,3", "--time", "10,20"}),
                "--time: expected one value or one per source (3), found 2"},
        BadLine{"SixteenRepetitions", with(BASE, {"--repetitions", "16"}),
                "--repetitions: expected numbers of repetitions from 1 to 15 separated by commas, found \"16\""},
        BadLine{"RangeOfTwoNumbers", with(BASE, {"--eta0", "0.17,0.07"}),
                "--eta0: expected FROM,TO,N: two positive figures of merit and 1 to 30 counting points, found "
                "\"0.17,0.07\""},
        BadLine{"ThirtyOnePoints", with(BASE, {"--eta0", "0.17,0.07,31"}),
                "--eta0: expected FROM,TO,N: two positive figures of merit and 1 to 30 counting points, found "
                "\"0.17,0.07,31\""},
        BadLine{"RangeAndPoints", with(BASE, {"--point", "0.1,0.1,0.1"}),
                "--eta0 and --point exclude each other"},
        BadLine{"RatiosWithoutRange",
                {"--nuclide", "H-3", "--kb", "0.01", "--activity", "1", "--masses", "1", "--point", "0.1,0.1,0.1",
                 "--pm-ratios", "1,1,1"},
                "--pm-ratios needs --eta0"},
        BadLine{"PointOfTwoValues",
                {"--nuclide", "H-3", "--kb", "0.01", "--activity", "1", "--masses", "1", "--point", "0.1,0.1"},
                "--point: expected E1,E2,E3: three positive figures of merit, found \"0.1,0.1\""},
        BadLine{"NoPoints", {"--nuclide", "H-3", "--kb", "0.01", "--activity", "1", "--masses", "1"},
                "the counting points are required: --eta0 or --point"},
        BadLine{"NoKb", {"--nuclide", "H-3", "--activity", "1", "--masses", "1", "--eta0", "0.1,0.05,3"},
                "--kb is required"},
        BadLine{"TriplesAboveADouble", with(BASE, {"--background", "3,2.8,3,2.9"}),
                "--background: expected AB,BC,AC,T: four background rates of 0 or more [cps], T at most each of "
                "the others, found \"3,2.8,3,2.9\""},
        BadLine{"BackgroundTimeWithoutBackground", with(BASE, {"--background-time", "100"}),
                "the background options need --background"},
        BadLine{"SeedBeyond64Bits", with(BASE, {"--seed", "18446744073709551616"}),
                "--seed: expected a whole number from 0 to 18446744073709551615, found \"18446744073709551616\""},
        BadLine{"LongIdentification", with(BASE, {"--id", "H3-SOLUTION-2025"}),
                "--id: expected a text of at most 14 characters, found \"H3-SOLUTION-2025\""},
        BadLine{"DescriptionOverTwoLines", with(BASE, {"--description", "one\ntwo"}),
                "--description: expected a text on one line without control characters, found \"one\ntwo\""},
        BadLine{"UnknownStatistics", with(BASE, {"--statistics", "gauss"}),
                "--statistics: expected binomial, polya or poisson, found \"gauss\""},
        BadLine{"NuclideNotInTable", with(BASE, {"--nuclide", "Sr90"}),
                "--nuclide: the table DONNE.TAB has no nuclide entry named \"Sr90\" (it has H-3, C-14, Ni-63, "
                "S-35, Ca-45, P-32, P-33, Pm-147, Tc-99, Cl-36, Sr-89, Sr-90, Y-90, Tl-204, Kr-85, Cs-137, Pu-241, "
                "Be-10, K-40, F-18, Na-22)"},
        BadLine{"ScintillatorNotInTable", with(BASE, {"--scintillator", "6"}),
                "--scintillator: the table DONNE.TAB has 5 scintillator entries, found \"6\""},
        BadLine{"ScintillatorTwice", with(BASE, {"--scintillator", "2", "--scintillator-data", "1,2,1,0.5,0.06"}),
                "--scintillator and --scintillator-data exclude each other"},
        BadLine{"NoTable", with(BASE, {"--table", "NONE.TAB"}),
                "--table: the data table NONE.TAB cannot be opened"},
        BadLine{"NuclideDataOutOfRange",
                {"--nuclide-data", "3,1,-1,0", "--kb", "0.01", "--activity", "1", "--masses", "1", "--eta0",
                 "0.1,0.05,3"},
                "--nuclide-data: expected A,Z,CODE,EMAX: a mass number of 1 or more, an atomic number of 0 or "
                "more, a whole decay and shape code and a positive maximum beta energy [keV], found \"3,1,-1,0\""},
        // Values each well-formed, but outside what the model can take.
        BadLine{"OutsideTheBinomialModel", with(BASE, {"--eta0", "3.3,0.3,2"}),
                "counting point 1: the figures of merit 1.133, 1.1, 1.067 are outside the binomial "
                "model (each, and each sum of two or three, must stay below 3)"},
        BadLine{"SpectrumOutOfRange",
                {"--nuclide-data", "300,137,-1,100", "--kb", "0.01", "--activity", "1", "--masses", "1", "--eta0",
                 "0.1,0.05,3"},
                "the spectrum of SIM cannot be tabulated: the daughter atomic number is above 137"},
        BadLine{"CountsBeyondTheSampler", with(BASE, {"--activity", "1e14"}),
                "source 1, counting point 1: a mean count of 1.93672e+16 per repetition is more than "
                "the simulator draws (1e15)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks for pieces of the text, not the whole, so the help can be reworded freely as long as the
// option forms and the names of the algorithms remain.
TEST_F(InScratchDir, HelpDocumentsTheOptionsTheGeneratorAndTheSampler) {
  const auto r = simulate({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* s : {"--nuclide NAME", "--background AB,BC,AC,T", "xoshiro256**", "splitmix64", "PTRS",
                        "Exit status"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

TEST_F(InScratchDir, VersionNamesTheBuildAndWritesNothing) {
  const auto r = simulate({"--version"});
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the start, so the output must begin with the version
  // line and may go on after it.
  EXPECT_EQ(r.out.rfind(std::string("orvantis-sim ") + ORVANTIS_VERSION + "\n", 0), 0u) << r.out;
  EXPECT_FALSE(testing::fs::exists("sim-src.dat"));
}

// Status 1 is for failures met while using files, as opposed to status 2 for a refused command
// line. A table that cannot be opened counts as a bad --table value and gives 2, as the NoTable
// case shows; one that opens but is malformed gives 1.
TEST_F(InScratchDir, AFileThatCannotBeWrittenOrAMalformedTableGiveStatusOne) {
  // The rest of the line is valid, so the folder that does not exist is the only reason to fail.
  auto r = simulate(with(BASE, {"--sources", "no-such-dir/src.dat"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orvantis-sim: cannot write no-such-dir/src.dat\n");

  std::ofstream("BAD.TAB") << "1\nH-3\n3 1 -1 x\n";
  r = simulate(with(BASE, {"--table", "BAD.TAB"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "orvantis-sim: BAD.TAB, line 3: expected the maximum beta energy [keV] of nuclide entry 1 (a number), "
            "found \"x\"\n");
}

}  // namespace
}  // namespace orv::sim
