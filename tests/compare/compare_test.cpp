// The comparison of measurements of one solution: dates, the statistics
// recomputed here from their definitions, the decay to one date and the
// refusals of results files that cannot be compared.
#include "compare/compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ending.h"

namespace orv {
namespace {

// ---- dates ---------------------------------------------------------------------

struct DateCase {
  const char* text;
  // A refused text is marked by a negative number, so this table cannot state an instant before
  // 1970. Such an instant is covered by the test that writes dates back.
  std::int64_t seconds;  // -1: refused
};

TEST(UtcDates, AreReadWithTheirZoneOrRefused) {
  // An offset is taken away from the written clock time: 14:00 at +02:00 is 14 - 2 = 12:00 UTC,
  // and 07:00 at -0500 is 7 + 5 = 12:00 UTC. Seconds may be left out, and a fraction is dropped,
  // so 12:00:00.750 gives the same whole second. A date alone means midnight UTC, but a time of
  // day without a zone is refused.
  const DateCase cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01", 0},
      {"2026-03-01T12:00:00Z", 1772366400},
      {"2026-03-01T12:00Z", 1772366400},
      {"2026-03-01T14:00:00+02:00", 1772366400},
      {"2026-03-01T07:00:00-0500", 1772366400},
      {"2026-03-01T12:00:00.750Z", 1772366400},
      {"2024-02-29T00:00:00Z", 1709164800},  // a leap day
      {"2026-03-01T12:00:00", -1},           // a time without its zone
      {"2025-02-29", -1},                    // no such day
      {"2026-13-01", -1},
      {"2026-03-01T24:00:00Z", -1},
      {"2026-03-01T12:00:00+2", -1},
      {"2026-3-1", -1},
      {"2026-03-01T12:00:00Z junk", -1},
      {"", -1},
  };
  for (const DateCase& c : cases) {
    const auto t = parse_utc(c.text);
    if (c.seconds < 0) {
      EXPECT_FALSE(t.has_value()) << c.text;
    } else {
      // This must be an ASSERT: it leaves the test before the next line reads an empty optional.
      ASSERT_TRUE(t.has_value()) << c.text;
      EXPECT_EQ(*t, c.seconds) << c.text;
    }
  }
}

TEST(UtcDates, AreWrittenBackAsRead) {
  // Each text is already in the one form that utc_text writes, with seconds and a Z, so the round
  // trip can be compared as a string. The 1969 date is second -1, where division must round down
  // and not towards zero to find the right day. 2100 is no leap year, so its 1 March follows 28
  // February.
  for (const char* text : {"1970-01-01T00:00:00Z", "2026-03-01T12:00:00Z", "2024-02-29T23:59:59Z",
                           "1969-12-31T23:59:59Z", "2100-03-01T00:00:00Z"}) {
    const auto t = parse_utc(text);
    ASSERT_TRUE(t.has_value()) << text;
    EXPECT_EQ(utc_text(*t), text);
  }
}

// ---- statistics ----------------------------------------------------------------

Measured measured(const std::string& path, double value, double u) {
  // Fields not set here keep the defaults of Measured. Tests that need a reference date, a
  // half-life, a solution name or an invalid result set them on the returned value.
  Measured m;
  m.path = path;
  m.nuclide = "H-3";
  m.value = value;
  m.u = u;
  m.k = 2;
  m.p = 0.95;
  m.method = "GUM";
  return m;
}

TEST(Comparison, GivesTheWeightedMeanItsConsistencyAndZetaScores) {
  // Three values with their u; every figure below from its definition.
  const double x[] = {41.0, 41.3, 40.4}, u[] = {0.2, 0.3, 0.25};
  std::vector<Measured> in;
  for (int i = 0; i < 3; ++i) in.push_back(measured("m" + std::to_string(i) + ".json", x[i], u[i]));
  const Comparison c = compare(in, std::nullopt);

  // The weights are 1/u^2, here 25, 11.11 and 16, which sum to 52.11. That gives a mean of about
  // 40.880 with u = 1/sqrt(52.11) = 0.1385.
  double sw = 0, swx = 0;
  for (int i = 0; i < 3; ++i) sw += 1 / (u[i] * u[i]), swx += x[i] / (u[i] * u[i]);
  const double mean = swx / sw, u_mean = 1 / std::sqrt(sw);
  double chi2 = 0;
  // The three terms are about 0.36, 1.96 and 3.68. On 3 - 1 = 2 degrees of freedom the Birge ratio
  // is then sqrt(6.0 / 2), about 1.73.
  for (int i = 0; i < 3; ++i) chi2 += std::pow((x[i] - mean) / u[i], 2);
  EXPECT_NEAR(c.weighted, mean, 1e-12);
  EXPECT_NEAR(c.u_weighted, u_mean, 1e-12);
  EXPECT_NEAR(c.chi2, chi2, 1e-10);
  EXPECT_EQ(c.dof, 2);
  EXPECT_NEAR(c.birge, std::sqrt(chi2 / 2), 1e-12);
  // On two degrees of freedom the chi-squared tail is exp(-chi2 / 2).
  EXPECT_NEAR(c.p_value, std::exp(-chi2 / 2), 1e-12);
  EXPECT_NEAR(c.u_weighted_birge, u_mean * std::sqrt(chi2 / 2), 1e-12);
  // The plain mean ignores the stated u: 122.7 / 3 = 40.9. The squared deviations sum to 0.42, so
  // the standard deviation of the mean is sqrt(0.42 / 2 / 3) = 0.265.
  const double unweighted = (x[0] + x[1] + x[2]) / 3;
  double ss = 0;
  for (const double v : x) ss += (v - unweighted) * (v - unweighted);
  EXPECT_NEAR(c.unweighted, unweighted, 1e-12);
  EXPECT_NEAR(c.sdom, std::sqrt(ss / 2 / 3), 1e-12);
  // The squares of u are subtracted, not added, because each value is itself part of the weighted
  // mean. Their covariance is u_mean^2, which leaves u^2 - u_mean^2 as the variance of the
  // difference.
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(c.items[i].zeta, (x[i] - mean) / std::sqrt(u[i] * u[i] - u_mean * u_mean), 1e-10) << i;
  // chi2 = 6.0, p = 0.05: scattered beyond the stated u, not beyond chance
  EXPECT_GT(c.birge, 1);
  // Consistency and enlargement are decided separately: a p of about 0.0497 still counts as
  // consistent, while a Birge ratio above 1 already enlarges the uncertainty. The third value has
  // a zeta score near -2.3, so its absolute value is what passes the limit.
  EXPECT_TRUE(c.consistent);
  EXPECT_NE(c.advice.find("enlarged by the Birge ratio"), std::string::npos) << c.advice;
  EXPECT_GT(std::fabs(c.items[2].zeta), ZETA_LIMIT);
}

TEST(Comparison, SaysWhichUncertaintyToSign) {
  struct Case {
    double x2;             // the second value; the first is 10 +- 0.1
    bool enlarged, inconsistent;
  };
  // With two equal u of 0.1, chi2 is d^2 / 0.02 for a difference d. The differences 0.05, 0.25 and
  // 0.6 give 0.125, 3.125 and 18 on one degree of freedom, so the Birge ratio is below 1, then
  // 1.77, then 4.24. The last case must carry both words in its advice.
  for (const Case& k : {Case{10.05, false, false}, Case{10.25, true, false}, Case{10.6, true, true}}) {
    const Comparison c = compare({measured("a.json", 10, 0.1), measured("b.json", k.x2, 0.1)}, std::nullopt);
    EXPECT_EQ(c.advice.find("enlarged") != std::string::npos, k.enlarged) << k.x2 << ": " << c.advice;
    EXPECT_EQ(!c.consistent, k.inconsistent) << k.x2;
    EXPECT_EQ(c.advice.find("inconsistent") != std::string::npos, k.inconsistent) << c.advice;
  }
}

TEST(Comparison, TakesEveryMeasurementToTheLatestReferenceDate) {
  const double half_life = 14.268 * 86400, u_half_life = 0.005 * 86400;
  Measured a = measured("a.json", 100, 0.5), b = measured("b.json", 95, 0.5);
  a.nuclide = b.nuclide = "P-32";
  a.reference = *parse_utc("2026-03-01T00:00:00Z");
  // The second measurement is ten days later, so with no date asked for, the first one decays to
  // it and the second stays as it is.
  b.reference = *parse_utc("2026-03-11T00:00:00Z");
  for (Measured* m : {&a, &b}) m->half_life_s = half_life, m->half_life_uncertainty_s = u_half_life;
  const Comparison c = compare({a, b}, std::nullopt);
  ASSERT_TRUE(c.reference.has_value());
  EXPECT_EQ(*c.reference, *b.reference);
  EXPECT_FALSE(c.reference_given);
  // Ten days of a 14.268 day half-life make lambda dt = 0.486 and a factor of 0.615, so 100
  // becomes about 61.5 and its u of 0.5 about 0.31. The u falls with the value, which keeps the
  // relative uncertainty; the half-life's share is held apart in u_half_life.
  const double dt = 10 * 86400.0, lambda = std::log(2.0) / half_life;
  EXPECT_NEAR(c.items[0].decay_factor, std::exp(-lambda * dt), 1e-15);
  EXPECT_NEAR(c.items[0].value, 100 * std::exp(-lambda * dt), 1e-12);
  EXPECT_NEAR(c.items[0].u, 0.5 * std::exp(-lambda * dt), 1e-13);
  EXPECT_EQ(c.items[1].decay_factor, 1);
  // d A(T) / d T_half = A(T) lambda dt / T_half, over the half-life's u.
  EXPECT_NEAR(c.items[0].u_half_life, c.items[0].value * lambda * dt / half_life * u_half_life, 1e-12);
  // No time passes for the measurement already at the common date, so an uncertain half-life adds
  // nothing to it.
  EXPECT_EQ(c.items[1].u_half_life, 0);

  // Asked for another date, both move to it.
  const Comparison at = compare({a, b}, *parse_utc("2026-03-21"));
  EXPECT_TRUE(at.reference_given);
  // The second measurement now moves the ten days that the first moved above, hence the same
  // factor; the first moves twenty.
  EXPECT_NEAR(at.items[1].decay_factor, std::exp(-lambda * dt), 1e-15);
  EXPECT_GT(at.u_weighted, at.u_weighted_internal);  // the half-life's share is added
}

TEST(Comparison, RefusesWhatCannotBeComparedAndNotesWhatMerelyDiffers) {
  // A single value leaves 0 degrees of freedom, by which the Birge ratio would have to be divided.
  EXPECT_THROW(compare({measured("a.json", 1, 0.1)}, std::nullopt), InputError);
  Measured other = measured("c.json", 1, 0.1);
  other.nuclide = "C-14";
  EXPECT_THROW(compare({measured("a.json", 1, 0.1), other}, std::nullopt), InputError);
  Measured dated = measured("d.json", 1, 0.1);
  // Zero is a real date here, the start of 1970, and differs from having none. The half-life is
  // given as well, so what stands in the way is the other measurement, which has no date to decay
  // from.
  dated.reference = 0;
  dated.half_life_s = 1e9;
  EXPECT_THROW(compare({measured("a.json", 1, 0.1), dated}, std::nullopt), InputError);

  Measured s1 = measured("a.json", 1, 0.1), s2 = measured("b.json", 1, 0.1);
  s1.solution = "H-3 batch 7";
  s2.solution = "H-3 batch 8";
  s2.valid = false;
  const Comparison c = compare({s1, s2}, std::nullopt);
  // No single name holds for both measurements, so the comparison carries none. Different names
  // and a result marked invalid end up in the notes and do not throw.
  EXPECT_TRUE(c.solution.empty());
  std::string notes;
  for (const std::string& n : c.notes) notes += n + "\n";
  EXPECT_NE(notes.find("different solutions"), std::string::npos) << notes;
  EXPECT_NE(notes.find("b.json: its own result is marked as not to be signed"), std::string::npos) << notes;
}

// ---- results files ---------------------------------------------------------------

std::string results_file(const std::string& result, const std::string& uncertainty = "{}",
                         const std::string& head = R"("program": {"name": "orvantis", "version": "0.1.0"}, "format": 1, "job": "activity")") {
  // The arguments are pasted in as JSON text without quoting, so "null" becomes a JSON null. The
  // head holds bare members without braces, which lets a case replace the program, format or job
  // alone.
  return "{" + head + R"(, "inputs": {"nuclide": {"name": "H-3"}}, "result": )" + result +
         R"(, "uncertainty": )" + uncertainty + "}";
}

// The coverage factor is 2.1 and not a round 2, so a reader that ignored the file and filled in 2
// would be noticed. The null reference_time must read as no date, and then no half-life is asked
// for.
const char* const RESULT =
    R"({"value": 41.5, "standard_uncertainty": 0.3, "coverage_factor": 2.1, "coverage_probability": 0.95,
        "method": "GUM", "estimate": "converged", "valid": true, "reference_time": null})";

