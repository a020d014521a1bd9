// The three certified examples run whole: their results files and pages
// checked against values worked out here from the formulas and from the
// examples' own counting files, and the summary, the reasons and --strict.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "command.h"
#include "run_binary.h"
#include "scratch.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScratchDir;

const std::string SCHEMA = std::string(ORVANTIS_SOURCE_DIR) + "/docs/results.schema.json";
const std::string VALIDATOR = std::string(ORVANTIS_SOURCE_DIR) + "/tests/publish/validate_results.py";

class CertifiedExamples : public ::testing::Test {
 protected:
  CertifiedExamples() : dir_("certified") {
    for (const auto& f : fs::directory_iterator(fs::path(ORVANTIS_SOURCE_DIR) / "examples"))
      dir_.copy_example(f.path().filename().string());
  }
  // Runs `measurement` (a file of the examples, or one written here) and
  // returns its results file.
  json run(const std::string& measurement, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"run", "--results", "r.json", "--html", "r.html"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(measurement);
    fs::remove(dir_.path() / "r.json");
    last_ = testing::run_orvantis(dir_, "", args);
    EXPECT_EQ(last_.status, 0) << last_.err;
    return json::parse(dir_.read("r.json"));
  }
  void validate() {
    const auto v = testing::run_command({"python3", VALIDATOR, SCHEMA, (dir_.path() / "r.json").string()});
    if (v.status == -1) GTEST_SKIP() << "python3 with jsonschema is missing (tools/install-deps test)";
    EXPECT_EQ(v.status, 0) << v.output;
  }
  ScratchDir dir_;
  testing::BinaryRun last_;
};

// The counts of a counting file as the reader takes them: the header, then
// free-format numbers.
struct CountingFile {
  std::int32_t NS = 0, NP = 0;
  std::vector<double> mass;
  std::vector<double> time;
  std::vector<std::int32_t> reps;
  std::vector<std::vector<std::vector<std::array<double, 5>>>> counts;  // [source][point][rep]
};

CountingFile read_counts(const std::string& path, bool background) {
  std::ifstream in(path);
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(in, line);
  CountingFile f;
  in >> f.NS >> f.NP;
  f.mass.resize(std::size_t(f.NS));
  for (double& m : f.mass) in >> m;
  for (std::int32_t L = 0; L < f.NP; ++L) in >> line;
  for (std::int32_t IS = 0; IS < (background ? 1 : f.NS); ++IS) {
    double T;
    std::int32_t NR;
    in >> T >> NR;
    f.time.push_back(T);
    f.reps.push_back(NR);
    f.counts.emplace_back(std::size_t(f.NP), std::vector<std::array<double, 5>>(std::size_t(NR)));
    for (auto& point : f.counts.back())
      for (auto& rep : point)
        for (double& c : rep) in >> c;
  }
  return f;
}

// The live fraction of an extending dead time by bisection on m = n exp(-n tau).
double extending_live(double m, double tau) {
  double lo = m, hi = 1 / tau;
  for (int i = 0; i < 200; ++i) {
    const double n = (lo + hi) / 2;
    (n * std::exp(-n * tau) < m ? lo : hi) = n;
  }
  return m / lo;
}

