// The counting-data reader driven as the user meets it: answers typed at an
// in-memory keyboard, counting files in a scratch directory, the screen and
// the report captured whole.
#include "counting/counting.h"
#include "memory_dialogue.h"
#include "scratch.h"
#include "text_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ending.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

using orv::testing::padded;

// One call of DATAEXP with `answers` typed at the keyboard.
struct Dialogue : orv::testing::Dialogue {
  using orv::testing::Dialogue::Dialogue;
  void run() { DATAEXP(io, cd); }
  std::string shown() { return screen_text(); }
  // The message of the input error the run ends with.
  std::string refusal() {
    try {
      run();
    } catch (const InputError& e) {
      return e.what();
    }
    ADD_FAILURE() << "the data were accepted";
    return {};
  }

  CountingData cd;
};

// Runs each test in a scratch directory of its own, so the short names the
// user types are plain relative paths.
class CountingFiles : public ::testing::Test {
 protected:
  static void write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  // A counting file: the three header lines, then `body`.
  static void write_counting(const std::string& name, const std::string& body) {
    write(name, "ID-" + name + "\nH-3      01.02.2024\nFile " + name + "\n" + body);
  }

 private:
  orv::testing::ScratchDir dir_{"counting"};
  orv::testing::WorkingDirectory here_{dir_.path()};
};

// Background 200 s, 2 repetitions, AB 180 and 220: 1.0 cps. Source 100 s,
// 10 mg, 2 repetitions, AB 1000 and 1200: net 0.9 and 1.1 cps/mg, mean 1.0,
// standard deviation of the mean 0.1. BC has no background and two equal
// counts; D has a background of 2.0 cps.
const char* const WORKED_BACKGROUND =
    "1 1\n10.0\n0.0\n200.0 2\n"
    "180 0 0 0 400\n"
    "220 0 0 0 400\n";
const char* const WORKED_SOURCES =
    "1 1\n10.0\n0.0\n100.0 2\n"
    "1000 500 0 0 2000\n"
    "1200 500 0 0 2400\n";

TEST_F(CountingFiles, WorkedExampleGivesMeanNetRatesAndRecords) {
  write("bkg.dat", "BKG-2024-0001-X\nH-3      01.02.2024\nBlank vial\n" + std::string(WORKED_BACKGROUND));
  write("src.dat", "SRC-1\nH-3      01.02.2024\nTritiated water\n" + std::string(WORKED_SOURCES));
  Dialogue d("y\nbkg.dat\nsrc.dat\n");
  d.run();

  EXPECT_EQ(d.cd.NS, 1);
  EXPECT_EQ(d.cd.NP, 1);
  EXPECT_EQ(d.cd.MASS(1), 10.0f);
  EXPECT_EQ(d.cd.T(1), 100.0f);
  EXPECT_EQ(d.cd.NR(1), 2);
  EXPECT_FLOAT_EQ(d.cd.COUNT(CH_AB, 1, 1), 1.0f);
  EXPECT_FLOAT_EQ(d.cd.ERRC(CH_AB, 1, 1), 0.1f);
  EXPECT_FLOAT_EQ(d.cd.COUNT(CH_BC, 1, 1), 0.5f);
  EXPECT_EQ(d.cd.ERRC(CH_BC, 1, 1), 0.0f);
  // (20 - 2) / 10 and (24 - 2) / 10: mean 2.0, deviation of the mean 0.2.
  EXPECT_FLOAT_EQ(d.cd.COUNT(CH_D, 1, 1), 2.0f);
  EXPECT_FLOAT_EQ(d.cd.ERRC(CH_D, 1, 1), 0.2f);

  EXPECT_EQ(d.shown(),
            "\n==>  Do you want to read the file with a background counts ? (Y/N) "
            "\n\n==>  Name of the input data set file with a background counts: "
            "\n   BACKGROUND: " + padded("Blank vial", 80) +
            "\n\n==>  Name of the input data set file with a set of sources counts: "
            "\n   SOURCE: " + padded("Tritiated water", 80) + "\n");
  // The date, the identification cut to 12 characters, the description
  // padded to 80, each after an empty record.
  EXPECT_EQ(d.report.bytes(),
            "\r\n ** 01.02.2024    (BKG-2024-000) " + padded("Blank vial", 80) + "\r\n"
            "\r\n ** 01.02.2024    (SRC-1       ) " + padded("Tritiated water", 80) + "\r\n");
}

