// The round trip: counts simulated from a known activity concentration and
// kB go through the whole activity run of the built program, and the
// printed results must give back the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "core/input.h"
#include "run_binary.h"
#include "sim_fixture.h"

namespace orv::sim {
namespace {

struct Truth {
  const char* name;
  const char* nuclide;
  const char* pick;  // the answers that take the nuclide from the table
  const char* statistics;
  bool background;
  double activity;  // [kBq/g]
  double kB;        // [cm/MeV]
  const char* eta0;
  const char* time;  // [s] per repetition
};

void PrintTo(const Truth& t, std::ostream* os) { *os << t.name; }

class RoundTrip : public ::testing::TestWithParam<Truth> {};

// The blank-separated words of the first report line that starts with
// `start`, after it.
std::vector<std::string> words_after(const std::string& report, const std::string& start) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(start, 0) != 0) continue;
    std::istringstream in(line.substr(start.size()));
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
  }
  return {};
}

// The printed number, or NaN when the field is not a number (asterisks).
double number(const std::vector<std::string>& words, std::size_t i) {
  return i < words.size() ? parse_real64(words[i]).value_or(NAN) : NAN;
}

TEST_P(RoundTrip, ThePrintedResultsGiveBackTheSimulatedActivityAndKb) {
  const Truth& t = GetParam();
  orv::testing::ScratchDir dir("roundtrip");
  dir.copy_example("DONNE.TAB");
  const auto at = [&](const char* name) { return (dir.path() / name).string(); };

  // Twelve sources, each counted well enough that its own zero-slope kB is
  // found, so that the spread of the sources makes a fair uncertainty.
  std::vector<std::string> args = {"--table", at("DONNE.TAB"), "--nuclide", t.nuclide, "--statistics",
                                   t.statistics, "--kb", std::to_string(t.kB), "--activity",
                                   std::to_string(t.activity), "--masses",
                                   "18,19,20,21,22,23,24,25,26,27,28,29", "--eta0", t.eta0, "--time", t.time,
                                   "--repetitions", "3", "--seed", "1", "--sources", at("src.dat")};
  if (t.background) args = testing::with(args, {"--background", "3,2.8,3,1", "--background-file", at("bkg.dat")});
  const auto sim = testing::simulate(args);
  ASSERT_EQ(sim.status, 0) << sim.err;

  const std::string answers = std::string("2\n1\n") + (t.background ? "Y\nbkg.dat\n" : "N\n") + "src.dat\n" +
                              t.pick + "Y\n" + (t.statistics[0] == 'b' ? "B" : "P") + "\nY\n3\n0.05\nY\nN\n";
  // The dialogue offers binomial and Polya; Poisson statistics is the
  // measurement file's.
  dir.write("m.toml", std::string("job = \"activity\"\nnuclide = \"") + t.nuclide +
                          "\"\nscintillator = 1\nstatistics = \"" + t.statistics + "\"\nL = 0.05\n\n[counting]\n" +
                          (t.background ? "background = \"bkg.dat\"\n" : "") +
                          "sources = \"src.dat\"\n\n[report]\nprinting = 3\n");
  const bool dialogue = std::string(t.statistics) != "poisson";
  const auto run = dialogue ? orv::testing::run_orvantis(dir, answers)
                            : orv::testing::run_orvantis(dir, "", {"run", "m.toml"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = orv::testing::lf(run.report);

  // "          MEAN SOLUTION ACTIVITY =    A +-  u kBq/g ..." and " MEAN    A +-  u     kB"
  const auto solution = words_after(report, "          MEAN SOLUTION ACTIVITY =");
  const auto mean = words_after(report, " MEAN ");
  const double A = number(solution, 0), u = number(solution, 2), kB = number(mean, 3);
  ASSERT_TRUE(std::isfinite(A) && std::isfinite(u) && std::isfinite(kB)) << report;
  std::cout << t.name << ": activity " << A << " +- " << u << " kBq/g (truth " << t.activity << ", "
            << 100 * (A - t.activity) / t.activity << " %, " << (A - t.activity) / u << " u), mean kB " << kB
            << " cm/MeV (truth " << t.kB << ", " << 100 * (kB - t.kB) / t.kB << " %)\n";

  EXPECT_LE(std::fabs(A - t.activity), 3 * u) << "more than three printed standard uncertainties";
  EXPECT_LE(std::fabs(A - t.activity), 0.01 * t.activity) << "more than 1 %";
  EXPECT_LE(std::fabs(kB - t.kB), 0.25 * t.kB) << "mean zero-slope kB more than 25 % off";
}

INSTANTIATE_TEST_SUITE_P(
    Truths, RoundTrip,
    ::testing::Values(
        Truth{"TritiumBinomial", "H-3", "Y\n", "binomial", true, 30.0, 0.010, "0.20,0.06,8", "600"},
        Truth{"TritiumPolya", "H-3", "Y\n", "polya", true, 30.0, 0.010, "0.20,0.06,8", "600"},
        Truth{"CarbonBinomial", "C-14", "N\nY\n", "binomial", false, 100.0, 0.010, "0.20,0.03,8", "100"},
        Truth{"CarbonPolya", "C-14", "N\nY\n", "polya", false, 100.0, 0.010, "0.20,0.03,8", "100"},
        Truth{"TritiumPoisson", "H-3", "", "poisson", true, 30.0, 0.010, "0.20,0.06,8", "600"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::sim
