// The GUM budget worked by hand: the coverage factors against a printed t
// table, the effective degrees of freedom, a one-source and a two-source
// budget, and the options refused.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>

#include "uncertainty/uncertainty.h"

namespace orv {
namespace {

TEST(CoverageFactor, MatchesTheStudentTTable) {
  // Two-sided t quantiles as printed in statistical tables (three decimals).
  struct Case {
    double p, dof, k;
  };
  for (const Case c : {Case{0.95, 1, 12.706}, Case{0.95, 2, 4.303}, Case{0.95, 3, 3.182}, Case{0.95, 5, 2.571},
                       Case{0.95, 10, 2.228}, Case{0.95, 30, 2.042}, Case{0.99, 4, 4.604}, Case{0.6827, 1, 1.837},
                       Case{0.95, INFINITE_DOF, 1.960}, Case{0.99, INFINITE_DOF, 2.576}}) {
    SCOPED_TRACE("p " + std::to_string(c.p) + ", dof " + std::to_string(c.dof));
    EXPECT_NEAR(coverage_factor(c.p, c.dof), c.k, 5e-4);
  }
  // Fractional degrees of freedom, as Welch-Satterthwaite gives them, lie
  // between their neighbours.
  EXPECT_LT(coverage_factor(0.95, 3.5), coverage_factor(0.95, 3));
  EXPECT_GT(coverage_factor(0.95, 3.5), coverage_factor(0.95, 4));
}

TEST(EffectiveDof, WelchSatterthwaite) {
  // u = 3 (4 dof) and 4 (infinite): 625 / (81 / 4) = 30.864...
  EXPECT_NEAR(effective_dof({3, 4}, {4, INFINITE_DOF}), 625.0 / (81.0 / 4), 1e-12);
  // Equal contributions with 2 dof each: 4 dof.
  EXPECT_NEAR(effective_dof({1, 1}, {2, 2}), 4, 1e-12);
  EXPECT_EQ(effective_dof({1, 2}, {INFINITE_DOF, INFINITE_DOF}), INFINITE_DOF);
}

const BudgetRow& row(const Budget& b, const std::string& name) {
  for (const BudgetRow& r : b.rows)
    if (r.name == name) return r;
  ADD_FAILURE() << "no row " << name;
  return b.rows.front();
}

TEST(GumBudget, OneSourceWorkedByHand) {
  // One source of 100 kBq/g: its 5 points scatter by 0.5 (4 dof); its kB
  // 0.010 +- 0.001 cm/MeV moves it by -300 kBq/g per cm/MeV (0.3, NP - 2 = 3
  // dof); counting statistics 0.4 (in the scatter of the points);
  // background 0.1; a solution component of 0.2 % and a weighing
  // half-width of 0.3 % rectangular (0.3 / sqrt 3 = 0.17321 %), which
  // counts, as one source has no scatter of sources to hold it.
  BudgetInputs in;
  in.sources.push_back({100, 0.010, 0.001, -300, 0.5, 5, 0.4});
  in.background = 0.1;
  UncertaintyOptions o;
  o.components.push_back(make_component("dead time", "normal", 0.2, INFINITE_DOF, "solution"));
  o.components.push_back(make_component("weighing", "rectangular", 0.3, INFINITE_DOF, "source"));
  const Budget b = gum_budget(in, o);

  EXPECT_DOUBLE_EQ(b.activity, 100);
  EXPECT_NEAR(row(b, "points, Type A").contribution, 0.5, 1e-12);
  EXPECT_EQ(row(b, "points, Type A").dof, 4);
  EXPECT_NEAR(row(b, "kB").contribution, 0.3, 1e-12);
  EXPECT_NEAR(row(b, "kB").standard_uncertainty, 0.001, 1e-15);
  EXPECT_EQ(row(b, "kB").sensitivity, -300);
  EXPECT_EQ(row(b, "kB").dof, 3);
  EXPECT_FALSE(row(b, "counting statistics, sources").counted);
  EXPECT_NEAR(row(b, "counting statistics, background").contribution, 0.1, 1e-12);
  EXPECT_NEAR(row(b, "dead time").contribution, 0.2, 1e-12);
  EXPECT_NEAR(row(b, "weighing").contribution, 0.3 / std::sqrt(3.0), 1e-12);
  EXPECT_TRUE(row(b, "weighing").counted);

  // 0.25 + 0.09 + 0.01 + 0.04 + 0.03 = 0.42.
  EXPECT_NEAR(b.combined_standard_uncertainty, std::sqrt(0.42), 1e-12);
  // 0.42^2 / (0.25^2 / 4 + 0.09^2 / 3) = 0.1764 / 0.018325.
  EXPECT_NEAR(b.effective_degrees_of_freedom, 0.1764 / 0.018325, 1e-9);
  EXPECT_DOUBLE_EQ(b.coverage_factor, coverage_factor(0.95, b.effective_degrees_of_freedom));
  EXPECT_NEAR(b.expanded_uncertainty, b.coverage_factor * std::sqrt(0.42), 1e-12);
  EXPECT_NEAR(b.low, 100 - b.expanded_uncertainty, 1e-12);
  EXPECT_NEAR(row(b, "points, Type A").contribution_percent, 100 * 0.25 / 0.42, 1e-9);
  EXPECT_NEAR(row(b, "kB").relative_standard_uncertainty_percent, 0.3, 1e-12);
}

TEST(GumBudget, TwoSourcesWorkedByHand) {
  // 10 and 12 kBq/g at kB 0.010 and 0.012, both -100 kBq/g per cm/MeV, kB
  // uncertainty 0.001 each, 5 points. At the mean kB 0.011 they are 9.9 and
  // 12.1: Type A 1.1 with 1 dof (not the 1.0 of the sources at their own kB,
  // which holds their kB scatter). kB: each source moves by 0.1 across its
  // band, independently: sqrt(0.05^2 + 0.05^2) = 0.070711 on the mean, with
  // (0.005)^2 / (2 * 0.05^4 / 3) = 6 dof.
  // A weighing of 1 % per source is in the scatter of the sources; 0.5 %
  // for the solution is 0.055.
  BudgetInputs in;
  in.sources.push_back({10, 0.010, 0.001, -100, 0.2, 5, 0.15});
  in.sources.push_back({12, 0.012, 0.001, -100, 0.2, 5, 0.15});
  UncertaintyOptions o;
  o.components.push_back(make_component("weighing", "normal", 1, INFINITE_DOF, "source"));
  o.components.push_back(make_component("decay correction", "normal", 0.5, 50, "solution"));
  const Budget b = gum_budget(in, o);

  EXPECT_DOUBLE_EQ(b.activity, 11);
  EXPECT_NEAR(row(b, "sources, Type A").contribution, 1.1, 1e-12);
  EXPECT_EQ(row(b, "sources, Type A").dof, 1);
  EXPECT_NEAR(row(b, "kB").contribution, std::sqrt(0.005), 1e-12);
  // u of the mean kB, sqrt(2) 0.001 / 2, at -100 kBq/g per cm/MeV.
  EXPECT_NEAR(row(b, "kB").standard_uncertainty, std::sqrt(2e-6) / 2, 1e-15);
  EXPECT_NEAR(row(b, "kB").sensitivity, -100, 1e-9);
  EXPECT_NEAR(row(b, "kB").dof, 6, 1e-9);
  EXPECT_NEAR(row(b, "kB").value, 0.011, 1e-15);
  EXPECT_FALSE(row(b, "weighing").counted);
  EXPECT_EQ(row(b, "weighing").contribution_percent, 0);
  // sqrt((0.01 * 10)^2 + (0.01 * 12)^2) / 2, shown for comparison.
  EXPECT_NEAR(row(b, "weighing").contribution, std::sqrt(0.01 + 0.0144) / 2, 1e-12);
  EXPECT_NEAR(row(b, "counting statistics, sources").contribution, std::sqrt(2 * 0.0225) / 2, 1e-12);
  // No background row without a background.
  for (const BudgetRow& r : b.rows) EXPECT_NE(r.name, "counting statistics, background");

  const double uc2 = 1.21 + 0.005 + 0.055 * 0.055;
  EXPECT_NEAR(b.combined_standard_uncertainty, std::sqrt(uc2), 1e-12);
  EXPECT_NEAR(b.effective_degrees_of_freedom,
              uc2 * uc2 / (1.21 * 1.21 / 1 + 0.005 * 0.005 / 6 + std::pow(0.055, 4) / 50), 1e-9);
  double shares = 0;
  for (const BudgetRow& r : b.rows) shares += r.contribution_percent;
  EXPECT_NEAR(shares, 100, 1e-9);
}

// A hand-made run of two sources of two points each at two listed kB values
// (NKB = 3: slots 1 and 2 listed, 3 the zero-slope kB, 4 and 5 its bounds),
// with a background, worked by hand. The efficiency of D at the zero-slope
// kB is exp(TDCR) at both points, so ln(efficiency of D) rises by g = 1 per
// unit TDCR, and a point activity A = D / efficiency (D the net rate per
// mass) moves with the net triple rate t and the net doubles-only rate d
// (D = d + t, TDCR = t / D) by
//   dA/dt = A (1 - g (1 - TDCR)) / D = A TDCR / D,  dA/dd = A (1 + g TDCR) / D,
// per cps/mg; per cps of the source, over its mass m, and on the source's
// activity, the mean of its NP points: divided by m NP.
//   source 1, m 2 mg, per cps:  point 1 (A 10, TDCR 0.5, D 5):  t 0.25,  d 0.75
//                               point 2 (A 12, TDCR 0.6, D 4):  t 0.45,  d 1.2
//   source 2, m 4 mg, per cps:  point 1 (A 20, TDCR 0.5, D 10): t 0.125, d 0.375
//                               point 2 (A 24, TDCR 0.6, D 8):  t 0.225, d 0.6
// The variance of a mean pattern rate over NR repetitions of time T is the
// sum of its counts over (NR T)^2 (Poisson), the three doubles-only patterns
// (AB - T, BC - T, AC - T) together:
//   source 1, 2 x 100 s: point 1 T 1000 + 1000, d 800 + 800 -> 0.05, 0.04
//                        point 2 T 1200 + 1200, d 600 + 600 -> 0.06, 0.03
//   source 2, 1 x 50 s:  point 1 T 250, d 125 -> 0.1, 0.05
//                        point 2 T 500, d 250 -> 0.2, 0.1
//   background, 2 x 200 s: point 1 T 800 + 800, d 1600 + 1600 -> 0.01, 0.02
//                          point 2 T 400 + 400, d 800 + 800 -> 0.005, 0.01
// Counting statistics of the sources:
//   source 1: 0.25^2 0.05 + 0.75^2 0.04 + 0.45^2 0.06 + 1.2^2 0.03 = 0.080975
//   source 2: 0.125^2 0.1 + 0.375^2 0.05 + 0.225^2 0.2 + 0.6^2 0.1 = 0.05471875
// One background serves both sources, so on the solution (their mean) the
// sensitivities add before they are squared:
//   point 1: t (0.25 + 0.125) / 2 = 0.1875, d (0.75 + 0.375) / 2 = 0.5625
//   point 2: t (0.45 + 0.225) / 2 = 0.3375, d (1.2 + 0.6) / 2 = 0.9
//   0.1875^2 0.01 + 0.5625^2 0.02 + 0.3375^2 0.005 + 0.9^2 0.01 = 0.01534921875
// dA/dkB across the bounds: source 1 (9.9 at 0.011, 10.1 at 0.009) -100;
// source 2 has both bounds at 0.02 (held at a range's end), so the slope of
// its listed slots: (20.7 - 21.0) / (0.012 - 0.006) = -50.
struct HandMadeRun {
  HandMadeRun() {
    cd.NS = 2;
    cd.NP = 2;
    const float mass[2] = {2, 4}, time[2] = {100, 50};
    const std::int32_t reps[2] = {2, 1};
    const float D[2][2] = {{5, 4}, {10, 8}};
    // Triple and doubles-only (AB, BC, AC) counts of one repetition.
    const double triple[2][2] = {{1000, 1200}, {250, 500}};
    const double only[2][2][3] = {{{100, 300, 400}, {100, 200, 300}}, {{25, 50, 50}, {50, 100, 100}}};
    const double point_activity[2][2] = {{10, 12}, {20, 24}};
    const double tdcr[2] = {0.5, 0.6};
    for (std::int32_t IS = 1; IS <= 2; ++IS) {
      const auto i = std::size_t(IS - 1);
      cd.MASS(IS) = mass[i];
      cd.T(IS) = time[i];
      cd.NR(IS) = reps[i];
      for (std::int32_t L = 1; L <= 2; ++L) {
        const auto j = std::size_t(L - 1);
        cd.COUNT(CH_D, L, IS) = D[i][j];
        for (std::int32_t I = 1; I <= reps[i]; ++I) set(raw->SRC, I, L, IS, triple[i][j], only[i][j]);
      }
    }
    raw->background = true;
    raw->TMP = 200;
    raw->NREPS = 2;
    raw->NPB = 2;
    const double bkg_triple[2] = {800, 400}, bkg_only[2][3] = {{400, 500, 700}, {200, 300, 300}};
    for (std::int32_t L = 1; L <= 2; ++L)
      for (std::int32_t I = 1; I <= 2; ++I) set(raw->BKG, I, L, 0, bkg_triple[L - 1], bkg_only[L - 1]);

    const double listed_kB[2] = {0.006, 0.012};
    const double listed_activity[2][2] = {{11.5, 10.6}, {21.0, 20.7}};
    const double zero_kB[2] = {0.010, 0.020}, kB_uncertainty[2] = {0.001, 0.0};
    const double bound_kB[2][2] = {{0.011, 0.009}, {0.020, 0.020}};
    const double bound_activity[2][2] = {{9.9, 10.1}, {22.0, 22.0}};
    const double sigma[2] = {0.5, 0.7};
    for (std::size_t i = 0; i < 2; ++i) {
      SourceResult src;
      src.number = std::int32_t(i + 1);
      for (std::size_t k = 0; k < 2; ++k) src.slots.push_back(slot(std::int32_t(k + 1), listed_kB[k], listed_activity[i][k]));
      SlotResult zero = slot(3, zero_kB[i], (point_activity[i][0] + point_activity[i][1]) / 2);
      zero.sigma = sigma[i];
      for (std::size_t j = 0; j < 2; ++j) {
        PointResult p;
        p.point = std::int32_t(j + 1);
        p.tdcr = tdcr[j];
        p.eff_d = std::exp(tdcr[j]);
        p.activity = point_activity[i][j];
        zero.points.push_back(p);
      }
      src.slots.push_back(zero);
      for (std::size_t k = 0; k < 2; ++k) src.slots.push_back(slot(std::int32_t(4 + k), bound_kB[i][k], bound_activity[i][k]));
      src.zero_slope_kB = zero_kB[i];
      src.kB_uncertainty = kB_uncertainty[i];
      src.activity = zero.activity;
      run.sources.push_back(src);
    }
    run.complete = true;
  }
  template <class Table>
  static void set(Table& t, std::int32_t I, std::int32_t L, std::int32_t IS, double T, const double (&only)[3]) {
    const auto at = [&](std::int32_t c) -> double& {
      if constexpr (std::is_same_v<Table, decltype(RawCounts::BKG)>) return t(c, I, L);
      else return t(c, I, L, IS);
    };
    at(CH_AB) = T + only[0];
    at(CH_BC) = T + only[1];
    at(CH_AC) = T + only[2];
    at(CH_T) = T;
    at(CH_D) = T + only[0] + only[1] + only[2];
  }
  static SlotResult slot(std::int32_t number, double kB, double activity) {
    SlotResult k;
    k.slot = number;
    k.kB = kB;
    k.activity = activity;
    k.complete = true;
    return k;
  }
  CountingData cd;
  std::unique_ptr<RawCounts> raw = std::make_unique<RawCounts>();
  ActivityRun run;
};

TEST(BudgetInputs, FromAHandMadeRunEverySensitivity) {
  const HandMadeRun h;
  const BudgetInputs in = budget_inputs(h.run, h.cd, *h.raw, 3);
  ASSERT_EQ(in.sources.size(), 2u);
  struct Expected {
    double activity, kB, kB_uncertainty, activity_per_kB, point_scatter, counting_variance;
  };
  const Expected expected[2] = {{11, 0.010, 0.001, -100, 0.5, 0.080975}, {22, 0.020, 0, -50, 0.7, 0.05471875}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("source " + std::to_string(i + 1));
    const SourceFigures& f = in.sources[i];
    const Expected& e = expected[i];
    EXPECT_EQ(f.activity, e.activity);
    EXPECT_EQ(f.kB, e.kB);
    EXPECT_EQ(f.kB_uncertainty, e.kB_uncertainty);
    EXPECT_NEAR(f.activity_per_kB, e.activity_per_kB, 1e-9);
    EXPECT_EQ(f.point_scatter, e.point_scatter);
    EXPECT_EQ(f.points, 2);
    EXPECT_NEAR(f.counting * f.counting, e.counting_variance, 1e-12);
  }
  EXPECT_NEAR(in.background * in.background, 0.01534921875, 1e-12);

  // Without a background file, no background row.
  auto without = std::make_unique<RawCounts>(*h.raw);
  without->background = false;
  const BudgetInputs none = budget_inputs(h.run, h.cd, *without, 3);
  EXPECT_EQ(none.background, 0);
  EXPECT_NEAR(none.sources[0].counting * none.sources[0].counting, 0.080975, 1e-12);
}

TEST(UncertaintyOptions, RefusesWhatTheBudgetCannotTake) {
  struct Case {
    const char* name;
    const char* distribution;
    double value, dof;
    const char* scope;
    const char* message;
  };
  for (const Case c : {Case{"", "normal", 1, INFINITE_DOF, "source", "needs a name"},
                       Case{"w", "gaussian", 1, INFINITE_DOF, "source", "found \"gaussian\""},
                       Case{"w", "normal", -1, INFINITE_DOF, "source", "0 % or more, found -1"},
                       Case{"w", "normal", NAN, INFINITE_DOF, "source", "found nan"},
                       Case{"w", "normal", 100, INFINITE_DOF, "source", "below 100 %"},
                       Case{"w", "normal", 1, 0, "source", "degrees of freedom of 1 or more (or infinite), found 0"},
                       // The t quantile overflows below one degree of freedom.
                       Case{"w", "normal", 1, 0.5, "source", "degrees of freedom of 1 or more (or infinite), found 0.5"},
                       Case{"w", "normal", 1, INFINITE_DOF, "each", "\"source\" or \"solution\""}}) {
    SCOPED_TRACE(c.message);
    try {
      make_component(c.name, c.distribution, c.value, c.dof, c.scope);
      ADD_FAILURE() << "accepted";
    } catch (const UncertaintyError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_NEAR(standard_percent(make_component("t", "triangular", 0.6, INFINITE_DOF, "solution")),
              0.6 / std::sqrt(6.0), 1e-15);

  const auto refusal = [](UncertaintyOptions o) -> std::string {
    try {
      validate(o);
    } catch (const UncertaintyError& e) {
      return e.what();
    }
    return "";
  };
  UncertaintyOptions o;
  EXPECT_EQ(refusal(o), "");
  o.coverage = 1;
  EXPECT_NE(refusal(o).find("between 0 and 1"), std::string::npos);
  o = {};
  o.trials = 100;
  EXPECT_NE(refusal(o).find("at least 2000 Monte Carlo trials"), std::string::npos);
  o.tolerance = 0.01;
  o.trials = 5000;
  EXPECT_NE(refusal(o).find("not both"), std::string::npos);
  o = {};
  o.components.push_back(make_component("w", "normal", 1, INFINITE_DOF, "source"));
  o.components.push_back(make_component("w", "normal", 2, INFINITE_DOF, "solution"));
  EXPECT_NE(refusal(o).find("given twice"), std::string::npos);
}

}  // namespace
}  // namespace orv
