// The round trip: counts simulated from a known activity concentration and
// kB go through the whole activity run of the built program, and the
// printed results must give back the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <regex>

#include "run/input.h"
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

// The printed number of the first group of `pattern` in the report.
std::vector<double> printed(const std::string& report, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(report, m, std::regex(pattern))) return {};
  std::vector<double> v;
  for (std::size_t i = 1; i < m.size(); ++i) {
    const auto x = parse_real64(m[i].str());
    if (!x) return {};
    v.push_back(*x);
  }
  return v;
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
  if (t.background) args = test::with(args, {"--background", "3,2.8,3,1", "--background-file", at("bkg.dat")});
  const auto sim = test::simulate(args);
  ASSERT_EQ(sim.status, 0) << sim.err;

  const std::string answers = std::string("2\n1\n") + (t.background ? "Y\nbkg.dat\n" : "N\n") + "src.dat\n" +
                              t.pick + "Y\n" + (t.statistics[0] == 'b' ? "B" : "P") + "\nY\n3\n0.05\nY\nN\n";
  const auto run = orv::testing::run_orvantis(dir, answers);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = orv::testing::lf(run.report);

  const auto solution = printed(report, "MEAN SOLUTION ACTIVITY = +(\\S+) \\+- *(\\S+) kBq/g");
  const auto mean = printed(report, "\n MEAN +\\S+ \\+- *\\S+ +(\\S+)\n");
  ASSERT_EQ(solution.size(), 2u) << report;
  ASSERT_EQ(mean.size(), 1u) << report;
  const double A = solution[0], u = solution[1], kB = mean[0];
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
        Truth{"CarbonPolya", "C-14", "N\nY\n", "polya", false, 100.0, 0.010, "0.20,0.03,8", "100"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::sim