TEST(ResultsFiles, AreReadForTheirStatedResult) {
  const Measured m = read_measured("a.json", results_file(RESULT));
  EXPECT_EQ(m.nuclide, "H-3");
  EXPECT_EQ(m.value, 41.5);
  EXPECT_EQ(m.u, 0.3);
  EXPECT_EQ(m.k, 2.1);
  EXPECT_EQ(m.method, "GUM");
  EXPECT_FALSE(m.reference.has_value());
}

TEST(ResultsFiles, ThatCannotBeComparedAreRefusedWithTheirNameAndWhy) {
  struct Case {
    std::string text, why;
  };
  // Each case spoils one thing, so that its own reason is the one reported. A null result means a
  // run that did not complete, whereas a file with no result member at all counts as one from an
  // earlier program. The last case has a good date, but its inputs name only the nuclide.
  const Case cases[] = {
      {"{not json", "it is not JSON"},
      {results_file(RESULT, "{}", R"("program": {"name": "other"}, "format": 1, "job": "activity")"),
       "not a results file of orvantis"},
      {results_file(RESULT, "{}", R"("program": {"name": "orvantis"}, "format": 2, "job": "activity")"),
       "another results format (2)"},
      {results_file(RESULT, "{}", R"("program": {"name": "orvantis"}, "format": 1, "job": "theoretical")"),
       "not of an activity determination"},
      {results_file("null"), "its run did not complete"},
      {R"({"program": {"name": "orvantis"}, "format": 1, "job": "activity", "uncertainty": {}})",
       "written by an earlier orvantis"},
      {results_file(RESULT, "null"), "has no uncertainty budget"},
      {results_file(R"({"value": 41.5, "standard_uncertainty": 0, "coverage_factor": 1, "coverage_probability": 0.68})"),
       "states no uncertainty"},
      {results_file(R"({"value": 41.5, "standard_uncertainty": 0.3, "coverage_factor": 2, "coverage_probability": 0.95,
                        "reference_time": "2026-03-01T12:00:00"})"),
       "reference time that is not a date"},
      {results_file(R"({"value": 41.5, "standard_uncertainty": 0.3, "coverage_factor": 2, "coverage_probability": 0.95,
                        "reference_time": "2026-03-01T12:00:00Z"})"),
       "no half-life"},
  };
  for (const Case& c : cases) {
    try {
      read_measured("x.json", c.text);
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const InputError& e) {
      const std::string what = e.what();
      // Searching backwards from position 0 can match only at the very start, so this checks that
      // the message begins with the file's name.
      EXPECT_EQ(what.rfind("x.json: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.why), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace orv
