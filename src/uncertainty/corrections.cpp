// The corrections as inputs of the budget.
#include <cmath>
#include <cstdio>

#include "uncertainty/uncertainty.h"

namespace orv {

namespace {

// The uncertainty is absolute, in the input's own unit, where other components carry a percentage:
// a Monte Carlo trial draws input + u times a normal variate. The scope is the solution because
// one drawn value serves every source of the trial.
UserComponent component(const char* name, UserComponent::Drawn drawn, double input, double u, const char* unit) {
  UserComponent c;
  c.name = name;
  c.drawn = drawn;
  c.input = input;
  c.input_uncertainty = u;
  c.unit = unit;
  c.scope = Scope::solution;
  return c;
}

}  // namespace

// A correction becomes a component only when it is present and its uncertainty is above zero. The
// presence test matters beyond this function: a trial uses the drawn tag to pick the correction it
// overwrites, and dereferences it there without testing again.
std::vector<UserComponent> correction_components(const CountingData& cd) {
  std::vector<UserComponent> out;
  const Corrections& c = cd.corrections;
  using Drawn = UserComponent::Drawn;
  if (c.decay && c.decay->half_life_uncertainty_s > 0)
    out.push_back(component("half-life", Drawn::half_life, c.decay->half_life_s, c.decay->half_life_uncertainty_s, "s"));
  // This relies on dead_time() being true only when clock is set, since clock is dereferenced
  // right after it.
  if (c.dead_time() && c.clock->dead_time_uncertainty_s > 0)
    out.push_back(component("dead time of the counter", Drawn::dead_time, c.clock->dead_time_s,
                            c.clock->dead_time_uncertainty_s, "s"));
  if (c.solution && c.solution->dilution_factor_uncertainty > 0)
    out.push_back(component("dilution factor", Drawn::dilution, c.solution->dilution_factor,
                            c.solution->dilution_factor_uncertainty, "1"));
  return out;
}

UserComponent model_component(const ModelUncertainty& m) {
  UserComponent c;
  c.name = "model";
  c.distribution = Distribution::rectangular;
  // A half-width of 0.2 around a nominal 50 gives 0.4 %. The absolute value keeps the percentage
  // from turning negative with the nominal, which must not be zero.
  c.half_width_percent = 100 * m.half_width / std::fabs(m.nominal);
  c.scope = Scope::solution;
  return c;
}

void put_model_uncertainty(Screen& screen, const ModelUncertainty& m) {
  const auto g = [](double v, int digits) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return std::string(buf);
  };
  // Names left in a column of their own, cut where they are too long.
  const auto name = [](std::string text) {
    // A text of 40 characters becomes 33 plus three dots, 36 in all, so at least two blanks
    // follow. Without the cut, 38 - size would wrap round for a text longer than 38.
    if (text.size() > 36) text = text.substr(0, 33) + "...";
    return "  " + text + std::string(38 - text.size(), ' ');
  };
  screen.put(Record().slash().lit("  MODEL ALTERNATIVES (the " + m.estimate + " analysis rerun with each)"));
  screen.put(Record().lit(name("chosen model") + g(m.nominal, 8) + " kBq/g"));
  for (const ModelShift& s : m.shifts) {
    // Only the plus has to be added, as a negative number prints its own minus.
    const std::string sign = s.shift >= 0 ? "+" : "";
    screen.put(Record().lit(name(s.alternative) +
                            (s.failure.empty() ? g(s.value, 8) + " kBq/g, shift " + sign + g(s.shift, 4) + " kBq/g (" +
                                                     sign + g(100 * s.shift / m.nominal, 3) + " %)"
                                               : "no value: " + s.failure)));
  }
  screen.put(Record().lit("  largest shift " + g(m.half_width, 4) +
                          " kBq/g: the component \"model\", rectangular with that half-width"));
}

}  // namespace orv
