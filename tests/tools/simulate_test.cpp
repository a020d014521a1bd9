// The simulated counting files: read back by the program's counting-data
// reader, with the rates of the model in every channel, the coincidence
// identity in every repetition, and the same bytes for the same seed.
#include "sim/simulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "counting/counting.h"
#include "core/input.h"
#include "core/output.h"
#include "memory_dialogue.h"
#include "sim_fixture.h"

namespace orv::sim {
namespace {

using testing::InScratchDir;
using testing::simulate;
using testing::with;

// C-14 at three points with unequal photomultipliers, so that the three
// double channels differ, two sources with their own times and repetitions,
// and a background counted longer than the sources.
const std::vector<std::string> ARGS = {
    "--nuclide", "C-14", "--kb", "0.012", "--activity", "200", "--masses", "20,30.12346", "--time", "100,50",
    "--repetitions", "4,2", "--point", "0.09,0.06,0.03", "--point", "0.05,0.04,0.03", "--point", "0.02,0.015,0.01",
    "--background", "5,4,3,1", "--background-time", "500", "--background-repetitions", "3",
    "--sources", "s.dat", "--background-file", "b.dat"};

CountingData read_with_the_program(const std::string& answers) {
  orv::testing::Dialogue d(answers);
  CountingData cd;
  DATAEXP(d.io, cd);
  return cd;
}

// The lines of five whole numbers of a counting file: one per repetition.
std::vector<Counts> count_lines(const std::string& text) {
  std::vector<Counts> lines;
  std::istringstream in(text);
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 7) continue;  // header, numbers of sources and points, masses, point values
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string x; fields >> x;) f.push_back(x);
    if (f.size() != 5) continue;  // a time and repetitions line
    Counts c{};
    for (std::size_t k = 0; k < 5; ++k) c[k] = std::stoll(f[k]);
    lines.push_back(c);
  }
  return lines;
}

TEST_F(InScratchDir, TheFilesGiveTheReaderTheRatesOfTheModelInEveryChannel) {
  ASSERT_EQ(simulate(ARGS).status, 0);
  const CountingData cd = read_with_the_program("Y\nb.dat\ns.dat\n");
  ASSERT_EQ(cd.NS, 2);
  ASSERT_EQ(cd.NP, 3);
  EXPECT_EQ(cd.MASS(2), 30.1235f);  // as written, with four decimals
  EXPECT_EQ(cd.T(2), 50.0f);
  EXPECT_EQ(cd.NR(1), 4);
  EXPECT_EQ(cd.NR(2), 2);

  const Plan p = make_plan(parse_options(ARGS));
  const std::vector<PointModel> models = point_models(p);
  const double background[5] = {5, 4, 3, 1, 5 + 4 + 3 - 2 * 1};
  for (std::int32_t IS = 1; IS <= 2; ++IS) {
    for (std::int32_t IP = 1; IP <= 3; ++IP) {
      const PointModel& m = models[std::size_t(IP - 1)];
      const double eff[5] = {m.CEAB, m.CEBC, m.CEAC, m.CET, m.CED};
      for (std::int32_t c = 1; c <= 5; ++c) {
        const double mass = cd.MASS(IS), t = double(cd.T(IS)) * cd.NR(IS);
        const double expected = 200 * eff[c - 1];  // net rate per mass [cps/mg]
        // Poisson scatter of the source counts and of the background subtracted.
        const double sd = std::sqrt((expected * mass + background[c - 1]) / t + background[c - 1] / 1500) / mass;
        EXPECT_NEAR(cd.COUNT(c, IP, IS), expected, 5 * sd) << "channel " << c << ", point " << IP << ", source " << IS;
      }
    }
  }

  // The background file holds counts of its own rates: 3 points x 3 repetitions of 500 s.
  const std::vector<Counts> lines = count_lines(read("b.dat"));
  ASSERT_EQ(lines.size(), 9u);
  for (std::size_t c = 0; c < 5; ++c) {
    double sum = 0;
    for (const Counts& n : lines) sum += double(n[c]);
    EXPECT_NEAR(sum / 4500, background[c], 5 * std::sqrt(background[c] / 4500)) << "background channel " << c + 1;
  }
}

TEST_F(InScratchDir, EveryRepetitionKeepsTheCoincidenceIdentity) {
  ASSERT_EQ(simulate(ARGS).status, 0);
  for (const char* file : {"s.dat", "b.dat"}) {
    const std::vector<Counts> lines = count_lines(read(file));
    EXPECT_EQ(lines.size(), std::string(file) == "s.dat" ? 3u * 4 + 3u * 2 : 3u * 3) << file;
    for (const Counts& c : lines) {
      EXPECT_EQ(c[4], c[0] + c[1] + c[2] - 2 * c[3]) << file;  // D = AB + BC + AC - 2T
      EXPECT_LE(c[3], std::min({c[0], c[1], c[2]})) << file;
    }
  }
}