TEST_F(CertifiedExamples, Phosphorus32IsTakenToItsReferenceTimeThroughDeadTimeAndDecay) {
  const json r = run("p32-decay.toml");
  validate();
  const CountingFile src = read_counts((dir_.path() / "p32-src.dat").string(), false);
  const CountingFile bkg = read_counts((dir_.path() / "p32-bkg.dat").string(), true);
  const double tau = 50e-6, lambda = std::log(2.0) / (14.268 * 86400);
  const double reference = 1772366400;  // 2026-03-01T12:00:00Z
  const double started[] = {1773219600, 1773228600, 1773237600};  // 09:00, 11:30, 14:00 on 2026-03-11
  // Background D rate of each point, each repetition over its own live fraction.
  std::vector<double> bkg_D(std::size_t(bkg.NP));
  for (std::int32_t L = 0; L < bkg.NP; ++L)
    for (const auto& rep : bkg.counts[0][std::size_t(L)])
      bkg_D[std::size_t(L)] += rep[4] / extending_live(rep[4] / bkg.time[0], tau) / bkg.time[0] / bkg.reps[0];

  const json& sources = r["runs"][0]["sources"];
  for (std::int32_t IS = 0; IS < src.NS; ++IS) {
    const double T = src.time[std::size_t(IS)];
    const std::int32_t NR = src.reps[std::size_t(IS)];
    for (std::int32_t L = 0; L < src.NP; ++L) {
      double D = 0;
      for (std::int32_t I = 0; I < NR; ++I) {
        const auto& c = src.counts[std::size_t(IS)][std::size_t(L)][std::size_t(I)];
        const double t0 = started[IS] + double(L * NR + I) * (T + 2.0);
        const double decay = std::exp(lambda * (t0 - reference)) * lambda * T / (1 - std::exp(-lambda * T));
        D += (c[4] / extending_live(c[4] / T, tau) / T - bkg_D[std::size_t(L)]) / src.mass[std::size_t(IS)] * decay / NR;
      }
      // A point's activity is its D rate per mass over the D efficiency.
      const json& p = sources[std::size_t(IS)]["slots"][5]["points"][std::size_t(L)];
      EXPECT_NEAR(p["activity"].get<double>() * p["efficiency"]["D"].get<double>() / D, 1, 2e-7)
          << "source " << IS + 1 << ", point " << L + 1;
    }
  }
  const json& h = r["result"];
  EXPECT_EQ(h["reference_time"], "2026-03-01T12:00:00Z");
  EXPECT_NEAR(h["value"].get<double>(), 61.80, 0.2);  // the truth the counts were simulated from
  EXPECT_EQ(r["decay"]["half_life_s"].get<double>(), 14.268 * 86400);
  EXPECT_EQ(r["counting_clock"]["dead_time_kind"], "extending");
  EXPECT_EQ(r["solution"]["certificate"], "EX-2026-032");
  EXPECT_EQ(r["traceability"]["counting_files"][1]["identification"], "P32-SIM-01");
  EXPECT_EQ(r["traceability"]["counting_files"][1]["date"], "2026-03-11");
  EXPECT_EQ(r["traceability"]["measurement_file"]["path"], "p32-decay.toml");
  // The budget holds the half-life and the dead time as inputs of their own.
  std::vector<std::string> rows;
  for (const json& row : r["uncertainty"]["components"]) rows.push_back(row["name"]);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "half-life"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "dead time of the counter"), rows.end());
  // The report says what it corrected, after the settings.
  const std::string report = dir_.read("CALC.RES");
  EXPECT_LT(report.find("Distribution binomial"), report.find("Decay corrected to 2026-03-01T12:00:00Z"));
  const std::string page = dir_.read("r.html");
  EXPECT_NE(page.find("at 2026-03-01T12:00:00Z"), std::string::npos);
  EXPECT_NE(page.find("certificate EX-2026-032"), std::string::npos);
}

TEST_F(CertifiedExamples, Plutonium241ModelComponentIsTheLargestShiftOfTheAlternativesOwnRuns) {
  const json r = run("pu241-model.toml");
  validate();
  const json& m = r["model_uncertainty"];
  ASSERT_EQ(m["alternatives"].size(), 3u);
  const double nominal = m["nominal"].get<double>();
  // Each alternative as the chosen model of its own run, with the model of
  // the example as its one alternative: its nominal is the example's value
  // for it, and the example's nominal its alternative's.
  const std::string base = dir_.read("pu241-model.toml");
  const std::string head = base.substr(0, base.find("[uncertainty]"));
  const struct {
    std::string alternative, change, back;
  } cases[] = {
      {"poisson", "statistics = \"poisson\"", "binomial"},
      {"centre", "statistics = \"binomial\"\n[model]\nquenched_energy = \"centre\"", "upper_edge"},
      {"shape_factor = [1, -1.9582, 0.96078, 0]",
       "statistics = \"binomial\"\n[model]\nshape_factor = [1, -1.9582, 0.96078, 0]", "shape_factor = [1, 0, 0, 0]"},
  };
  double largest = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.alternative);
    EXPECT_EQ(m["alternatives"][i]["alternative"], c.alternative);
    std::string own = head;
    own.replace(own.find("statistics = \"binomial\""), std::string("statistics = \"binomial\"").size(), "");
    // Tables after the keys at the top: the changed choice goes first.
    own = c.change.substr(0, c.change.find('\n')) + "\n" + own +
          (c.change.find('\n') == std::string::npos ? "" : c.change.substr(c.change.find('\n') + 1) + "\n");
    own += "[uncertainty]\nmodel_alternatives = [\"" + c.back + "\"]\n";
    dir_.write("own.toml", own);
    const json o = run("own.toml");
    const double value = m["alternatives"][i]["value"].get<double>();
    EXPECT_NEAR(o["model_uncertainty"]["nominal"].get<double>(), value, 1e-9 * value);
    EXPECT_NEAR(o["model_uncertainty"]["alternatives"][0]["value"].get<double>(), nominal, 1e-9 * nominal);
    largest = std::max(largest, std::fabs(value - nominal));
  }
  EXPECT_DOUBLE_EQ(m["half_width"].get<double>(), largest);
  // A rectangular component of that half-width on the solution: its
  // relative standard uncertainty the half-width over sqrt(3).
  bool found = false;
  for (const json& row : r["uncertainty"]["components"])
    if (row["name"] == "model") {
      found = true;
      EXPECT_NEAR(row["relative_standard_uncertainty_percent"].get<double>(), 100 * largest / nominal / std::sqrt(3.0),
                  1e-9);
    }
  EXPECT_TRUE(found);
  EXPECT_NE(dir_.read("r.html").find("The model's alternatives"), std::string::npos);
}

