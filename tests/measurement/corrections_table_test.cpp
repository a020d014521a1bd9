// [decay], [solution], [analysis] and the times of [counting]: read with
// their units, and refused at the place of the value when wrong.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>

#include "measurement_fixture.h"

namespace orv {
namespace {

// h3-src.dat holds three sources.
const std::string kTimes =
    "[counting]\n"
    "sources = \"h3-src.dat\"\n"
    "started = [\"2026-03-11T09:00:00Z\", \"2026-03-11T11:30:00+01:00\", 2026-03-11T14:00:00Z]\n";

std::string measurement(const std::string& tables) {
  return kValid.substr(0, kValid.find("[counting]")) + tables;
}

// Line and column of the place a message names, however it is written.
std::pair<int, int> place_of(const std::string& message) {
  const auto at = message.find("m.toml");
  // The "(accepted)" that refusal returns for a file that was read names no m.toml and gives {0,
  // 0}. No case expects a zero, so a file taken by mistake fails on its place as well.
  if (at == std::string::npos) return {0, 0};
  int numbers[2] = {0, 0};
  std::size_t i = at + 6;
  for (int& n : numbers) {
    while (i < message.size() && !std::isdigit(static_cast<unsigned char>(message[i]))) ++i;
    while (i < message.size() && std::isdigit(static_cast<unsigned char>(message[i]))) n = n * 10 + (message[i++] - '0');
  }
  return {numbers[0], numbers[1]};
}

// Adds nothing to the fixture but a suite name of its own; each test still starts with a new
// scratch folder holding the data table and the two counting files.
class Corrections : public MeasurementFile {};

// One file with every correction filled in, so that each unit conversion and each optional part is
// seen in a single read.
TEST_F(Corrections, AreReadInSecondsWithTheirTimes) {
  const Measurement m = read(measurement(kTimes +
                                         "gap_s = 2.5\ntime = \"real\"\ndead_time_us = 50\n"
                                         "dead_time_uncertainty_us = 0.5\ndead_time_kind = \"non_extending\"\n"
                                         "[decay]\nhalf_life = 12.32\nhalf_life_unit = \"a\"\nhalf_life_uncertainty = 0.02\n"
                                         "reference = \"2026-03-01T12:00:00Z\"\n"
                                         "[solution]\nname = \"H-3 2026\"\ndilution_factor = 1.000234\n"
                                         "dilution_factor_uncertainty = 2e-5\nlaboratory = \"Lab \\\"A\\\"\"\n"
                                         "[analysis]\nkB = \"common\"\n"));
  const auto& c = m.corrections;
  // The three parts are optional and are dereferenced below; ASSERT ends the test here when one is
  // absent.
  ASSERT_TRUE(c.decay && c.clock && c.solution);
  // The unit "a" is a year of 365.2422 days of 86400 s. The uncertainty has no unit key of its own
  // and is converted by the same factor.
  EXPECT_DOUBLE_EQ(c.decay->half_life_s, 12.32 * 365.2422 * 86400);
  EXPECT_DOUBLE_EQ(c.decay->half_life_uncertainty_s, 0.02 * 365.2422 * 86400);
  // Times are seconds from 1970-01-01 UTC: 2026-03-01 is day 20513, and noon adds 12 hours.
  EXPECT_EQ(c.decay->reference.seconds, 20513.0 * 86400 + 12 * 3600);
  ASSERT_EQ(c.clock->started.size(), 3u);
  EXPECT_EQ(c.clock->started[1].seconds - c.clock->started[0].seconds, 5400);  // 10:30 UTC
  EXPECT_EQ(c.clock->started[2].seconds - c.clock->started[0].seconds, 5 * 3600);  // a TOML date-time
  EXPECT_EQ(c.clock->gap_s, 2.5);
  EXPECT_TRUE(c.clock->real_time);
  // Microseconds become seconds, 50 to 50e-6, so the comparison allows for rounding; values kept
  // as written, such as gap_s, are compared exactly.
  EXPECT_DOUBLE_EQ(c.clock->dead_time_s, 50e-6);
  EXPECT_DOUBLE_EQ(c.clock->dead_time_uncertainty_s, 0.5e-6);
  EXPECT_EQ(c.clock->dead_time_kind, DeadTimeKind::non_extending);
  EXPECT_EQ(c.solution->dilution_factor, 1.000234);
  EXPECT_EQ(*c.solution->laboratory, "Lab \"A\"");
  EXPECT_FALSE(c.solution->certificate);
  EXPECT_TRUE(m.common_kB);
  // Without them nothing changes a rate.
  EXPECT_FALSE(read(kValid).corrections.changes_rates());
}

// Each case spoils one value and checks both the place and the words. The column is where the
// value starts, opening quote included: "reference = " has 12 characters, so its value is at
// column 13.
TEST_F(Corrections, AreRefusedAtTheValueWithWhatWasExpected) {
  // A fault inside a list is placed at the element, not at the list: the first alternative starts
  // at column 23, and "poisson" with its quotes, comma and blank takes 11 characters, so the
  // second is at 34. A list of the wrong length is placed at its bracket, as column 11 for
  // `started`.
  const struct {
    std::string tables;
    int line, column;  // of the value refused, counted in the whole file
    const char* says;
  } cases[] = {
      {kTimes + "[decay]\nhalf_life = 14.3\nhalf_life_unit = \"d\"\nreference = \"2026-03-01T12:00:00\"\n", 13, 13,
       "zone"},
      {kTimes + "[decay]\nhalf_life = 14.3\nhalf_life_unit = \"d\"\nreference = 2026-03-01T12:00:00\n", 13, 13, "zone"},
      {kTimes + "[decay]\nhalf_life = -14.3\nreference = \"2026-03-01T12:00:00Z\"\n", 11, 13, "above zero"},
      {kTimes + "[decay]\nhalf_life = 14.3\nhalf_life_unit = \"days\"\nreference = \"2026-03-01T12:00:00Z\"\n", 12, 18,
       "\"d\""},
      {kTimes + "[decay]\nhalf_life = 14.3\nhalf_life_uncertainty = -1\nreference = \"2026-03-01T12:00:00Z\"\n", 12, 25,
       "zero or more"},
      {"[counting]\nsources = \"h3-src.dat\"\nstarted = [\"2026-03-11T09:00:00Z\", \"2026-03-11T10:00:00Z\"]\n", 9, 11,
       "one time per source, 3"},
      {"[counting]\nsources = \"h3-src.dat\"\ndead_time_us = 50\n", 9, 16, "time = \"real\""},
      {"[counting]\nsources = \"h3-src.dat\"\ntime = \"live\"\ndead_time_kind = \"extending\"\n", 10, 18,
       "time = \"real\""},
      {"[counting]\nsources = \"h3-src.dat\"\ntime = \"real\"\ndead_time_us = 0\n", 10, 16, "above zero"},
      {"[counting]\nsources = \"h3-src.dat\"\ntime = \"realtime\"\n", 9, 8, "\"live\""},
      {"[counting]\nsources = \"h3-src.dat\"\ntime = \"real\"\ndead_time_us = 5\ndead_time_kind = \"paralysable\"\n",
       11, 18, "\"extending\""},
      {"[counting]\nsources = \"h3-src.dat\"\ngap_s = -1\n", 9, 9, "zero or more"},
      {"[counting]\nsources = \"h3-src.dat\"\n[solution]\ndilution_factor = 0\n", 10, 19, "above zero"},
      {"[counting]\nsources = \"h3-src.dat\"\n[analysis]\nkB = \"shared\"\n", 10, 6, "\"common\""},
      {"[counting]\nsources = \"h3-src.dat\"\n[uncertainty]\nmodel_alternatives = [\"poisson\", \"bins = 0\"]\n", 10,
       34, "bins from 1"},
      {"[counting]\nsources = \"h3-src.dat\"\n[uncertainty]\nmodel_alternatives = [\"gaussian\"]\n", 10, 23,
       "\"poisson\""},
      {"[counting]\nsources = \"h3-src.dat\"\n[uncertainty]\nmodel_alternatives = [\"spectrum = h3-beat.txt\"]\n",
       10, 23, "h3-beat.txt"},
      {"[counting]\nsources = \"h3-src.dat\"\n[uncertainty]\nmodel_alternatives = [\"spectrum =  \"]\n", 10, 23,
       "the spectrum file after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tables);
    const std::string message = refusal(measurement(c.tables));
    EXPECT_EQ(place_of(message), std::make_pair(c.line, c.column)) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

// The alternative is a text inside a TOML text, so the file name may carry quotes of its own; the
// case of the keyword and the blanks around the parts must not matter either.
TEST_F(Corrections, ASpectrumAlternativeNamesItsFileWithOrWithoutQuotes) {
  dir_.write("h3-beta.txt", "E [keV]  density\n0 1\n18.591 0\n");
  for (const char* written : {"\"spectrum = h3-beta.txt\"", "'spectrum = \"h3-beta.txt\"'", "\" Spectrum=h3-beta.txt \""}) {
    SCOPED_TRACE(written);
    const Measurement m = read(measurement(std::string("[counting]\nsources = \"h3-src.dat\"\n[uncertainty]\n") +
                                           "model_alternatives = [" + written + "]\n"));
    ASSERT_TRUE(m.uncertainty);
    ASSERT_EQ(m.uncertainty->model_alternatives.size(), 1u);
    const ModelAlternative& a = m.uncertainty->model_alternatives[0];
    EXPECT_EQ(a.kind, ModelAlternative::Kind::spectrum);
    EXPECT_EQ(std::filesystem::path(a.spectrum.file).filename(), "h3-beta.txt");
    // A SHA-256 digest written in hexadecimal has 64 digits; the table has two rows under its
    // heading.
    EXPECT_EQ(a.spectrum.sha256.size(), 64u);
    EXPECT_EQ(a.spectrum.table.E.size(), 2u);
  }
}

TEST_F(Corrections, AModelAlternativeIsHeldToWhatTheModelTableIs) {
  // A spectrum to carbon-14's endpoint is not tritium's; a shape factor
  // below zero is no spectrum. Refused at the alternative, as [model] would.
  dir_.write("c14-beta.txt", "E [keV]  density\n0 1\n50 1\n100 0.5\n156.476 0\n");
  // The first file runs to 156.476 keV, far past the 18.591 keV of H-3. The second has a0 = -1 and
  // no other term, so it is negative at every energy.
  const struct {
    const char* alternative;
    const char* says;
  } cases[] = {
      {"\"spectrum = c14-beta.txt\"", "H-3"},
      {"\"shape_factor = [-1, 0, 0, 0]\"", "the shape factor is negative on the spectrum of H-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alternative);
    const std::string message = refusal(measurement(std::string("[counting]\nsources = \"h3-src.dat\"\n") +
                                                    "[uncertainty]\nmodel_alternatives = [\"poisson\", " +
                                                    c.alternative + "]\n"));
    // The valid "poisson" comes first, so the place must be that of the second element and not of
    // the list.
    EXPECT_EQ(place_of(message), std::make_pair(10, 34)) << message;
    EXPECT_NE(message.find("uncertainty.model_alternatives"), std::string::npos) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

// Settings that are well formed one by one and refused for what stands, or does not stand, beside
// them; the message has to name the missing key or the job.
TEST_F(Corrections, NeedTheirCompanionsAndTheActivityJob) {
  // The decay needs the times of the repetitions.
  EXPECT_NE(refusal(measurement("[counting]\nsources = \"h3-src.dat\"\n[decay]\nhalf_life = 5\n"
                                "reference = \"2026-03-01T12:00:00Z\"\n"))
                .find("counting.started"),
            std::string::npos);
  EXPECT_NE(refusal(measurement("[counting]\nsources = \"h3-src.dat\"\ntime = \"real\"\n")).find("dead_time_us"),
            std::string::npos);
  // Written out in full without [counting], because the theoretical job refuses that table too and
  // the test is about [solution].
  const std::string theoretical = "job = \"theoretical\"\nnuclide = \"H-3\"\nscintillator = \"toluene\"\n"
                                  "statistics = \"binomial\"\nL = 0.05\n[solution]\nname = \"x\"\n";
  EXPECT_NE(refusal(theoretical).find("[solution] is not used by the theoretical job"), std::string::npos);
}

}  // namespace
}  // namespace orv
