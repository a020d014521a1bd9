// The [uncertainty] table of a measurement file: the budget's options and
// components as read, and every refusal with its place and what was expected.
#include <cmath>

#include "measurement_fixture.h"

namespace orv {
namespace {

// The budget's table on the tritium measurement of the fixture.
using UncertaintyTable = MeasurementFile;
const std::string& kTritium = kValid;

TEST_F(UncertaintyTable, ReadsTheOptionsAndTheComponents) {
  // Without the table the optional stays empty. That differs from an empty [uncertainty] table,
  // tried further down, which gives options holding their defaults.
  EXPECT_FALSE(read(kTritium).uncertainty.has_value());

  // The two components cover both ways to state a size: a half-width with its law, and a relative
  // uncertainty given directly. Each leaves out keys the other has, so defaults are read as well:
  // the first gives no degrees of freedom, the second no scope.
  const Measurement m = read(kTritium +
                             "[uncertainty]\ncoverage = 0.99\nmonte_carlo_trials = 20000\nseed = 7\n"
                             "[[uncertainty.component]]\nname = \"weighing\"\ndistribution = \"triangular\"\n"
                             "half_width_percent = 0.06\napplies_to = \"source\"\n"
                             "[[uncertainty.component]]\nname = \"dead time\"\nrelative_uncertainty_percent = 0.1\n"
                             "degrees_of_freedom = 12\n");
  // This has to be fatal: the next line dereferences the optional, which is undefined behaviour
  // when it is empty.
  ASSERT_TRUE(m.uncertainty.has_value());
  const UncertaintyOptions& u = *m.uncertainty;
  EXPECT_EQ(u.coverage, 0.99);
  EXPECT_TRUE(u.monte_carlo);
  EXPECT_EQ(u.trials, 20000);
  EXPECT_EQ(u.seed, 7u);
  ASSERT_EQ(u.components.size(), 2u);
  EXPECT_EQ(u.components[0].distribution, Distribution::triangular);
  EXPECT_EQ(u.components[0].scope, Scope::source);
  // A triangular law of half-width a has the standard deviation a / sqrt(6), so 0.06 % becomes
  // about 0.0245 %. The result may differ in its last bits with the order of the arithmetic, hence
  // a margin instead of equality.
  EXPECT_NEAR(standard_percent(u.components[0]), 0.06 / std::sqrt(6.0), 1e-15);
  // Degrees of freedom left out are taken as infinite; likewise, on the next line, a scope left
  // out is the solution.
  EXPECT_EQ(u.components[0].dof, INFINITE_DOF);
  EXPECT_EQ(u.components[1].scope, Scope::solution);
  EXPECT_EQ(u.components[1].percent, 0.1);
  EXPECT_EQ(u.components[1].dof, 12);

  // The largest values taken: one degree of freedom, an infinite one, the
  // most trials, the adaptive batch at its largest.
  const UncertaintyOptions edges =
      *read(kTritium + "[uncertainty]\nmonte_carlo_trials = 10000000\n" + "[[uncertainty.component]]\nname = \"a\"\n"
                       "relative_uncertainty_percent = 1\ndegrees_of_freedom = 1\n[[uncertainty.component]]\n"
                       "name = \"b\"\nrelative_uncertainty_percent = 1\ndegrees_of_freedom = inf\n")
           .uncertainty;
  EXPECT_EQ(edges.trials, 10000000);
  EXPECT_EQ(edges.components.at(0).dof, 1);
  EXPECT_EQ(edges.components.at(1).dof, INFINITE_DOF);
  // The limits belong to the accepted range here too: options at the edge that the reader took
  // must not be refused when they are validated again.
  EXPECT_NO_THROW(validate(edges));
  // The trials that a coverage p needs follow 100 / (1 - p), as the refusal below shows with 2000
  // for 0.95. Here that makes 500000, within the 1000000 that an adaptive propagation may take.
  EXPECT_NO_THROW(read(kTritium + "[uncertainty]\ncoverage = 0.9998\nmonte_carlo_trials = \"adaptive\"\n"));

  // The GUM budget alone by default; "adaptive" and a tolerance ask for the
  // adaptive propagation.
  EXPECT_FALSE(read(kTritium + "[uncertainty]\n").uncertainty->monte_carlo);
  // Held by value: the measurement that read returns is a temporary, gone at the end of this
  // statement, so a reference to its options would dangle.
  const UncertaintyOptions adaptive = *read(kTritium + "[uncertainty]\nmonte_carlo_trials = \"adaptive\"\n").uncertainty;
  EXPECT_TRUE(adaptive.monte_carlo);
  // An adaptive run has no fixed number of trials and carries 0, so it is monte_carlo, not trials,
  // that tells whether a propagation was asked for.
  EXPECT_EQ(adaptive.trials, 0);
  const UncertaintyOptions tolerance = *read(kTritium + "[uncertainty]\ntolerance = 0.002\n").uncertainty;
  EXPECT_TRUE(tolerance.monte_carlo);
  EXPECT_EQ(tolerance.tolerance, 0.002);
}

TEST_F(UncertaintyTable, SaysTheErrorsOfEveryComponentAtOnce) {
  // One error of the table, two of one component, one of another, and a
  // component given twice: the table's error and each component's first,
  // in the file's order; nothing that follows from an error, nothing of
  // the sound components.
  const std::string c = "[[uncertainty.component]]\n";
  // Component "w" has a negative uncertainty and an unknown scope, and the first of the two is the
  // one to be said. The last component is wrong only in its name, which an earlier one has taken.
  const std::string m = refusal(kTritium + "[uncertainty]\ncoverage = 1.5\n" +
                                c + "name = \"w\"\nrelative_uncertainty_percent = -1\napplies_to = \"each\"\n" +
                                c + "name = \"sound\"\nrelative_uncertainty_percent = 0.1\n" +
                                c + "name = \"d\"\ndistribution = \"gaussian\"\nhalf_width_percent = 1\n" +
                                c + "name = \"sound\"\nrelative_uncertainty_percent = 0.2\n");
  const char* said[] = {"uncertainty.coverage: expected a coverage probability",
                        "uncertainty.component.relative_uncertainty_percent: expected a relative uncertainty of 0 % "
                        "or more",
                        "uncertainty.component.distribution: expected the distribution",
                        "the component \"sound\" is given twice"};
  std::size_t at = 0;
  for (const char* text : said) {
    // The search starts at the last text found, so a message that is present but out of the file's
    // order counts as missing.
    const std::size_t found = m.find(text, at);
    EXPECT_NE(found, std::string::npos) << text << "\n" << m;
    // After a miss the start stays where it was. With npos in it, the searches for the remaining
    // texts would fail as well, whatever the refusal holds.
    if (found != std::string::npos) at = found;
  }
  // Messages stand one to a line with no newline after the last, so 3 newlines make 4 messages.
  // The count catches a message too many, such as one for the scope of "w", which the search above
  // would pass over.
  EXPECT_EQ(std::count(m.begin(), m.end(), '\n') + 1, 4) << m;
}

TEST_F(UncertaintyTable, RefusesWhatTheBudgetCannotTake) {
  // The table is appended to the fixture's text; the message is a part of the expected refusal, so
  // it may leave out the place or the end of the sentence.
  struct Case {
    std::string table;
    std::string message;
  };
  // In TOML this header creates its parent table by itself, so the component cases need no
  // [uncertainty] line before it.
  const std::string c = "[[uncertainty.component]]\n";
  // In the first case the value stands in column 12 because "coverage = " takes 11 characters.
  // Among the trials, 10000001 is one above the most taken, and 4294967296 is 2^32, which cut to
  // 32 bits would be 0, so the limit has to be applied to the full number. The nan case stands
  // apart because a test such as nan < 1 is false and would not refuse it.
  for (const Case& k : {
           Case{"[uncertainty]\ncoverage = 1.5\n", ":10:12: uncertainty.coverage: expected a coverage "
                                                   "probability between 0 and 1 (such as 0.95), found 1.5"},
           Case{"[uncertainty]\nmonte_carlo_trials = 500\n",
                "uncertainty.monte_carlo_trials: expected at least 2000 trials for a coverage of 0.95, found 500"},
           Case{"[uncertainty]\nmonte_carlo_trials = \"many\"\n", "expected a number of trials or \"adaptive\""},
           Case{"[uncertainty]\nmonte_carlo_trials = 5000\ntolerance = 0.01\n", "monte_carlo_trials gives a fixed number"},
           Case{"[uncertainty]\ntolerance = 0\n", "expected a numerical tolerance above 0 kBq/g, found 0"},
           Case{"[uncertainty]\nseed = -1\n", "expected a seed of 0 or more"},
           Case{"[uncertainty]\ncomponent = 3\n", "expected components as [[uncertainty.component]] tables"},
           Case{"[uncertainty]\nconfidence = 0.95\n", "unknown key \"confidence\""},
           Case{c + "relative_uncertainty_percent = 1\n", "the key name (the name of the component) is missing"},
           Case{c + "name = \"w\"\n", "the key relative_uncertainty_percent"},
           Case{c + "name = \"w\"\ndistribution = \"rectangular\"\nrelative_uncertainty_percent = 1\n",
                "a rectangular law takes half_width_percent"},
           Case{c + "name = \"w\"\nhalf_width_percent = 1\n", "a half-width needs distribution"},
           Case{c + "name = \"w\"\ndistribution = \"gaussian\"\nhalf_width_percent = 1\n",
                "uncertainty.component.distribution: expected the distribution"},
           Case{c + "name = \"w\"\nrelative_uncertainty_percent = -0.1\n",
                "uncertainty.component.relative_uncertainty_percent: expected a relative uncertainty of 0 % or more"},
           Case{c + "name = \"w\"\nrelative_uncertainty_percent = 1\ndegrees_of_freedom = 0\n",
                "uncertainty.component.degrees_of_freedom: expected degrees of freedom of 1 or more (or infinite), found 0"},
           // Values that once ended the program with an abort: an allocation
           // beyond memory, a t quantile that overflows, a run without end.
           Case{"[uncertainty]\nmonte_carlo_trials = 4294967296\n",
                "uncertainty.monte_carlo_trials: expected at most 10000000 trials, found 4294967296"},
           Case{"[uncertainty]\nmonte_carlo_trials = 2147483648\n", "expected at most 10000000 trials"},
           Case{"[uncertainty]\nmonte_carlo_trials = 10000001\n", "expected at most 10000000 trials"},
           Case{"[uncertainty]\ncoverage = 0.9999999999\nmonte_carlo_trials = \"adaptive\"\n",
                "uncertainty.monte_carlo_trials: a coverage of 0.9999999999 needs 999999917260 trials, more than the "
                "1000000 a propagation may take"},
           Case{"[uncertainty]\ncoverage = 0.99999\ntolerance = 0.01\n",
                "uncertainty.tolerance: a coverage of 0.99999 needs 10000001 trials, more than the 1000000"},
           Case{"[uncertainty]\ncoverage = 0.9999999999\nmonte_carlo_trials = 5000\n",
                "more than the 10000000 a propagation may take"},
           Case{c + "name = \"w\"\nrelative_uncertainty_percent = 1\ndegrees_of_freedom = 1e-10\n",
                "expected degrees of freedom of 1 or more (or infinite), found 1e-10"},
           Case{c + "name = \"w\"\nrelative_uncertainty_percent = 1\ndegrees_of_freedom = 0.999\n",
                "found 0.999"},
           Case{c + "name = \"w\"\nrelative_uncertainty_percent = 1\ndegrees_of_freedom = nan\n",
                "expected the degrees of freedom (1 or more, or inf) (a finite number), found"},
           Case{c + "name = \"w\"\nrelative_uncertainty_percent = 1\napplies_to = \"each\"\n",
                "uncertainty.component.applies_to: expected the scope \"source\" or \"solution\""},
           Case{c + "name = \"w\"\nrelative_uncertainty_percent = 1\n" + c + "name = \"w\"\nrelative_uncertainty_percent = 2\n",
                "the component \"w\" is given twice"},
       }) {
    // The cases share the two expectations below, so this trace is what tells which table failed.
    SCOPED_TRACE(k.table);
    const std::string m = refusal(kTritium + k.table);
    EXPECT_NE(m.find(k.message), std::string::npos) << m;
    // Searching backwards from position 0 can match only at the start, so this asks that the
    // refusal begins with the file's name.
    EXPECT_EQ(m.rfind("m.toml:", 0), 0u) << m;
  }
  // The theoretical job has no solution to give a budget of.
  const std::string m = refusal("job = \"theoretical\"\nnuclide = \"H-3\"\nscintillator = 1\nstatistics = \"binomial\"\n"
                                "L = 0.05\n[uncertainty]\n");
  // The header alone, with no key under it, is enough for this refusal.
  EXPECT_NE(m.find("[uncertainty] is not used by the theoretical job"), std::string::npos) << m;
}

}  // namespace
}  // namespace orv
