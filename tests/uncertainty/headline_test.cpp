// The result a reader takes from a run, and every reason it should not be
// signed, on small runs made here.
#include <gtest/gtest.h>

#include <algorithm>

#include "uncertainty/uncertainty.h"

namespace orv {
namespace {

// Three sources that agree, each with five listed slots and the zero-slope
// slot, every fit converged.
Results agreeing_run() {
  Results r;
  r.job = Job::activity;
  // The list runs from 0.006 to 0.018, and the zero-slope values set below lie well inside it. The
  // extrapolation cases depend on these two ends.
  r.inputs.kB_list = {0.006, 0.009, 0.012, 0.015, 0.018};
  ActivityRun run;
  run.complete = true;
  for (int IS = 1; IS <= 3; ++IS) {
    SourceResult s;
    s.number = IS;
    // The three values are 0.0105, 0.011 and 0.0115: a spread of 0.001 in all, no more than the
    // uncertainty of one source, so the sources count as agreeing.
    s.zero_slope_kB = 0.010 + 0.0005 * IS;
    s.kB_uncertainty = 0.001;
    // Activities of 40.01, 40.02 and 40.03 against an uncertainty of 0.05 each.
    s.activity = 40 + 0.01 * IS;
    s.activity_uncertainty = 0.05;
    // Six slots of five points in three sources make 90 fits, the total on which the
    // iteration-limit cases below reckon their shares.
    for (int K = 1; K <= 6; ++K) {
      SlotResult k;
      k.slot = K;
      // Slots 1 to 5 take the listed values at index K - 1, and slot 6 takes the source's own
      // zero-slope kB.
      k.kB = K <= 5 ? r.inputs.kB_list[std::size_t(K - 1)] : s.zero_slope_kB;
      for (int L = 1; L <= 5; ++L) {
        PointResult p;
        p.point = L;
        p.tdcr = 0.5;
        p.activity = s.activity;
        k.points.push_back(p);
      }
      s.slots.push_back(k);
    }
    run.sources.push_back(s);
  }
  run.solution.activity = 40.02;
  run.solution.uncertainty = 0.006;
  r.runs.push_back(run);
  return r;
}

// The codes in the order headline reports them, so a comparison also fails on an extra or a
// misplaced reason. The result is dereferenced unchecked: r must be a run that has a headline.
std::vector<std::string> codes(const Results& r) {
  std::vector<std::string> out;
  const auto h = headline(r);  // kept: the loop must not outlive it
  for (const Reason& why : h->reasons) out.push_back(why.code);
  return out;
}

TEST(Headline, WithoutABudgetIsTheClassicFigureAtKOne) {
  const Results r = agreeing_run();
  const auto h = headline(r);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->method, "classic");
  EXPECT_EQ(h->value, 40.02);
  EXPECT_EQ(h->standard_uncertainty, 0.006);
  EXPECT_EQ(h->coverage_factor, 1);
  // The streamed text is evaluated only when the check fails, so front() is not reached on the
  // empty list of a valid headline.
  EXPECT_TRUE(h->valid) << h->reasons.front().text;
  EXPECT_FALSE(h->reference_time);