TEST_F(CountingFiles, OnlyNoSkipsTheBackground) {
  write_counting("bkg.dat", WORKED_BACKGROUND);
  write_counting("src.dat", WORKED_SOURCES);
  struct Case {
    const char* answer;
    bool background;
  };
  for (const Case c : {Case{"n", false}, Case{"N", false}, Case{"no thanks", false},
                       Case{"y", true}, Case{"x", true}, Case{"", true}}) {
    SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
    Dialogue d(std::string(c.answer) + "\n" + (c.background ? "bkg.dat\n" : "") + "src.dat\n");
    d.run();
    EXPECT_EQ(d.shown().find("BACKGROUND:") != std::string::npos, c.background);
    // Without a background the rate is the source's own, divided by its
    // mass: (10 + 12) / 2 / 10 = 1.1 cps/mg.
    EXPECT_FLOAT_EQ(d.cd.COUNT(CH_AB, 1, 1), c.background ? 1.0f : 1.1f);
    EXPECT_FLOAT_EQ(d.cd.ERRC(CH_AB, 1, 1), 0.1f);
  }
}

TEST_F(CountingFiles, BackgroundPointsAreTakenInTheirOrder) {
  // Background of channel AB: 1, 2 and 3 cps at points 1, 2, 3 (100 s, one
  // repetition); the sources are counted 100 s at two points, 1 mg.
  write_counting("bkg3.dat", "1 3\n1.0\n0 0 0\n100.0 1\n100 0 0 0 0\n200 0 0 0 0\n300 0 0 0 0\n");
  write_counting("bkg1.dat", "1 1\n1.0\n0\n100.0 1\n100 0 0 0 0\n");
  // The sources file has two sources, so a misplaced read would show.
  write_counting("src.dat",
                 "2 2\n1.0 2.0\n0 0\n"
                 "100.0 1\n1000 0 0 0 0\n2000 0 0 0 0\n"
                 "100.0 1\n4000 0 0 0 0\n6000 0 0 0 0\n");
  struct Case {
    const char* background;
    float point2_source1, point2_source2;
  };
  // Extra background points are read and ignored; a point the background
  // file does not have gets no background.
  for (const Case c : {Case{"bkg3.dat", 18.0f, 29.0f}, Case{"bkg1.dat", 20.0f, 30.0f}}) {
    SCOPED_TRACE(c.background);
    Dialogue d(std::string("y\n") + c.background + "\nsrc.dat\n");
    d.run();
    EXPECT_FLOAT_EQ(d.cd.COUNT(CH_AB, 1, 1), 9.0f);
    EXPECT_FLOAT_EQ(d.cd.COUNT(CH_AB, 2, 1), c.point2_source1);
    EXPECT_FLOAT_EQ(d.cd.COUNT(CH_AB, 1, 2), 19.5f);
    EXPECT_FLOAT_EQ(d.cd.COUNT(CH_AB, 2, 2), c.point2_source2);
  }
}

