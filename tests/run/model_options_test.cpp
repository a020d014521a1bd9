// The model options through the run: the set-up takes the bin count and the
// statistics from them, the spectrum and the quenched energies follow them,
// and a kB range keeps a high-energy emitter's run alive. Driven in-process
// in a folder holding the shipped data table.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "core/ending.h"
#include "efficiency/efficiency.h"
#include "memory_dialogue.h"
#include "quenching/quenching.h"
#include "run/jobs.h"
#include "run_binary.h"
#include "sim/sim.h"
#include "spectrum/spectrum.h"
#include "text_lines.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Runs the job of `ws` in a folder with the shipped table, answering from
// the settings on (the start-up is done: IEFF set).
struct InFolder {
  explicit InFolder(const char* tag) : dir(tag) {
    dir.copy_example("DONNE.TAB");
    home = fs::current_path();
    fs::current_path(dir.path());
  }
  ~InFolder() { fs::current_path(home); }
  orv::testing::ScratchDir dir;
  fs::path home;
};

struct Expected {
  Bins EB, SPEB, FE;
};

TEST(ModelOptions, TheTheoreticalJobUsesThem) {
  InFolder f("model");
  // A triangle falling to tritium's endpoint stands for a corrected spectrum.
  SpectrumBranch table;
  table.file = "h3.txt";
  std::istringstream text("E F\n0 1\n18.591 0\n");
  table.table = read_spectrum_table(text, "h3.txt", 2);

  struct Case { const char* what; ModelOptions model; const char* echo; };
  Case cases[4];
  cases[0] = {"Poisson, 2000 bins at their centres", {}, " NCAN = 2000      - the number of intervals in beta spectrum\n *** Distribution Poisson\n"};
  cases[0].model.statistics = Statistics::poisson;
  cases[0].model.bins = 2000;
  cases[0].model.quenched_energy = QuenchedEnergy::centre;
  cases[1] = {"a shape factor", {}, " NCAN =  500      - the number of intervals in beta spectrum\n *** Distribution binomial\n"};
  cases[1].model.shape_factor = {1, -0.5, 0.2, 0};
  cases[2] = {"a tabulated spectrum", {}, " NCAN =  500      - the number of intervals in beta spectrum\n *** Distribution binomial\n"};
  cases[2].model.spectrum = {table};
  cases[3] = {"the classic model", {}, " NCAN =  500      - the number of intervals in beta spectrum\n *** Distribution binomial\n"};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The statistics come with the model: the plan of a measurement file.
    orv::testing::Dialogue d;
    Plan plan;
    plan.job = Job::theoretical;
    plan.nuclide = plan.scintillator = 1;
    plan.L = 0.05;
    plan.model = c.model;
    PlanDecisions planned(plan);
    Io io{d.screen, planned, d.report};
    auto ws = std::make_unique<Workspace>();
    ws->settings.IEFF = Job::theoretical;
    ws->settings.model = c.model;
    Results results;
    run_job(*ws, io, results, 1);
    EXPECT_NE(orv::testing::lf(d.report.bytes()).find(c.echo), std::string::npos) << orv::testing::lf(d.report.bytes());
    EXPECT_EQ(results.inputs.statistics, c.model.statistics);
    EXPECT_EQ(results.model.bins, c.model.bins);
    EXPECT_EQ(results.model.classic(), c.model.classic());

    // Row 15 of the second kB value (ETA0 0.17, inside every law's domain),
    // against the model put together here.
    const Settings& s = ws->settings;
    const std::int32_t NCAN = c.model.bins;
    auto e = std::make_unique<Expected>();
    if (c.model.spectrum.empty())
      ASSERT_EQ(SPECTB(1, 3, -1, 18.591f, 1, c.model.shape_factor, NCAN, e->EB, e->SPEB), nullptr);
    else
      ASSERT_EQ(spectrum_from_tables(c.model.spectrum, 18.591f, NCAN, e->EB, e->SPEB).reason(), nullptr);
    ASSERT_EQ(FJON(NCAN, e->EB, 0.009, s.R, s.H, s.RO, s.ZA, s.EJ, c.model.quenched_energy, e->FE), nullptr);
    ASSERT_EQ(results.theoretical.size(), 1u);
    const TheoreticalRow& row = results.theoretical[0].rows[22 + 14];
    ASSERT_EQ(row.kB, 0.009);
    const double E = row.eta0 / 3;
    double AB, BC, AC, T, D;
    float PHEL;
    ASSERT_EQ(EFFIC2(E, E, E, 0.05, PAR3_of(c.model.statistics), NCAN, e->FE, e->SPEB, AB, BC, AC, T, D, PHEL), nullptr);
    EXPECT_EQ(row.eff_d, D);
    EXPECT_EQ(row.eff_t, T);
    EXPECT_EQ(row.photoelectrons, PHEL);
  }
}

