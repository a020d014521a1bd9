// The GUM budget worked by hand: the coverage factors against a printed t
// table, the effective degrees of freedom, a one-source and a two-source
// budget, and the options refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "counting/counting.h"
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

// Counts simple enough to follow by hand: three points of one repetition of
// 100 s; source masses of 10 mg. Source 1 counts 1000 of each double-only
// pattern and 10000 triples a point (D = 13000), source 2 12000 triples
// (D = 15000); the background 10 of each double-only pattern and 20
// triples (D = 50) a point, in 100 s.
struct Counts {
  explicit Counts(std::int32_t NS, bool background) {
    cd.NS = NS;
    cd.NP = 3;
    for (std::int32_t IS = 1; IS <= NS; ++IS) {
      cd.MASS(IS) = 10;
      cd.T(IS) = 100;
      cd.NR(IS) = 1;
      const double T = IS == 1 ? 10000 : 12000;
      for (std::int32_t L = 1; L <= 3; ++L) {
        for (const std::int32_t c : {CH_AB, CH_BC, CH_AC}) raw->SRC(c, 1, L, IS) = T + 1000;
        raw->SRC(CH_T, 1, L, IS) = T;
        raw->SRC(CH_D, 1, L, IS) = 3 * (T + 1000) - 2 * T;
      }
    }
    if (background) {
      raw->background = true;
      raw->TMP = 100;
      raw->NREPS = 1;
      raw->NPB = 3;
      for (std::int32_t L = 1; L <= 3; ++L) {
        for (const std::int32_t c : {CH_AB, CH_BC, CH_AC}) raw->BKG(c, 1, L) = 30;
        raw->BKG(CH_T, 1, L) = 20;
        raw->BKG(CH_D, 1, L) = 50;
      }
    }
    EXPECT_EQ(rates_from_counts(*raw, cd).reason(), nullptr);
  }
  CountingData cd;
  std::unique_ptr<RawCounts> raw = std::make_unique<RawCounts>();
};

// A stand-in for the analysis, linear in every count: each source's
// "activity" the mean net D rate of its points per mass [cps/mg], the
// solution their mean. Source 1 gives 12.95 with the background (0.5 cps
// of D), source 2 14.95.
double d_rate_analysis(const CountingData& cd) {
  double y = 0;
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    double a = 0;
    for (std::int32_t L = 1; L <= cd.NP; ++L) a += cd.COUNT(CH_D, L, IS);
    y += a / cd.NP;
  }
  return y / cd.NS;
}

UncertaintyOptions components() {
  UncertaintyOptions o;
  o.components.push_back(make_component("weighing", "rectangular", 0.3, INFINITE_DOF, "source"));
  o.components.push_back(make_component("dead time", "normal", 0.2, INFINITE_DOF, "solution"));
  o.components.push_back(make_component("decay correction", "normal", 0.5, 50, "solution"));
  return o;
}