TEST_F(CountingFiles, RepetitionsGiveTheScatterOfTheMean) {
  // One repetition: no scatter, ERRC 0 in every channel.
  write_counting("once.dat", "1 2\n4.0\n0 0\n10.0 1\n100 200 300 400 500\n10 20 30 40 50\n");
  Dialogue once("n\nonce.dat\n");
  once.run();
  for (int p = 1; p <= 2; ++p)
    for (int c = 1; c <= NCHANNEL; ++c) {
      EXPECT_FLOAT_EQ(once.cd.COUNT(c, p, 1), (p == 1 ? 2.5f : 0.25f) * c);
      EXPECT_EQ(once.cd.ERRC(c, p, 1), 0.0f);
    }

  // A background above one repetition's rate gives a negative net rate,
  // which enters the mean unchanged: AB -5 and +5 cps/mg, mean 0, deviation
  // of the mean 5.
  write_counting("high.dat", "1 1\n1.0\n0\n100.0 1\n1000 0 0 0 0\n");
  write_counting("low.dat", "1 1\n1.0\n0\n100.0 2\n500 0 0 0 0\n1500 0 0 0 0\n");
  Dialogue negative("y\nhigh.dat\nlow.dat\n");
  negative.run();
  EXPECT_EQ(negative.cd.COUNT(CH_AB, 1, 1), 0.0f);
  EXPECT_FLOAT_EQ(negative.cd.ERRC(CH_AB, 1, 1), 5.0f);
}

TEST_F(CountingFiles, ScatterIsSummedInSinglePrecisionFromTheSingleMean) {
  // Counts 989, 997, 1069 in 7 s of a 7 mg source. The squared deviations
  // from the mean rounded to single, summed with a rounding to single after
  // each addition and divided by the whole number 3 * 2, give 0x1.09ce1ap-1
  // (worked out independently with IEEE single and double arithmetic). A
  // double sum, deviations from the double mean, or a single-precision
  // division each give the next float up, 0x1.09ce1cp-1.
  write_counting("three.dat", "1 1\n7.0\n0\n7.0 3\n989 0 0 0 0\n997 0 0 0 0\n1069 0 0 0 0\n");
  Dialogue d("n\nthree.dat\n");
  d.run();
  EXPECT_EQ(d.cd.COUNT(CH_AB, 1, 1), 0x1.4c845ap+4f);
  EXPECT_EQ(d.cd.ERRC(CH_AB, 1, 1), 0x1.09ce1ap-1f);
}

TEST_F(CountingFiles, ValuesAreReadFreeFormat) {
  // Masses over two lines, commas as separators, counts split over lines,
  // and whatever follows the last value a read needs is ignored.
  write_counting("free.dat",
                 "2, 1   sources and points\n"
                 "2.0\n4.0 99 extra\n"
                 "0.5\n"
                 "10.0 1 trailing remark\n"
                 "100 200\n300\n400,500 600 700\n"
                 "10.0,2\n"
                 "800 800 800 800 800 9 9 9\n"
                 "1200,1200,1200,1200,1200\n");
  Dialogue d("n\nfree.dat\n");
  d.run();
  EXPECT_EQ(d.cd.NS, 2);
  EXPECT_EQ(d.cd.NP, 1);
  EXPECT_EQ(d.cd.MASS(1), 2.0f);
  EXPECT_EQ(d.cd.MASS(2), 4.0f);
  EXPECT_EQ(d.cd.NR(1), 1);
  EXPECT_EQ(d.cd.NR(2), 2);
  for (int c = 1; c <= NCHANNEL; ++c) {
    EXPECT_FLOAT_EQ(d.cd.COUNT(c, 1, 1), 5.0f * c);
    EXPECT_FLOAT_EQ(d.cd.COUNT(c, 1, 2), 25.0f);
    EXPECT_FLOAT_EQ(d.cd.ERRC(c, 1, 2), 5.0f);
  }
}

TEST_F(CountingFiles, TypedNameIsCutTo14Characters) {
  write_counting("abcdefghijklmn", WORKED_SOURCES);
  write_counting("src.dat", WORKED_SOURCES);
  for (const char* typed : {"abcdefghijklmnopq", "src.dat   "}) {
    SCOPED_TRACE(typed);
    Dialogue d(std::string("n\n") + typed + "\n");
    d.run();
    EXPECT_EQ(d.cd.NS, 1);
  }
}