// Phosphorus-32 (1710.66 keV) simulated at kB 0.010 cm/MeV, 50 kBq/g,
// three sources of six points with TDCR from 0.988 to 0.999: the relative
// slopes hardly change with kB: the zero-slope kB runs off to 19 cm/MeV
// and its upper bound to 75 cm/MeV.
class HighEnergyEmitter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ostringstream out, err;
    ASSERT_EQ(sim::sim_main({"--nuclide", "P-32", "--kb", "0.010", "--activity", "50", "--masses", "20,22,24",
                             "--eta0", "0.2,0.02,6", "--time", "100", "--seed", "1", "--sources", "p32.dat"},
                            out, err),
              0)
        << err.str();
  }
  // The activity job with printing option 3, L = 0.05, the final table at
  // the mean kB and no further figure of merit.
  Results run(const ModelOptions& model, std::ostream& err, std::string& failure) {
    orv::testing::Dialogue d("N\np32.dat\nN\nN\nN\nN\nN\nY\nY\nB\nY\n3\n0.05\nY\nN\n");
    std::vector<Warning> kept;
    Notices notices(d.screen, err, kept);
    d.io.notices = &notices;
    auto ws = std::make_unique<Workspace>();
    ws->settings.IEFF = Job::activity;
    ws->settings.model = model;
    Results results;
    try {
      run_job(*ws, d.io, results, 2);
    } catch (const RunFailure& e) {
      failure = e.what();
    }
    return results;
  }
  InFolder folder{"p32"};
};

TEST_F(HighEnergyEmitter, GetsNoResultWithoutAKbRange) {
  std::ostringstream notices;
  std::string failure;
  const Results r = run({}, notices, failure);
  EXPECT_NE(failure.find("the activity run stops at source 1"), std::string::npos) << failure;
  EXPECT_NE(failure.find("kB = 70.09476 cm/MeV"), std::string::npos) << failure;
  // The fits at 19 cm/MeV stopped at their iteration limit; nothing was held.
  EXPECT_NE(notices.str().find("kB = 18.99336 cm/MeV stopped at the iteration limit"), std::string::npos);
  EXPECT_EQ(notices.str().find("kB range"), std::string::npos);
}

TEST_F(HighEnergyEmitter, GetsOneWithARangeAndSaysWhereKbWasHeld) {
  ModelOptions model;
  model.kB_bounded = true;
  model.kB_low = 0.005;
  model.kB_high = 0.020;
  std::ostringstream notices;
  std::string failure;
  const Results r = run(model, notices, failure);
  ASSERT_EQ(failure, "");
  ASSERT_EQ(r.runs.size(), 1u);
  const ActivityRun& run = r.runs[0];
  ASSERT_TRUE(run.complete);
  EXPECT_NEAR(run.solution.activity, 50, 0.5);
  // Every source's kB lies in the range. Where the slopes put it outside,
  // the bounds are the range's ends, and the activity hardly moves across
  // them.
  int held = 0;
  for (const SourceResult& s : run.sources) {
    SCOPED_TRACE(::testing::Message() << "source " << s.number);
    EXPECT_GE(s.zero_slope_kB, 0.005);
    EXPECT_LE(s.zero_slope_kB, 0.020);
    const SlotResult& zero = s.slots[5];
    const SlotResult& plus = s.slots[6];
    const SlotResult& minus = s.slots[7];
    if (zero.kB_held) {
      EXPECT_EQ(plus.kB, 0.005);
      EXPECT_EQ(minus.kB, 0.020);
      EXPECT_NEAR(s.kB_uncertainty, 0.0075, 1e-15);
    }
    EXPECT_LT(std::fabs(plus.activity - minus.activity), 0.002 * s.activity);
    EXPECT_LE(s.activity_uncertainty, 0.002 * s.activity);
    for (const SlotResult& slot : s.slots) {
      if (!slot.kB_held) continue;
      ++held;
      EXPECT_GE(slot.slot, 6);
      EXPECT_TRUE(slot.kB == 0.005 || slot.kB == 0.020);
    }
  }
  ASSERT_GT(held, 0);
  // One notice a held slot, on the notices and among the warnings.
  int noted = 0;
  for (const Warning& w : r.warnings)
    if (w.kind == "kB_held_in_range") {
      ++noted;
      EXPECT_NE(notices.str().find(w.text), std::string::npos);
    }
  EXPECT_EQ(noted, held);
  for (const char* line :
       {" *** Note: source 1, slot 6: the interpolated kB 18.9934 cm/MeV lies outside the kB range "
        ".00500 to .02000 cm/MeV; the slot is evaluated at .02000 cm/MeV.\n",
        " *** Note: source 1, slot 7: the zero-slope kB lies outside the kB range, so this bound is "
        "taken at its end, .00500 cm/MeV (the interpolation gave 74.8876 cm/MeV).\n"})
    EXPECT_NE(notices.str().find(line), std::string::npos) << notices.str();
}

// The measurement file's options reach the run: the report's settings echo,
// and the notices on standard error beside it.
TEST_F(HighEnergyEmitter, AMeasurementFileWithOptionsRunsOnTheBuiltProgram) {
  folder.dir.write("p32.toml",
                   "job = \"activity\"\nnuclide = \"P-32\"\nscintillator = \"Toluene\"\n"
                   "statistics = \"poisson\"\nL = 0.05\n\n[counting]\nsources = \"p32.dat\"\n\n"
                   "[report]\nprinting = 3\n\n[closing]\nfinal_table = false\n\n"
                   "[model]\nbins = 1000\nquenched_energy = \"centre\"\nkB_range = [0.005, 0.020]\n");
  const orv::testing::BinaryRun r = orv::testing::run_orvantis(folder.dir, "", {"run", "p32.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = orv::testing::lf(r.report);
  EXPECT_NE(report.find(" NCAN = 1000      - the number of intervals in beta spectrum\n *** Distribution Poisson\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("MEAN SOLUTION ACTIVITY ="), std::string::npos);
  EXPECT_NE(r.err.find(" *** Note: source 1, slot 6: the interpolated kB "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace orv