TEST(GumBudget, TwoSourcesWorkedByHand) {
  const Counts c(2, true);
  const UncertaintyOptions o = components();
  NominalFigures n;
  n.y = 13.95;
  n.sources = {12.95, 14.95};
  const Budget b = gum_budget(n, c.cd, *c.raw, budget_inputs(c.cd, *c.raw, o), o, d_rate_analysis);
  EXPECT_DOUBLE_EQ(b.activity, 13.95);

  // A count of a source at a point moves y by 1 / (2 sources x 3 points x
  // 100 s x 10 mg) = 1/6000 a count; the 39000 counts of source 1 give
  // sqrt(39000) / 6000, as one row: 39000 counts of u sqrt(39000).
  const BudgetRow& s1 = row(b, "source 1, counts");
  EXPECT_EQ(s1.unit, "counts");
  EXPECT_EQ(s1.value, 39000);
  EXPECT_NEAR(s1.standard_uncertainty, std::sqrt(39000.0), 1e-9);
  EXPECT_NEAR(s1.sensitivity, 1.0 / 6000, 1e-4 / 6000);
  EXPECT_EQ(s1.sensitivity_unit, "kBq/g per count");
  EXPECT_NEAR(s1.contribution, std::sqrt(39000.0) / 6000, 1e-4 * s1.contribution);
  EXPECT_NEAR(row(b, "source 2, counts").contribution, std::sqrt(45000.0) / 6000, 1e-4 * s1.contribution);
  // One background serves both sources: its count moves both, -1/3000 on
  // the mean, before the square (not sqrt 2 times 1/6000 as two
  // independent backgrounds would): sqrt(3 x 50) / 3000.
  EXPECT_NEAR(row(b, "background, counts").contribution, std::sqrt(150.0) / 3000, 1e-3 * std::sqrt(150.0) / 3000);
  EXPECT_NEAR(row(b, "background, counts").sensitivity, 1.0 / 3000, 1e-3 / 3000);
  // The weighing of source 1: 10 mg of u 10 x 0.3 % / sqrt 3, and y moves
  // by -12.95 / (2 x 10 mg).
  const BudgetRow& w1 = row(b, "weighing, source 1");
  EXPECT_EQ(w1.unit, "mg");
  EXPECT_DOUBLE_EQ(w1.value, 10);
  EXPECT_NEAR(w1.standard_uncertainty, 0.03 / std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(w1.sensitivity, -12.95 / 20, 1e-3 * 12.95 / 20);
  EXPECT_EQ(w1.sensitivity_unit, "kBq/g per mg");
  // A solution component is a factor 1 of u its relative uncertainty: y is
  // its sensitivity.
  const BudgetRow& dead = row(b, "dead time");
  EXPECT_EQ(dead.value, 1);
  EXPECT_EQ(dead.unit, "1");
  EXPECT_DOUBLE_EQ(dead.standard_uncertainty, 0.002);
  EXPECT_DOUBLE_EQ(dead.sensitivity, 13.95);
  EXPECT_NEAR(dead.contribution, 0.0279, 1e-12);
  // No counting time row: the times have no uncertainty of their own.
  for (const BudgetRow& r : b.rows) EXPECT_EQ(r.name.find("counting time"), std::string::npos) << r.name;

  // The sources scatter by 1.0 (sd of the mean, 1 dof), far above the
  // 0.0483 their counts and weighing predict: the Type A row is counted in
  // their place.
  const BudgetRow& a = row(b, "sources, Type A");
  EXPECT_NEAR(a.contribution, 1.0, 1e-12);
  EXPECT_EQ(a.dof, 1);
  EXPECT_TRUE(a.counted);
  for (const char* held : {"source 1, counts", "source 2, counts", "weighing, source 1", "weighing, source 2"}) {
    EXPECT_FALSE(row(b, held).counted) << held;
    EXPECT_EQ(row(b, held).note, "in Type A") << held;
  }
  EXPECT_TRUE(row(b, "background, counts").counted);
  const double bkg = std::sqrt(150.0) / 3000, decay = 0.005 * 13.95;
  const double uc2 = 1 + bkg * bkg + 0.0279 * 0.0279 + decay * decay;
  EXPECT_NEAR(b.combined_standard_uncertainty, std::sqrt(uc2), 1e-6);
  EXPECT_NEAR(b.effective_degrees_of_freedom, uc2 * uc2 / (1.0 + std::pow(decay, 4) / 50), 1e-4);
  double shares = 0;
  for (const BudgetRow& r : b.rows) shares += r.contribution_percent;
  EXPECT_NEAR(shares, 100, 1e-9);

  // Sources that agree better than their counts predict: the Type A row
  // gives way to the counts and weighing, never below them.
  n.sources = {13.94, 13.96};
  const Budget close = gum_budget(n, c.cd, *c.raw, budget_inputs(c.cd, *c.raw, o), o, d_rate_analysis);
  EXPECT_FALSE(row(close, "sources, Type A").counted);
  EXPECT_EQ(row(close, "sources, Type A").note, "below the counts and weighing");
  EXPECT_TRUE(row(close, "source 1, counts").counted);
  EXPECT_TRUE(row(close, "weighing, source 2").counted);
  double held2 = 0;
  for (const char* r : {"source 1, counts", "source 2, counts", "weighing, source 1", "weighing, source 2"})
    held2 += std::pow(row(close, r).contribution, 2);
  EXPECT_GT(held2, 0.01 * 0.01);
  EXPECT_NEAR(close.combined_standard_uncertainty, std::sqrt(held2 + uc2 - 1), 1e-6);

  // Above the prediction, but by what chance gives one degree of freedom
  // often (the sd of the mean 1.5 times the prediction: chi-squared 2.25,
  // p 0.13): still the counts and weighing.
  const double predicted = std::sqrt(held2);
  n.sources = {13.95 - 1.5 * predicted, 13.95 + 1.5 * predicted};
  const Budget chance = gum_budget(n, c.cd, *c.raw, budget_inputs(c.cd, *c.raw, o), o, d_rate_analysis);
  EXPECT_FALSE(row(chance, "sources, Type A").counted);
  EXPECT_EQ(row(chance, "sources, Type A").note, "within chance of the counts and weighing");
  EXPECT_TRUE(row(chance, "source 1, counts").counted);
  EXPECT_NEAR(chance.combined_standard_uncertainty, close.combined_standard_uncertainty, 1e-12);
}

TEST(GumBudget, TypeAReplacesThePredictionOnlyBeyondChance) {
  // dof * (observed / predicted)^2 against the chi-squared quantile at 95 %:
  // 3.841 on one degree of freedom, 5.991 on two, 14.067 on seven.
  struct Case {
    double observed, predicted2, dof;
    bool counted;
  };
  for (const Case& k : std::vector<Case>{
           {0.9, 1, 2, false},                      // below the prediction
           {std::sqrt(3.8), 1, 1, false},           // chi-squared 3.8
           {std::sqrt(3.9), 1, 1, true},            // 3.9
           {std::sqrt(2.9), 1, 2, false},           // 5.8
           {std::sqrt(3.1), 1, 2, true},            // 6.2
           {std::sqrt(2.0), 1, 7, false},           // 14.0
           {std::sqrt(2.02), 1, 7, true},           // 14.14
           {0.1, 0, 2, true},                       // nothing predicted
           {0, 0, 2, false},                        // nothing at all
           {5, 1, 0, false},                        // no degree of freedom
       })
    EXPECT_EQ(type_a_exceeds_prediction(k.observed, k.predicted2, k.dof), k.counted)
        << k.observed << " " << k.predicted2 << " " << k.dof;
}

TEST(GumBudget, OneSourceWorkedByHand) {
  // One source: the scatter of its points holds the counts of its points,
  // not its weighing.
  const Counts c(1, true);
  const UncertaintyOptions o = components();
  NominalFigures n;
  n.y = 12.95;
  n.sources = {12.95};
  n.points = {12.9, 13.0, 12.95};  // sd of the mean sqrt(0.005 / 6) = 0.02887
  const Budget b = gum_budget(n, c.cd, *c.raw, budget_inputs(c.cd, *c.raw, o), o, d_rate_analysis);
  // A count moves y by 1 / (3 points x 100 s x 10 mg): sqrt(39000) / 3000 =
  // 0.0658, above the points' scatter, which gives way to it.
  const BudgetRow& a = row(b, "points, Type A");
  EXPECT_NEAR(a.contribution, std::sqrt(0.005 / 6), 1e-12);
  EXPECT_EQ(a.dof, 2);
  EXPECT_FALSE(a.counted);
  EXPECT_EQ(a.note, "below the counts");
  const double counts = std::sqrt(39000.0) / 3000, weighing = 12.95 / 10 * 0.03 / std::sqrt(3.0),
               bkg = std::sqrt(150.0) / 3000;
  EXPECT_NEAR(row(b, "source 1, counts").contribution, counts, 1e-4 * counts);
  EXPECT_TRUE(row(b, "weighing, source 1").counted);
  EXPECT_NEAR(row(b, "weighing, source 1").contribution, weighing, 1e-3 * weighing);
  const double uc2 = counts * counts + weighing * weighing + bkg * bkg + std::pow(0.0259, 2) +
                     std::pow(0.005 * 12.95, 2);
  EXPECT_NEAR(b.combined_standard_uncertainty, std::sqrt(uc2), 1e-5);

  // Points that scatter more than their counts predict: the Type A row in
  // their place, with NP - 1 degrees of freedom.
  n.points = {12.5, 13.4, 12.95};
  const Budget wide = gum_budget(n, c.cd, *c.raw, budget_inputs(c.cd, *c.raw, o), o, d_rate_analysis);
  EXPECT_TRUE(row(wide, "points, Type A").counted);
  EXPECT_EQ(row(wide, "source 1, counts").note, "in Type A");
  EXPECT_TRUE(row(wide, "weighing, source 1").counted);
}

TEST(GumBudget, SaysWhichSensitivityCannotBeFormed) {
  const Counts c(2, false);
  UncertaintyOptions o;
  NominalFigures n;
  n.y = 14;
  n.sources = {13, 15};
  // An analysis that fails once the triples of source 2 move up.
  const Analysis fragile = [](const CountingData& cd) {
    return cd.COUNT(CH_T, 2, 2) > 12.0001f ? std::nan("") : d_rate_analysis(cd);
  };
  try {
    (void)gum_budget(n, c.cd, *c.raw, budget_inputs(c.cd, *c.raw, o), o, fragile);
    ADD_FAILURE() << "accepted";
  } catch (const UncertaintyError& e) {
    EXPECT_NE(std::string(e.what()).find("the sensitivity of the solution to source 2, counts cannot be formed"),
              std::string::npos)
        << e.what();
  }
}

// The sensitivities are the same however the analyses are shared out.
TEST(GumBudget, SameSideBySideAsInTurn) {
  const Counts c(2, true);
  const UncertaintyOptions o = components();
  NominalFigures n;
  n.y = 13.95;
  n.sources = {12.95, 14.95};
  const auto inputs = budget_inputs(c.cd, *c.raw, o);
  const Budget serial = gum_budget(n, c.cd, *c.raw, inputs, o, d_rate_analysis);
  const ParallelFor reversed = [](std::size_t count, const std::function<void(std::size_t)>& item) {
    for (std::size_t i = count; i-- > 0;) item(i);
  };
  const Budget other = gum_budget(n, c.cd, *c.raw, inputs, o, d_rate_analysis, reversed);
  ASSERT_EQ(serial.rows.size(), other.rows.size());
  for (std::size_t i = 0; i < serial.rows.size(); ++i) EXPECT_EQ(serial.rows[i].contribution, other.rows[i].contribution);
  EXPECT_EQ(serial.combined_standard_uncertainty, other.combined_standard_uncertainty);
}

// Hand-made counts of two sources of two points each, with a background:
// source 1 two repetitions of 100 s on 2 mg, source 2 one of 50 s on 4 mg;
// the background two repetitions of 200 s. Of one repetition, the triples
// and the doubles-only counts (AB - T, BC - T, AC - T):
//   source 1: point 1 T 1000, only 100 300 400;  point 2 T 1200, only 100 200 300
//   source 2: point 1 T 250,  only 25 50 50;     point 2 T 500,  only 50 100 100
//   background: point 1 T 800, only 400 500 700; point 2 T 400, only 200 300 300
struct HandMadeRun {
  HandMadeRun() {
    cd.NS = 2;
    cd.NP = 2;
    const float mass[2] = {2, 4}, time[2] = {100, 50};
    const std::int32_t reps[2] = {2, 1};
    const double triple[2][2] = {{1000, 1200}, {250, 500}};
    const double only[2][2][3] = {{{100, 300, 400}, {100, 200, 300}}, {{25, 50, 50}, {50, 100, 100}}};
    for (std::int32_t IS = 1; IS <= 2; ++IS) {
      const auto i = std::size_t(IS - 1);
      cd.MASS(IS) = mass[i];
      cd.T(IS) = time[i];
      cd.NR(IS) = reps[i];
      for (std::int32_t L = 1; L <= 2; ++L)
        for (std::int32_t I = 1; I <= reps[i]; ++I)
          set(raw->SRC, I, L, IS, triple[i][std::size_t(L - 1)], only[i][std::size_t(L - 1)]);
    }
    raw->background = true;
    raw->TMP = 200;
    raw->NREPS = 2;
    raw->NPB = 2;
    const double bkg_triple[2] = {800, 400}, bkg_only[2][3] = {{400, 500, 700}, {200, 300, 300}};
    for (std::int32_t L = 1; L <= 2; ++L)
      for (std::int32_t I = 1; I <= 2; ++I) set(raw->BKG, I, L, 0, bkg_triple[L - 1], bkg_only[L - 1]);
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
  CountingData cd;
  std::unique_ptr<RawCounts> raw = std::make_unique<RawCounts>();
};

// The inputs of the hand-made counts, in the budget's order: each source's
// and then the background's four patterns (AB only, BC only, AC only, all
// three) point by point, summed over the repetitions, u^2 = n; the weighing
// on each mass; the counting times, without an uncertainty of their own;
// the solution component, a factor 1.
TEST(BudgetInputs, FromHandMadeCountsEveryInput) {
  const HandMadeRun h;
  UncertaintyOptions o;
  o.components.push_back(make_component("weighing", "rectangular", 0.3, INFINITE_DOF, "source"));
  o.components.push_back(make_component("dead time", "normal", 0.2, 20, "solution"));
  const std::vector<BudgetInput> in = budget_inputs(h.cd, *h.raw, o);
  struct Expected {
    const char* row;
    const char* unit;
    double value, u;
    std::int32_t source;
    bool counts, scales_result;
  };
  const double w = 0.3 / std::sqrt(3.0) / 100;
  const Expected expected[] = {
      {"source 1, counts", "counts", 200, std::sqrt(200.0), 1, true, false},
      {"source 1, counts", "counts", 600, std::sqrt(600.0), 1, true, false},
      {"source 1, counts", "counts", 800, std::sqrt(800.0), 1, true, false},
      {"source 1, counts", "counts", 2000, std::sqrt(2000.0), 1, true, false},
      {"source 1, counts", "counts", 200, std::sqrt(200.0), 1, true, false},
      {"source 1, counts", "counts", 400, std::sqrt(400.0), 1, true, false},
      {"source 1, counts", "counts", 600, std::sqrt(600.0), 1, true, false},
      {"source 1, counts", "counts", 2400, std::sqrt(2400.0), 1, true, false},
      {"source 2, counts", "counts", 25, 5, 2, true, false},
      {"source 2, counts", "counts", 50, std::sqrt(50.0), 2, true, false},
      {"source 2, counts", "counts", 50, std::sqrt(50.0), 2, true, false},
      {"source 2, counts", "counts", 250, std::sqrt(250.0), 2, true, false},
      {"source 2, counts", "counts", 50, std::sqrt(50.0), 2, true, false},
      {"source 2, counts", "counts", 100, 10, 2, true, false},
      {"source 2, counts", "counts", 100, 10, 2, true, false},
      {"source 2, counts", "counts", 500, std::sqrt(500.0), 2, true, false},
      {"background, counts", "counts", 800, std::sqrt(800.0), 0, false, false},
      {"background, counts", "counts", 1000, std::sqrt(1000.0), 0, false, false},
      {"background, counts", "counts", 1400, std::sqrt(1400.0), 0, false, false},
      {"background, counts", "counts", 1600, 40, 0, false, false},
      {"background, counts", "counts", 400, 20, 0, false, false},
      {"background, counts", "counts", 600, std::sqrt(600.0), 0, false, false},
      {"background, counts", "counts", 600, std::sqrt(600.0), 0, false, false},
      {"background, counts", "counts", 800, std::sqrt(800.0), 0, false, false},
      {"weighing, source 1", "mg", 2, 2 * w, 1, false, false},
      {"weighing, source 2", "mg", 4, 4 * w, 2, false, false},
      {"counting time, source 1", "s", 100, 0, 1, false, false},
      {"counting time, source 2", "s", 50, 0, 2, false, false},
      {"dead time", "1", 1, 0.002, 0, false, true},
  };
  ASSERT_EQ(in.size(), std::size(expected));
  for (std::size_t i = 0; i < in.size(); ++i) {
    SCOPED_TRACE("input " + std::to_string(i));
    const Expected& e = expected[i];
    EXPECT_EQ(in[i].row, e.row);
    EXPECT_EQ(in[i].unit, e.unit);
    EXPECT_EQ(in[i].value, e.value);
    EXPECT_NEAR(in[i].u, e.u, 1e-12 * e.u);
    EXPECT_EQ(in[i].source, e.source);
    EXPECT_EQ(in[i].counts, e.counts);
    EXPECT_EQ(in[i].scales_result, e.scales_result);
  }
  EXPECT_EQ(in.back().dof, 20);

  // A pattern count moves the channels it is counted in: a triple all
  // three doubles, T and D; a doubles-only count its double and D. The first
  // repetition carries the change (the rates are means over them).
  struct Move {
    std::size_t input;
    bool background;
    std::int32_t L, IS;
    double dAB, dBC, dAC, dT, dD;
  };
  for (const Move m : {Move{7, false, 2, 1, 7, 7, 7, 7, 7}, Move{9, false, 1, 2, 0, 7, 0, 0, 7},
                       Move{16, true, 1, 0, 7, 0, 0, 0, 7}, Move{23, true, 2, 0, 7, 7, 7, 7, 7}}) {
    SCOPED_TRACE("input " + std::to_string(m.input));
    auto raw = std::make_unique<RawCounts>(*h.raw);
    CountingData cd = h.cd;
    EXPECT_EQ(in[m.input].move(7, *raw, cd), 7);
    const auto before = [&](std::int32_t c, std::int32_t I) {
      return m.background ? h.raw->BKG(c, I, m.L) : h.raw->SRC(c, I, m.L, m.IS);
    };
    const auto after = [&](std::int32_t c, std::int32_t I) {
      return m.background ? raw->BKG(c, I, m.L) : raw->SRC(c, I, m.L, m.IS);
    };
    const double d[] = {0, m.dAB, m.dBC, m.dAC, m.dT, m.dD};
    for (std::int32_t c = CH_AB; c <= CH_D; ++c) {
      EXPECT_EQ(after(c, 1) - before(c, 1), d[c]) << "channel " << c;
      if (m.background || m.IS == 1) {
        EXPECT_EQ(after(c, 2), before(c, 2)) << "channel " << c;
      }
    }
  }
  // A mass moves as single precision stores it, and says by how much.
  CountingData cd = h.cd;
  auto raw = std::make_unique<RawCounts>(*h.raw);
  const double moved = in[24].move(1e-9, *raw, cd);
  EXPECT_EQ(moved, double(cd.MASS(1)) - 2.0);
  EXPECT_EQ(cd.MASS(1), 2.0f);  // 1e-9 is below the float step at 2 mg

  // Without a background file, no background input.
  auto without = std::make_unique<RawCounts>(*h.raw);
  without->background = false;
  for (const BudgetInput& b : budget_inputs(h.cd, *without, o)) EXPECT_NE(b.row, "background, counts");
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