TEST_F(CountingFiles, NameThatCannotBeOpenedIsAskedAgainOrStops) {
  write_counting("src.dat", WORKED_SOURCES);
  fs::create_directory("folder");
  const std::string not_found =
      "\n***  SUCH A FILE DO NOT EXISTS  !!!\n\n==>  Do you want to STOP the program ? (Y/N)\n";
  // After the stop question's answer the line is already ended.
  const std::string prompt = "\n==>  Name of the input data set file with a set of sources counts: ";

  // A missing file, a directory and an empty name are refused alike; any
  // answer but Y asks for the name again.
  Dialogue again("n\nmissing.dat\nn\nfolder\n\n\nx\nsrc.dat\n");
  again.run();
  EXPECT_EQ(again.cd.NS, 1);
  EXPECT_EQ(again.shown(),
            "\n==>  Do you want to read the file with a background counts ? (Y/N) \n" + prompt +
                not_found + prompt + not_found + prompt + not_found + prompt +
                "\n   SOURCE: " + padded("File src.dat", 80) + "\n");

  for (const char* stop : {"y", "Y"}) {
    SCOPED_TRACE(stop);
    Dialogue d(std::string("y\nmissing.dat\n") + stop + "\n");
    EXPECT_THROW(d.run(), UserStop);
    EXPECT_EQ(d.report.bytes(), "");
  }
}

TEST_F(CountingFiles, HeaderFieldsKeepTheirColumns) {
  // Line 2: nuclide in columns 1-9, date in columns 10-21, the rest unused;
  // the description is cut at 80 characters.
  const std::string description(85, 'd');
  write("src.dat", "ABCDEFGHIJKLMNOPQ\nTc-99m   2024-02-01T10:00 extra\n" + description + "\n" +
                       WORKED_SOURCES);
  write("short.dat", "\n\n\n" + std::string(WORKED_SOURCES));
  Dialogue d("n\nsrc.dat\n");
  d.run();
  EXPECT_EQ(d.report.bytes(), "\r\n ** 2024-02-01T1  (ABCDEFGHIJKL) " + description.substr(0, 80) + "\r\n");

  // Empty header lines are blank fields.
  Dialogue blank("n\nshort.dat\n");
  blank.run();
  EXPECT_EQ(blank.report.bytes(), "\r\n **               (            ) " + padded("", 80) + "\r\n");
}