TEST_F(InScratchDir, OneSeedGivesOneSetOfFilesAndTheBackgroundDrawsApart) {
  ASSERT_EQ(simulate(ARGS).status, 0);
  const std::string sources = read("s.dat"), background = read("b.dat");

  const std::vector<std::string> again = with(ARGS, {"--force"});
  ASSERT_EQ(simulate(again).status, 0);
  EXPECT_EQ(read("s.dat"), sources);
  EXPECT_EQ(read("b.dat"), background);

  ASSERT_EQ(simulate(with(again, {"--seed", "2"})).status, 0);
  EXPECT_NE(read("s.dat"), sources);
  EXPECT_NE(read("b.dat"), background);

  // The background has its own stream: counting it differently leaves the
  // sources' counts as they were.
  ASSERT_EQ(simulate(with(again, {"--background-repetitions", "5"})).status, 0);
  EXPECT_EQ(read("s.dat"), sources);
  EXPECT_NE(read("b.dat"), background);
}

TEST_F(InScratchDir, ValuesGivenOnTheCommandLineSimulateAsTheTableEntriesHoldingThem) {
  const std::vector<std::string> common = {"--kb", "0.01", "--activity", "30", "--masses", "20",
                                           "--eta0", "0.2,0.1,3", "--description", "same"};
  ASSERT_EQ(simulate(with(common, {"--nuclide", "H-3", "--scintillator", "1"})).status, 0);
  const std::string from_table = read("sim-src.dat");
  // H-3 and the first scintillator of the shipped table, with no table at hand.
  ASSERT_EQ(simulate(with(common, {"--nuclide", "H-3", "--nuclide-data", "3,1,-1,18.591", "--scintillator-data",
                                   "1.25,2.037,0.867,0.5426,0.0643", "--table", "NONE.TAB", "--force"}))
                .status,
            0);
  EXPECT_EQ(read("sim-src.dat"), from_table);
}

TEST_F(InScratchDir, TheHeadersCarryTheTextsGivenOrTheTruth) {
  ASSERT_EQ(simulate({"--nuclide", "c-14", "--kb", "0.012", "--activity", "200", "--masses", "20", "--eta0",
                      "0.2,0.1,3", "--statistics", "polya", "--seed", "42", "--background", "5,4,3,1", "--id",
                      "C14-2025-07", "--date", "03.07.2025"})
                .status,
            0);
  std::istringstream s(read("sim-src.dat")), b(read("sim-bkg.dat"));
  std::string line;
  const std::vector<std::string> sources_head = {
      "C14-2025-07", "C-14     03.07.2025",
      "Simulated C-14: kB 0.012 cm/MeV, L 0.05, Polya, 200 kBq/g, seed 42", "1 3", "20.0000", ".2000 .1500 .1000",
      "100.00 3"};
  for (const std::string& expected : sources_head) {
    std::getline(s, line);
    EXPECT_EQ(line, expected);
  }
  const std::vector<std::string> background_head = {
      "SIM-BACKGROUND", "C-14     03.07.2025", "Simulated background: AB 5, BC 4, AC 3, T 1 cps at every point, seed 42",
      "1 3", "20.0000", ".2000 .1500 .1000", "100.00 3"};
  for (const std::string& expected : background_head) {
    std::getline(b, line);
    EXPECT_EQ(line, expected);
  }
}

// The mean counts of a repetition as a counter gives them: the decays of its
// interval from the activity at the reference time, and every pattern
// counted only while the counter is live after a D event.
TEST(RepetitionMeans, CountTheDecaysOfTheIntervalThroughTheDeadTime) {
  Plan p;
  p.activity = 50;  // [decays per second per mg]
  const std::array<double, 4> per_decay = {0.1, 0.1, 0.1, 0.6}, background = {2, 2, 2, 1};
  const double T = 100;
  // No clock: the classic constant rates.
  const auto plain = repetition_means(p, per_decay, background, 0, T);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(plain[k], 50 * per_decay[k] * T + background[k] * T);
  // Decay: 10 days after the reference, 100 s long: the integral of the activity.
  const double lambda = std::log(2.0) / (14.268 * 86400);
  p.lambda = lambda;
  p.reference = 1000;
  const double t0 = 1000 + 10 * 86400;
  const auto decayed = repetition_means(p, per_decay, background, t0, T);
  const double decays = 50 * (std::exp(-lambda * (t0 - 1000)) - std::exp(-lambda * (t0 + T - 1000))) / lambda;
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(decayed[k], decays * per_decay[k] + background[k] * T, 1e-9);
  // An extending dead time: every pattern over exp(-n tau), n the true D rate.
  p.lambda.reset();
  p.dead_time_s = 50e-6;
  const auto dead = repetition_means(p, per_decay, background, 0, T);
  const double n = 50 * 0.9 + 7;
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(dead[k], (50 * per_decay[k] + background[k]) * T * std::exp(-n * 50e-6), 1e-9);
  p.dead_time_extending = false;
  const auto non = repetition_means(p, per_decay, background, 0, T);
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(non[k], (50 * per_decay[k] + background[k]) * T / (1 + n * 50e-6), 1e-9);
}

}  // namespace
}  // namespace orv::sim
