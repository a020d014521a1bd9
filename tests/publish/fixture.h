// A small hand-made set of results: one complete activity run of two sources
// with three points at each of the eight kB slots, an iteration limit, a
// dropped interpolation point, and a final theoretical table. The numbers are
// plausible for tritium, chosen so that full precision shows (many digits)
// and so that a value the model does not define (NaN) occurs.
#pragma once

#include <memory>
#include <cmath>

#include "core/results.h"

namespace orv::testing {

inline SlotResult fixture_slot(std::int32_t slot, double kB, double base) {
  SlotResult k;
  k.slot = slot;
  k.complete = true;
  k.kB = kB;
  const double tdcr[3] = {0.52812345678901234, 0.41234567890123456, 0.29611111111111111};
  for (int i = 0; i < 3; ++i) {
    PointResult p;
    p.point = i + 1;
    p.tdcr = tdcr[i];
    p.eta[0] = 0.061 - 0.01 * i;
    p.eta[1] = 0.059 - 0.01 * i;
    p.eta[2] = 0.057 - 0.01 * i;
    p.eff_ab = 0.41 - 0.05 * i;
    p.eff_bc = 0.40 - 0.05 * i;
    p.eff_ac = 0.39 - 0.05 * i;
    p.eff_t = 0.30 - 0.06 * i;
    p.eff_d = 0.5680123456789 - 0.07 * i;
    p.photoelectrons = 3.217f - 0.5f * i;
    p.activity = base + 0.1234567890123 * i;
    p.activity_uncertainty = 0.21 + 0.01 * i;
    p.diff = 1e-7 * (i - 1);
    p.iterations = 40 + i;
    p.evaluations = 90 + 3 * i;
    k.points.push_back(p);
  }
  k.activity = base + 0.1234567890123;
  k.sigma = 0.0712345678901;
  k.regression_slope = -0.53;
  k.regression_intercept = base + 0.33;
  k.slope_percent = -1.2345678901234;
  k.slope_uncertainty_percent = 0.4567890123;
  return k;
}

inline SourceResult fixture_source(std::int32_t number, float mass, double base) {
  SourceResult s;
  s.number = number;
  s.mass_mg = mass;
  s.counting_time_s = 300;
  s.repetitions = 3;
  s.max_tdcr = 0.52812345678901234;
  const double kb[8] = {0.006, 0.009, 0.012, 0.015, 0.018, 0.01326969, 0.0151, 0.0114};
  for (int k = 0; k < 8; ++k) s.slots.push_back(fixture_slot(k + 1, kb[k], base - 0.3 * k));
  s.slots[5].slope_percent = 1.0e-12;
  s.slots[5].dropped.push_back({0.25, 0.018});
  s.zero_slope_kB = 0.01326969;
  s.kB_uncertainty = 0.00185;
  s.activity = s.slots[5].activity;
  s.activity_uncertainty = 0.2512345678;
  return s;
}

inline Results fixture_results() {
  Results r;
  r.job = Job::activity;
  r.inputs.table = {"DONNE.TAB", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
  r.inputs.background = {"h3-bkg.dat", "aa23456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
  r.inputs.sources = {"h3-src.dat", "bb23456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
  r.inputs.nuclide = {"H-3", 3, 1, 1, 18.594f};
  r.inputs.scintillator = {"Toluene + PPO 4 g/L, 10 mL", 1.25f, 0.8f, 0.867f, 0.5414f, 0.0644f};
  r.inputs.statistics = Statistics::binomial;
  r.inputs.kB_list = {0.006, 0.009, 0.012, 0.015, 0.018};
  r.inputs.L = 0.05;
  r.inputs.printing = 1;

  ActivityRun run;
  run.L = 0.05;
  run.sources = {fixture_source(1, 18.734f, 42.9), fixture_source(2, 21.052f, 43.1)};
  run.complete = true;
  run.solution = {42.93312345678901, 0.23812345678901, 0.5546321, 0.0121234};
  run.conclusions.activity_lowest = 1;
  run.conclusions.activity_highest = 2;
  run.conclusions.kB_lowest = 2;
  run.conclusions.kB_highest = 1;
  run.conclusions.activity_spread_percent = 0.4651162790697;
  run.conclusions.kB_spread_percent = std::nan("");
  run.conclusions.kB_too_high = {2};
  r.runs.push_back(run);
  r.runs[0].sources[1].slots[2].points[1].iteration_limit_reached = true;
  r.runs[0].sources[1].slots[2].points[1].iterations = 1000;

  TheoreticalTable t;
  for (const double kb : {0.0121234, 0.015}) {
    for (int i = 0; i < 3; ++i) {
      TheoreticalRow row;
      row.kB = kb;
      row.eta0 = 13.0 / (1 + i);
      row.tdcr = 0.9 - 0.1 * i;
      row.photoelectrons = 30.0f / (1 + i);
      row.eff_ab = 0.6 - 0.1 * i;
      row.eff_t = 0.5 - 0.1 * i;
      row.eff_d = 0.62 - 0.1 * i;
      t.rows.push_back(row);
    }
  }
  t.rows[2].tdcr = std::nan("");  // the model undefined at one row
  r.theoretical.push_back(t);

  r.warnings.push_back({"iteration_limit", 2, 2, 3, 0.012, 0.05,
                        "the figure-of-merit fit stopped at the iteration limit of 500"});
  r.warnings.push_back({"dropped_interpolation_point", 1, 0, 6, 0.018, 0.05,
                        "the interpolation dropped the point (slope 0.25 %, kB 0.018 cm/MeV)"});
  r.warnings.push_back({"notice", 0, 0, 0, 0, 0, "a notice of the run"});
  return r;
}

// The fixture with the budget of its run: two rows counted, one shown only
// ("in Type A"), infinite degrees of freedom on one; with `monte_carlo` a
// propagation of 2000 trials with a five-bin histogram, the GUM interval
// validated.
inline Results fixture_with_budget(bool monte_carlo) {
  Results r = fixture_results();
  UncertaintyResults u;
  u.L = 0.05;
  Budget& b = u.gum;
  // The run's converged analysis, 0.0034 kBq/g below the classic solution:
  // the budget is of it.
  auto converged = std::make_shared<ActivityRun>(r.runs[0]);
  converged->solution.activity -= 0.0034;
  r.runs[0].converged = converged;
  b.activity = converged->solution.activity;
  b.classic_activity = r.runs[0].solution.activity;
  BudgetRow a{"sources, Type A", "A", "kBq/g", b.activity, 0.0512345, 0.1193346, 1, 1, "1", 0.0512345, 21.5, true, ""};
  BudgetRow d{"dead time", "B", "1", 1, 0.0022, 0.22, 3.3, 42.9331, "kBq/g", 0.0944, 73.25, true, ""};
  BudgetRow w{"weighing, source 1", "B", "mg", 20.1234, 0.0041, 0.0204, INFINITY, -2.1463, "kBq/g per mg", 0.0088,
              0, false, "in Type A"};
  b.rows = {a, d, w};
  b.combined_standard_uncertainty = 0.110293;
  b.effective_degrees_of_freedom = 4.4172;
  b.coverage_factor = 2.6913;
  b.expanded_uncertainty = 0.2968317;
  b.low = b.activity - b.expanded_uncertainty;
  b.high = b.activity + b.expanded_uncertainty;
  if (monte_carlo) {
    u.has_monte_carlo = true;
    MonteCarloResult& mc = u.monte_carlo;
    mc.trials = 2000;
    mc.failed = 3;
    mc.seed = 20240312;
    mc.judged = true;
    mc.mean = 42.9301234;
    mc.standard_uncertainty = 0.1123456;
    mc.low = 42.6412345;
    mc.high = 43.2298765;
    mc.shortest_low = 42.6398765;
    mc.shortest_high = 43.2276543;
    mc.tolerance = 0.005;
    mc.histogram = {42.5, 0.2, {40, 610, 930, 390, 30}};
    mc.d_low = 0.0047;
    mc.d_high = 0.0033;
    mc.gum_validated = true;
  }
  r.uncertainty = u;
  return r;
}

// The theoretical job alone: one table, nothing measured.
inline Results fixture_theoretical() {
  Results r = fixture_results();
  r.job = Job::theoretical;
  r.inputs.background = {};
  r.inputs.sources = {};
  r.runs.clear();
  r.warnings.clear();
  return r;
}

}  // namespace orv::testing