  // A copy is spoiled, and its incomplete last run must give no headline at all, rather than one
  // marked invalid.
  Results stopped = r;
  stopped.runs.back().complete = false;
  EXPECT_FALSE(headline(stopped));
}

TEST(Headline, TakesTheMonteCarloIntervalWhenTheGumOneIsNotValidated) {
  Results r = agreeing_run();
  UncertaintyResults u;
  u.gum.activity = 40.02;
  u.gum.combined_standard_uncertainty = 0.1;
  u.gum.expanded_uncertainty = 0.2;
  u.gum.coverage_factor = 2;
  u.gum.low = 39.82;
  u.gum.high = 40.22;
  // u is copied in, so the later changes have to go through r.uncertainty.
  r.uncertainty = u;
  EXPECT_EQ(headline(r)->method, "GUM");
  EXPECT_EQ(headline(r)->high, 40.22);

  r.uncertainty->has_monte_carlo = true;
  MonteCarloResult& mc = r.uncertainty->monte_carlo;
  mc.trials = 9990;
  mc.failed = 10;  // exactly 0.1 %: not more
  mc.mean = 40.03;
  mc.standard_uncertainty = 0.11;
  mc.low = 39.80;
  mc.high = 40.24;
  mc.gum_validated = true;
  EXPECT_EQ(headline(r)->method, "GUM");
  EXPECT_TRUE(headline(r)->valid);

  mc.gum_validated = false;
  // With 9990 good trials, 11 failures are 11 of 10001, just over the 0.1 % that 10 of 10000 met
  // exactly.
  mc.failed = 11;
  const auto h = headline(r);
  EXPECT_EQ(h->method, "Monte Carlo");
  EXPECT_EQ(h->value, 40.03);
  EXPECT_EQ(h->low, 39.80);
  // Half the width of the interval: (40.24 - 39.80) / 2 = 0.22. The coverage factor is that over
  // the standard uncertainty, 0.22 / 0.11 = 2.
  EXPECT_NEAR(h->expanded_uncertainty, 0.22, 1e-12);
  EXPECT_NEAR(h->coverage_factor, 2, 1e-12);
  EXPECT_EQ(codes(r), (std::vector<std::string>{"gum_not_validated", "monte_carlo_failures"}));
}

TEST(Headline, SaysEveryReasonNotToSign) {
  const struct {
    const char* code;
    void (*spoil)(Results&);
  } cases[] = {
      // Far out but within its own uncertainty of the others: extrapolated only.
      {"kb_extrapolated",
       [](Results& r) {
         r.runs[0].sources[1].zero_slope_kB = 0.0004;
         r.runs[0].sources[1].kB_uncertainty = 0.02;
       }},
      {"kb_extrapolated",
       [](Results& r) {
         // Just above the last listed value, 0.018, so the upper end is tried as well as the
         // lower.
         r.runs[0].sources[2].zero_slope_kB = 0.0181;
         r.runs[0].sources[2].kB_uncertainty = 0.02;
       }},
      {"kb_held", [](Results& r) { r.runs[0].sources[0].slots[5].kB_held = true; }},
      {"point_not_physical", [](Results& r) { r.runs[0].sources[0].slots[2].points[3].activity = -49679.8; }},
      {"point_not_physical", [](Results& r) { r.runs[0].sources[2].slots[5].points[0].tdcr = 1.02; }},
      // 5 of 90 fits is 5.6 %; 4 would be 4.4 %.
      {"iteration_limit",
       [](Results& r) {
         for (int i = 0; i < 5; ++i) r.runs[0].sources[0].slots[std::size_t(i)].points[0].iteration_limit_reached = true;
       }},
      {"kb_inconsistent",
       [](Results& r) {
         // The neighbours' kB values stand 0.0005 apart, five times this uncertainty.
         for (SourceResult& s : r.runs[0].sources) s.kB_uncertainty = 0.0001;
       }},
      {"activities_inconsistent",
       [](Results& r) {
         // Steps of 0.01 between the activities are now ten times the uncertainty.
         for (SourceResult& s : r.runs[0].sources) s.activity_uncertainty = 0.001;
       }},
      {"model_alternative_failed",
       [](Results& r) {
         r.model_uncertainty = ModelUncertainty{};
         r.model_uncertainty->shifts.push_back({"bins = 3", 0, 0, "the fit found no figures of merit"});
       }},
  };
  for (const auto& c : cases) {
    // Each case spoils a fresh run, so no fault carries over to the next and exactly one code is
    // expected.
    Results r = agreeing_run();
    c.spoil(r);
    const auto h = headline(r);
    EXPECT_FALSE(h->valid) << c.code;
    EXPECT_EQ(codes(r), std::vector<std::string>{c.code});
    for (const Reason& why : h->reasons) EXPECT_FALSE(why.text.empty());
  }
  // Four fits at the limit stay below 5 %.
  Results r = agreeing_run();
  for (int i = 0; i < 4; ++i) r.runs[0].sources[1].slots[std::size_t(i)].points[1].iteration_limit_reached = true;
  EXPECT_TRUE(headline(r)->valid);
}

TEST(Headline, GivesTheReferenceTimeOfTheDecayCorrection) {
  Results r = agreeing_run();
  r.corrections.decay = DecayCorrection{};
  // The offset of one hour has to be taken off: 13:00 at +01:00 is 12:00 UTC.
  r.corrections.decay->reference = {*parse_utc_time("2026-03-01T13:00:00+01:00"), "2026-03-01T13:00:00+01:00"};
  EXPECT_EQ(*headline(r)->reference_time, "2026-03-01T12:00:00Z");
}

}  // namespace
}  // namespace orv
