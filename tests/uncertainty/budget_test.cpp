// The GUM budget worked by hand: the coverage factors against a printed t
// table, the effective degrees of freedom, a one-source and a two-source
// budget, and the options refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