TEST_F(CertifiedExamples, ASpectrumFileAlternativeIsTheRunWithThatSpectrumChosen) {
  // A plain allowed shape without the Fermi function, sqrt(E) (Q - E)^2, to
  // Pu-241's endpoint: a tabulated spectrum that differs from the computed one.
  std::ostringstream table;
  table << "E [keV]  density\n";
  for (std::int32_t i = 0; i <= 208; ++i) {
    const double e = 0.1 * i;
    table << e << " " << std::sqrt(e) * (20.8 - e) * (20.8 - e) << "\n";
  }
  dir_.write("pu241-plain.txt", table.str());
  const std::string base = dir_.read("pu241-model.toml");
  const std::string head = base.substr(0, base.find("[uncertainty]"));
  dir_.write("alt.toml", head + "[uncertainty]\nmodel_alternatives = [\"spectrum = pu241-plain.txt\"]\n");
  const json r = run("alt.toml");
  validate();
  dir_.write("own.toml", head + "[model]\nspectrum = \"pu241-plain.txt\"\n");
  const json own = run("own.toml");
  const json& m = r["model_uncertainty"];
  ASSERT_EQ(m["alternatives"].size(), 1u);
  EXPECT_EQ(m["alternatives"][0]["alternative"], "spectrum = pu241-plain.txt");
  EXPECT_TRUE(m["alternatives"][0]["failure"].is_null());
  const double value = m["alternatives"][0]["value"].get<double>();
  const double chosen = own["runs"][0]["converged"]["solution"]["activity"].get<double>();
  EXPECT_NEAR(value, chosen, 1e-9 * chosen);
  EXPECT_DOUBLE_EQ(m["half_width"].get<double>(), std::fabs(value - m["nominal"].get<double>()));
  EXPECT_GT(m["half_width"].get<double>(), 0);

  // A file that is not there is refused where it is named.
  dir_.write("gone.toml", head + "[uncertainty]\nmodel_alternatives = [\"spectrum = nothing.txt\"]\n");
  const auto gone = testing::run_orvantis(dir_, "", {"run", "gone.toml"});
  EXPECT_NE(gone.status, 0);
  EXPECT_NE(gone.err.find("gone.toml:"), std::string::npos) << gone.err;
  EXPECT_NE(gone.err.find("nothing.txt"), std::string::npos) << gone.err;
}

TEST_F(CertifiedExamples, ATerminalShowsTheTrialsAsTheyGoAndTheResultAfterTheClassicScreen) {
  std::string m = dir_.read("h3-budget.toml");
  m.replace(m.find("# monte_carlo_trials = 10000"), std::string("# monte_carlo_trials = 10000").size(),
            "monte_carlo_trials = 2000");
  dir_.write("mc.toml", m);
  const auto pipe = testing::run_orvantis(dir_, "", {"run", "mc.toml"});
  ASSERT_EQ(pipe.status, 0) << pipe.err;
  EXPECT_EQ(pipe.out.find("Result ("), std::string::npos);
  EXPECT_EQ(pipe.err.find("Monte Carlo ["), std::string::npos) << "progress in a pipe";

  const auto shown = testing::run_orvantis_on_terminal(dir_, {"run", "mc.toml"});
  ASSERT_EQ(shown.status, 0) << shown.out;
  const std::string& t = shown.out;
  // The classic screen and the trials' bar to its end (the budget comes
  // before the final table); then the result with its method, k and p, and
  // its interval.
  const auto classic = t.find("MEAN SOLUTION ACTIVITY =");
  const auto done = t.find("] 2000/2000");
  const auto result = t.find("Result (");
  ASSERT_NE(classic, std::string::npos) << t;
  ASSERT_NE(done, std::string::npos) << t;
  ASSERT_NE(result, std::string::npos) << t;
  EXPECT_LT(classic, result);
  EXPECT_LT(done, result);
  EXPECT_LT(t.find(" Monte Carlo ["), done);
  const std::string summary = t.substr(result);
  EXPECT_NE(summary.find("k = "), std::string::npos) << summary;
  EXPECT_NE(summary.find("p = 95 %"), std::string::npos) << summary;
  EXPECT_NE(summary.find("kBq/g"), std::string::npos) << summary;
  // Every line of the classic screen is on the terminal too.
  std::istringstream lines(pipe.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) EXPECT_NE(t.find(line), std::string::npos) << line;
}

