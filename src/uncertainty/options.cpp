/*
 * Turns plain values into checked uncertainty components and checks a whole set of options before
 * use. Every refusal is thrown as an UncertaintyError, so a caller gets either a usable result or
 * an exception. make_component fills either the standard uncertainty or the half-width, depending
 * on the distribution, and standard_percent later reads back the same field. validate looks at the
 * options as a whole and, of the components, compares only the names.
 */
#include <cmath>
#include <set>

#include "core/format.h"
#include "uncertainty/uncertainty.h"

namespace orv {

namespace {

[[noreturn]] void refuse(const std::string& what) { throw UncertaintyError(what); }

}  // namespace

UserComponent make_component(const std::string& name, const std::string& distribution,
                             double value_percent, double dof, const std::string& scope) {
  UserComponent c;
  if (name.empty()) refuse("an uncertainty component needs a name");
  c.name = name;
  const std::string where = "uncertainty component \"" + name + "\": ";
  // Always throws, so the if-else chains below cannot go on with an unrecognised distribution or
  // scope. The first value refused is the one reported.
  const auto refuse_part = [&](ComponentPart part, const std::string& reason) {
    throw UncertaintyError(where + reason, part, reason);
  };
  if (distribution == "normal")
    c.distribution = Distribution::normal;
  else if (distribution == "rectangular")
    c.distribution = Distribution::rectangular;
  else if (distribution == "triangular")
    c.distribution = Distribution::triangular;
  else
    refuse_part(ComponentPart::distribution,
                "expected the distribution \"normal\", \"rectangular\" or \"triangular\", found \"" + distribution +
                    "\"");
  // Written so that NaN does not pass.
  if (!(value_percent >= 0) || !std::isfinite(value_percent))
    refuse_part(ComponentPart::value, "expected a relative uncertainty of 0 % or more, found " + shown(value_percent));
  if (value_percent >= 100)
    refuse_part(ComponentPart::value, "expected a relative uncertainty below 100 %, found " + shown(value_percent));
  if (c.distribution == Distribution::normal)
    c.percent = value_percent;
  else
    c.half_width_percent = value_percent;
  // NaN fails this comparison and is refused; infinity passes.
  if (!(dof > 0))
    refuse_part(ComponentPart::degrees_of_freedom, "expected degrees of freedom above 0, found " + shown(dof));
  c.dof = dof;
  if (scope == "source")
    c.scope = Scope::source;
  else if (scope == "solution")
    c.scope = Scope::solution;
  else
    refuse_part(ComponentPart::scope, "expected the scope \"source\" or \"solution\", found \"" + scope + "\"");
  return c;
}

double standard_percent(const UserComponent& c) {
  switch (c.distribution) {
    // A half-width of 3 % gives about 1.73 % here and about 1.22 % for the triangular law.
    case Distribution::rectangular: return c.half_width_percent / std::sqrt(3.0);
    case Distribution::triangular: return c.half_width_percent / std::sqrt(6.0);
    case Distribution::normal: break;
  }
  return c.percent;
}

void validate(const UncertaintyOptions& o) {
  // The strict bounds also refuse NaN and keep 1 - coverage above zero for the division below.
  if (!(o.coverage > 0 && o.coverage < 1))
    refuse("expected a coverage probability between 0 and 1 (such as 0.95), found " + shown(o.coverage));
  if (o.trials < 0) refuse("expected a number of Monte Carlo trials of 0 or more, found " + std::to_string(o.trials));
  if (!(o.tolerance >= 0)) refuse("expected a numerical tolerance of 0 kBq/g or more, found " + shown(o.tolerance));
  // Both may be zero; only two positive values conflict.
  if (o.trials > 0 && o.tolerance > 0)
    refuse("give either a number of Monte Carlo trials or a numerical tolerance, not both");
  // Below this the coverage interval would rest on its outermost trials.
  const double least = std::ceil(100 / (1 - o.coverage));
  // A coverage of 0.95 needs 100 / 0.05 = 2000 trials. Zero trials skip this check.
  if (o.trials > 0 && double(o.trials) < least)
    refuse("expected at least " + shown(least) + " Monte Carlo trials for a coverage of " + shown(o.coverage) +
           ", found " + std::to_string(o.trials));
  // Names are compared exactly, so two that differ only in case both pass.
  std::set<std::string> names;
  for (const UserComponent& c : o.components)
    if (!names.insert(c.name).second) refuse("uncertainty component \"" + c.name + "\" is given twice");
}

}  // namespace orv
