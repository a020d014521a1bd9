// The converged point fit on the tritium source: the figures of merit that
// made the ratios are found again whatever the start, under every law of
// the photoelectron statistics; a start handed over from a nearby solution
// saves evaluations and changes nothing; a point with no solution fails with
// its reason.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "efficiency/efficiency.h"
#include "tritium.h"

namespace orv {
namespace {

struct Measured {
  double TDCR1, TDCR2, TDCR3;
};

Measured measured(double e1, double e2, double e3, float PAR3) {
  const auto& t = testing::tritium();
  double AB, BC, AC, T, D;
  float PHEL;
  EXPECT_EQ(EFFIC2(e1, e2, e3, t.PARL, PAR3, 500, t.FE, t.SPEB, AB, BC, AC, T, D, PHEL), nullptr);
  return {T / AB, T / BC, T / AC};
}

Fault converge(const Measured& m, float PAR3, const NewtonStart& start, ConvergedFit& out) {
  const auto& t = testing::tritium();
  return converge_point(500, t.FE, t.SPEB, t.PARL, PAR3, m.TDCR1, m.TDCR2, m.TDCR3, start, out);
}

NewtonStart from(double e1, double e2, double e3) {
  NewtonStart s;
  s.eta[0] = e1;
  s.eta[1] = e2;
  s.eta[2] = e3;
  return s;
}

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

TEST(ConvergedFit, FindsTheFiguresOfMeritFromSevenStartsUnderEveryLaw) {
  struct Case {
    double e[3];
    float PAR3;
  };
  const Case cases[] = {{{0.045, 0.055, 0.05}, 1.0f},
                        {{0.045, 0.055, 0.05}, -1.0f},
                        {{0.045, 0.055, 0.05}, PAR3_POISSON},
                        {{0.3, 0.2, 0.25}, 1.0f},
                        {{1.2, 0.9, 1.0}, PAR3_POISSON}};
  // Seven starts about the solution, as a simplex result moved in every way:
  // scaled up and down, each coordinate moved alone, and a start far off.
  const double moves[7][3] = {{1.05, 1.05, 1.05}, {0.95, 0.95, 0.95}, {1.1, 1, 1},   {1, 0.9, 1},
                              {1, 1, 1.1},        {1.001, 0.999, 1},  {0.5, 2, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.e[0] << " " << c.e[1] << " " << c.e[2] << " PAR3 " << c.PAR3);
    const Measured m = measured(c.e[0], c.e[1], c.e[2], c.PAR3);
    ConvergedFit first;
    for (int k = 0; k < 7; ++k) {
      ConvergedFit r;
      const Fault f = converge(m, c.PAR3, from(c.e[0] * moves[k][0], c.e[1] * moves[k][1], c.e[2] * moves[k][2]), r);
      ASSERT_EQ(f, nullptr) << "start " << k << ": " << f.reason();
      if (k == 0) first = r;
      for (int i = 0; i < 3; ++i) {
        // The root is the figures of merit that made the ratios.
        EXPECT_LT(relative(r.eta[i], c.e[i]), 1e-10) << "start " << k << ", figure " << i;
        EXPECT_LT(relative(r.eta[i], first.eta[i]), 1e-9) << "start " << k << ", figure " << i;
      }
      EXPECT_LT(relative(r.CED, first.CED), 1e-9);
      EXPECT_LT(std::fabs(r.ratios[0] - m.TDCR1), 1e-13);
      EXPECT_LT(r.iterations, 30);
    }
  }
}

TEST(ConvergedFit, TheResultCarriesTheModelAtItsFiguresOfMerit) {
  const auto& t = testing::tritium();
  const Measured m = measured(0.045, 0.055, 0.05, 1.0f);
  ConvergedFit r;
  ASSERT_EQ(converge(m, 1.0f, from(0.05, 0.05, 0.05), r), nullptr);
  double AB, BC, AC, T, D;
  float PHEL;
  ASSERT_EQ(EFFIC2(r.eta[0], r.eta[1], r.eta[2], t.PARL, 1.0f, 500, t.FE, t.SPEB, AB, BC, AC, T, D, PHEL), nullptr);
  EXPECT_EQ(r.CEAB, AB);
  EXPECT_EQ(r.CET, T);
  EXPECT_EQ(r.CED, D);
  EXPECT_EQ(r.PHEL, PHEL);
  EXPECT_EQ(r.ratios[1], T / BC);
  EXPECT_GE(r.jacobians, 1);
  EXPECT_GE(r.evaluations, 4 * r.jacobians);
}

TEST(ConvergedFit, AStartHandedOverFromANearbySolutionSavesEvaluations) {
  // A trial's counts move the ratios a little: it starts from the nominal
  // solution with its ratios and Jacobian, and lands where a cold start does.
  const Measured nominal = measured(0.045, 0.055, 0.05, 1.0f);
  ConvergedFit n;
  ASSERT_EQ(converge(nominal, 1.0f, from(0.05, 0.05, 0.05), n), nullptr);
  const Measured trial{nominal.TDCR1 * (1 + 2e-4), nominal.TDCR2 * (1 - 1e-4), nominal.TDCR3 * (1 + 5e-5)};
  NewtonStart warm = from(n.eta[0], n.eta[1], n.eta[2]);
  warm.has_ratios = true;
  warm.has_jacobian = true;
  for (int i = 0; i < 3; ++i) {
    warm.ratios[i] = n.ratios[i];
    for (int j = 0; j < 3; ++j) warm.J[i][j] = n.J[i][j];
  }
  ConvergedFit w, cold;
  ASSERT_EQ(converge(trial, 1.0f, warm, w), nullptr);
  ASSERT_EQ(converge(trial, 1.0f, from(n.eta[0], n.eta[1], n.eta[2]), cold), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_LT(relative(w.eta[i], cold.eta[i]), 1e-11);
  EXPECT_EQ(w.jacobians, 0);
  EXPECT_LT(w.evaluations, cold.evaluations);
  EXPECT_LE(w.evaluations, 6);

  // The nominal start handed over for the nominal ratios is already the answer.
  ConvergedFit again;
  ASSERT_EQ(converge(nominal, 1.0f, warm, again), nullptr);
  EXPECT_EQ(again.eta[0], n.eta[0]);
  EXPECT_EQ(again.evaluations, 1);
}

TEST(ConvergedFit, FailsWithItsReasonWhereThereIsNoSolution) {
  struct Case {
    const char* what;
    Measured m;
    NewtonStart start;
    const char* reason;  // a word of the fault
  };
  const Measured ordinary = measured(0.045, 0.055, 0.05, 1.0f);
  const Case cases[] = {
      // T/AB cannot exceed 1 (every triple is also a double).
      {"a ratio above one", {1.2, 0.6, 0.6}, from(0.05, 0.05, 0.05), "out of reach"},
      {"a start outside the model", ordinary, from(-0.1, 0.05, 0.05), "start"},
      {"a start past the binomial range", ordinary, from(2.0, 2.0, 2.0), "start"},
      {"a ratio that is not a number", {std::numeric_limits<double>::quiet_NaN(), 0.5, 0.5}, from(0.05, 0.05, 0.05),
       "start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConvergedFit r;
    const Fault f = converge(c.m, 1.0f, c.start, r);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(std::string(f.reason()).find(c.reason), std::string::npos) << f.reason();
  }
}

}  // namespace
}  // namespace orv