TEST_F(CertifiedExamples, Sulfur35TakesEverySourceAtTheWeightedMeanOfTheirKb) {
  const json r = run("s35-common-kb.toml");
  validate();
  const json& k = r["consistency"]["kB"];
  const json& c = r["common_kB"];
  ASSERT_TRUE(c.is_object());
  // The weighted mean and chi-squared of the sources' kB values worked out
  // here. The file holds the classic zero-slope kB values; the test is made
  // on the converged ones, a few parts in a thousand away, hence the margins.
  const json& sources = r["runs"][0]["sources"];
  ASSERT_EQ(sources.size(), 4u);
  double sw = 0, swx = 0;
  std::vector<double> x, u;
  for (const json& s : sources) {
    x.push_back(s["zero_slope_kB"].get<double>());
    u.push_back(s["kB_uncertainty"].get<double>());
  }
  for (std::size_t i = 0; i < x.size(); ++i) sw += 1 / (u[i] * u[i]), swx += x[i] / (u[i] * u[i]);
  EXPECT_NEAR(k["weighted_mean"].get<double>(), swx / sw, 2e-5);
  double chi2 = 0;
  for (std::size_t i = 0; i < x.size(); ++i) chi2 += std::pow((x[i] - k["weighted_mean"].get<double>()) / u[i], 2);
  EXPECT_NEAR(k["chi_squared"].get<double>(), chi2, 0.05 * chi2);
  EXPECT_EQ(k["degrees_of_freedom"], 3);
  EXPECT_NEAR(k["birge_ratio"].get<double>(), std::sqrt(k["chi_squared"].get<double>() / 3), 1e-12);
  EXPECT_EQ(c["kB"], k["weighted_mean"]);
  double mean = 0;
  for (const json& a : c["activities"]) mean += a.get<double>() / 4;
  EXPECT_NEAR(c["solution"].get<double>(), mean, 1e-12 * mean);
  EXPECT_NEAR(r["result"]["value"].get<double>(), mean, 1e-12 * mean);
  // Source 1's zero-slope kB lies below the listed values: said and kept.
  EXPECT_FALSE(r["result"]["valid"].get<bool>());
  EXPECT_EQ(r["result"]["reasons"][0]["code"], "kb_extrapolated");
  EXPECT_NE(last_.err.find(" *** Warning: the zero-slope kB of source 1"), std::string::npos) << last_.err;
  // Asked for with [analysis], the kB test follows the classic screen.
  EXPECT_NE(last_.out.find("kB of the sources: weighted mean"), std::string::npos);
}

TEST_F(CertifiedExamples, QuietShowsOnlyTheSummaryAndStrictRefusesWhatShouldNotBeSigned) {
  run("s35-common-kb.toml", {"--quiet"});
  const std::string& out = last_.out;
  EXPECT_EQ(out.find("ITER"), std::string::npos) << out;
  EXPECT_EQ(out.find("UNCERTAINTY BUDGET"), std::string::npos);
  EXPECT_NE(out.find("MEAN SOLUTION ACTIVITY ="), std::string::npos) << out;
  EXPECT_NE(out.find("Result (GUM, converged analysis): "), std::string::npos) << out;
  EXPECT_NE(out.find("Not to be signed:"), std::string::npos) << out;
  EXPECT_NE(out.find(" warning"), std::string::npos) << out;

  // In a pipe without --quiet the screen is the classic one, with no summary.
  run("cl36-activity.toml");
  EXPECT_EQ(last_.out.find("Result ("), std::string::npos);
  const auto strict = testing::run_orvantis(dir_, "", {"run", "--strict", "cl36-activity.toml"});
  EXPECT_EQ(strict.status, 4) << strict.err;
  EXPECT_NE(strict.err.find(" *** Warning: the zero-slope kB of source 2"), std::string::npos) << strict.err;
}

}  // namespace
}  // namespace orv