// Files the evaluation cannot take. Each is refused where the value stands,
// the records written before are kept and the caller's data are untouched.
TEST_F(CountingFiles, UnusableFilesAreRefusedWithFileLineAndValue) {
  struct Case {
    const char* name;
    const char* background;  // body of the background file; none if null
    const char* sources;     // body of the sources file
    const char* message;
  };
  const char* const good = "1 1\n1.0\n0\n100.0 1\n1 1 1 1 1\n";
  const Case cases[] = {
      {"too many sources", nullptr, "13 1\n", "src.dat, line 4: expected the number of sources from 1 to 12, found 13"},
      {"no source", nullptr, "0 1\n", "src.dat, line 4: expected the number of sources from 1 to 12, found 0"},
      {"too many points", nullptr, "1 31\n", "src.dat, line 4: expected the number of counting points from 1 to 30, found 31"},
      {"no point", nullptr, "1 0\n", "src.dat, line 4: expected the number of counting points from 1 to 30, found 0"},
      {"points not whole", nullptr, "1 2.5\n",
       "src.dat, line 4: expected the number of counting points (a whole number), found \"2.5\""},
      {"zero mass", nullptr, "2 1\n1.0\n0.0\n",
       "src.dat, line 6: expected a positive mass [mg] of source 2, found 0"},
      {"negative mass", nullptr, "1 1\n-1.5\n", "src.dat, line 5: expected a positive mass [mg] of source 1, found -1.5"},
      {"zero time", nullptr, "1 1\n1.0\n0\n0 1\n",
       "src.dat, line 7: expected a positive counting time [s] of source 1, found 0"},
      {"too many repetitions", nullptr, "1 1\n1.0\n0\n100.0 16\n",
       "src.dat, line 7: expected the number of repetitions of source 1 from 1 to 15, found 16"},
      {"no repetition", nullptr, "2 1\n1.0 1.0\n0\n100.0 1\n1 1 1 1 1\n100.0 0\n",
       "src.dat, line 9: expected the number of repetitions of source 2 from 1 to 15, found 0"},
      {"count not a number", nullptr, "1 1\n1.0\n0\n100.0 1\n1 1 1 x1 1\n",
       "src.dat, line 8: expected the counts AB, BC, AC, T, D of repetition 1 at point 1 of source 1 "
       "(a number), found \"x1\""},
      {"file ends early", nullptr, "1 2\n1.0\n0 0\n100.0 1\n1 1 1 1 1\n1 1\n",
       "src.dat ends after line 9: expected the counts AB, BC, AC, T, D of repetition 1 at point 2 of "
       "source 1 (a number)"},
      {"rate beyond single", nullptr, "1 1\n1e-30\n0\n100.0 1\n1 1 1 1 1e300\n",
       "src.dat, line 8: the net count rates per mass of point 1 of source 1 are beyond single "
       "precision; check the counts, the mass and the counting time"},
      {"background points not whole", "1 1.5\n", good,
       "bkg.dat, line 4: expected the number of counting points (a whole number), found \"1.5\""},
      {"no background point", "1 0\n", good,
       "bkg.dat, line 4: expected the number of counting points from 1 to 30, found 0"},
      {"too many background points", "1 31\n", good,
       "bkg.dat, line 4: expected the number of counting points from 1 to 30, found 31"},
      {"background sources negative", "-1 1\n", good,
       "bkg.dat, line 4: expected the number of sources from 0 to 12, found -1"},
      {"background time zero", "0 1\n\n0\n0.0 1\n", good,
       "bkg.dat, line 7: expected a positive background counting time [s], found 0"},
      {"too many background repetitions", "0 1\n\n0\n100 16\n", good,
       "bkg.dat, line 7: expected the number of background repetitions from 1 to 15, found 16"},
      {"no background repetition", "0 1\n\n0\n100 0\n", good,
       "bkg.dat, line 7: expected the number of background repetitions from 1 to 15, found 0"},
      {"background ends early", "0 2\n\n0 0\n100 1\n1 1 1 1 1\n", good,
       "bkg.dat ends after line 8: expected the counts AB, BC, AC, T, D of repetition 1 at point 2 (a number)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_counting("src.dat", c.sources);
    if (c.background) write_counting("bkg.dat", c.background);
    Dialogue d(c.background ? "y\nbkg.dat\nsrc.dat\n" : "n\nsrc.dat\n");
    d.cd.NS = -7;  // untouched by a refused run
    EXPECT_EQ(d.refusal(), c.message);
    EXPECT_EQ(d.cd.NS, -7);
    const std::string echoed = c.background ? "(ID-bkg.dat  ) File bkg.dat" : "(ID-src.dat  ) File src.dat";
    EXPECT_NE(d.report.bytes().find(echoed), std::string::npos) << d.report.bytes();
  }
}

// The shipped example: 2 sources of a tritiated-water solution, 4 points,
// 2 repetitions, with its background.
TEST(ExampleFiles, GiveTheHandComputedRates) {
  Dialogue d("y\nsmall-bkg.dat\nsmall-src.dat\n");
  {
    const orv::testing::WorkingDirectory examples(fs::path(ORVANTIS_SOURCE_DIR) / "examples");
    d.run();
  }

  ASSERT_EQ(d.cd.NS, 2);
  ASSERT_EQ(d.cd.NP, 4);
  EXPECT_EQ(d.cd.MASS(1), 20.0f);
  EXPECT_EQ(d.cd.MASS(2), 25.0f);
  EXPECT_EQ(d.cd.T(1), 100.0f);
  EXPECT_EQ(d.cd.T(2), 50.0f);
  EXPECT_EQ(d.cd.NR(1), 2);
  EXPECT_EQ(d.cd.NR(2), 2);
  // Source 1, point 1, D: background (662 + 718) / 200 = 6.9 cps; counts
  // 36147 and 35859 in 100 s: (360.03 - 6.9) / 20 = 17.6565 cps/mg, and
  // (361.47 - 358.59) / 2 / 20 = 0.072. T: background 1.1 cps, counts 19859
  // and 19741: (198.0 - 1.1) / 20 = 9.845, (198.59 - 197.41) / 40 = 0.0295.
  EXPECT_FLOAT_EQ(d.cd.COUNT(CH_D, 1, 1), 17.6565f);
  EXPECT_FLOAT_EQ(d.cd.ERRC(CH_D, 1, 1), 0.072f);
  EXPECT_FLOAT_EQ(d.cd.COUNT(CH_T, 1, 1), 9.845f);
  EXPECT_FLOAT_EQ(d.cd.ERRC(CH_T, 1, 1), 0.0295f);
  // Source 2, point 4, D: background 6.71 cps, counts 14683 and 14565 in
  // 50 s: (292.48 - 6.71) / 25 = 11.4308, (293.66 - 291.30) / 2 / 25 = 0.0472.
  EXPECT_FLOAT_EQ(d.cd.COUNT(CH_D, 4, 2), 11.4308f);
  EXPECT_FLOAT_EQ(d.cd.ERRC(CH_D, 4, 2), 0.0472f);
}

// The counts kept beside the rates give back the very rates the reader
// returned, so that a propagation that redraws them starts from the data.
TEST(KeptCounts, GiveBackTheRatesOfEveryShippedSet) {
  struct Case {
    const char* answers;
    bool background;
  };
  for (const Case c : {Case{"y\nsmall-bkg.dat\nsmall-src.dat\n", true}, Case{"y\nh3-bkg.dat\nh3-src.dat\n", true},
                       Case{"n\nc14-src.dat\n", false}}) {
    SCOPED_TRACE(c.answers);
    const fs::path home = fs::current_path();
    fs::current_path(fs::path(ORVANTIS_SOURCE_DIR) / "examples");
    orv::testing::Dialogue d(c.answers);
    CountingData cd;
    auto raw = std::make_unique<RawCounts>();
    DATAEXP(d.io, cd, raw.get());
    fs::current_path(home);
    EXPECT_EQ(raw->background, c.background);

    CountingData again = cd;
    for (std::int32_t IS = 1; IS <= cd.NS; ++IS)
      for (std::int32_t L = 1; L <= cd.NP; ++L)
        for (std::int32_t J = 1; J <= NCHANNEL; ++J) again.COUNT(J, L, IS) = again.ERRC(J, L, IS) = -1;
    ASSERT_EQ(rates_from_counts(*raw, again).reason(), nullptr);
    for (std::int32_t IS = 1; IS <= cd.NS; ++IS)
      for (std::int32_t L = 1; L <= cd.NP; ++L)
        for (std::int32_t J = 1; J <= NCHANNEL; ++J) {
          EXPECT_EQ(again.COUNT(J, L, IS), cd.COUNT(J, L, IS)) << J << " " << L << " " << IS;
          EXPECT_EQ(again.ERRC(J, L, IS), cd.ERRC(J, L, IS)) << J << " " << L << " " << IS;
        }
  }
}

TEST_F(CountingFiles, KeptCountsAreTheFileValues) {
  write_counting("bkg.dat", WORKED_BACKGROUND);
  write_counting("src.dat", WORKED_SOURCES);
  Dialogue d("y\nbkg.dat\nsrc.dat\n");
  auto raw = std::make_unique<RawCounts>();
  DATAEXP(d.io, d.cd, raw.get());
  EXPECT_EQ(raw->TMP, 200.0f);
  EXPECT_EQ(raw->NREPS, 2);
  EXPECT_EQ(raw->NPB, 1);
  EXPECT_EQ(raw->BKG(CH_AB, 2, 1), 220.0);
  EXPECT_EQ(raw->BKG(CH_D, 1, 1), 400.0);
  EXPECT_EQ(raw->SRC(CH_AB, 2, 1, 1), 1200.0);
  EXPECT_EQ(raw->SRC(CH_D, 1, 1, 1), 2000.0);
}

}  // namespace
}  // namespace orv
