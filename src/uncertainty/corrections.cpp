// The corrections as inputs of the budget.
#include <cmath>
#include <cstdio>

#include "counting/counting.h"
#include "uncertainty/uncertainty.h"

namespace orv {

namespace {

// d ln(solution) / d(input) through the corrected D rates: the relative
// change of every point's rate when `set` moves the input by +-h, averaged
// over the points, the sources weighted by their activities.
template <class Set>
double relative_sensitivity(const CountingData& cd, const RawCounts& raw, const ActivityRun& run, double input,
                            double h, Set set) {
  CountingData up = cd, down = cd;
  set(up.corrections, input + h);
  set(down.corrections, input - h);
  double weighted = 0, weights = 0;
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    double r = 0;
    for (std::int32_t L = 1; L <= cd.NP; ++L) {
      const double at = net_D_rate(raw, cd, IS, L);
      r += (net_D_rate(raw, up, IS, L) - net_D_rate(raw, down, IS, L)) / (2 * h * at) / cd.NP;
    }
    const double A = std::size_t(IS) <= run.sources.size() ? run.sources[std::size_t(IS - 1)].activity : 1;
    weighted += A * r;
    weights += A;
  }
  return weighted / weights;
}

UserComponent component(const char* name, UserComponent::Drawn drawn, double input, double u, const char* unit,
                        double relative) {
  UserComponent c;
  c.name = name;
  c.drawn = drawn;
  c.input = input;
  c.input_uncertainty = u;
  c.unit = unit;
  c.percent = 100 * std::fabs(relative) * u;
  c.scope = Scope::solution;
  return c;
}

}  // namespace

std::vector<UserComponent> correction_components(const CountingData& cd, const RawCounts& raw,
                                                 const ActivityRun& run) {
  std::vector<UserComponent> out;
  const Corrections& c = cd.corrections;
  using Drawn = UserComponent::Drawn;
  if (c.decay && c.decay->half_life_uncertainty_s > 0) {
    const double T = c.decay->half_life_s;
    const double s = relative_sensitivity(cd, raw, run, T, T * 1e-5,
                                          [](Corrections& k, double v) { k.decay->half_life_s = v; });
    out.push_back(component("half-life", Drawn::half_life, T, c.decay->half_life_uncertainty_s, "s", s));
  }
  if (c.dead_time() && c.clock->dead_time_uncertainty_s > 0) {
    const double tau = c.clock->dead_time_s;
    const double s = relative_sensitivity(cd, raw, run, tau, tau * 1e-4,
                                          [](Corrections& k, double v) { k.clock->dead_time_s = v; });
    out.push_back(component("dead time of the counter", Drawn::dead_time, tau, c.clock->dead_time_uncertainty_s, "s", s));
  }
  if (c.solution && c.solution->dilution_factor_uncertainty > 0)
    out.push_back(component("dilution factor", Drawn::dilution, c.solution->dilution_factor,
                            c.solution->dilution_factor_uncertainty, "1", 1 / c.solution->dilution_factor));
  return out;
}

UserComponent model_component(const ModelUncertainty& m) {
  UserComponent c;
  c.name = "model";
  c.distribution = Distribution::rectangular;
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
    if (text.size() > 36) text = text.substr(0, 33) + "...";
    return "  " + text + std::string(38 - text.size(), ' ');
  };
  screen.put(Record().slash().lit("  MODEL ALTERNATIVES (the " + m.estimate + " analysis rerun with each)"));
  screen.put(Record().lit(name("chosen model") + g(m.nominal, 8) + " kBq/g"));
  for (const ModelShift& s : m.shifts) {
    const std::string sign = s.shift >= 0 ? "+" : "";
    screen.put(Record().lit(name(s.alternative) +
                            (s.failure.empty() ? g(s.value, 8) + " kBq/g, shift " + sign + g(s.shift, 4) + " kBq/g (" +
                                                     sign + g(100 * s.shift / m.nominal, 3) + " %)"
                                               : "no value: " + s.failure)));
  }
  screen.put(Record().lit("  largest shift " + g(m.half_width, 4) +
                          " kBq/g: the component \"model\", rectangular with that half-width"));
}

void show_inputs(Budget& b, const std::vector<UserComponent>& components) {
  for (const UserComponent& c : components) {
    if (c.drawn == UserComponent::Drawn::factor) continue;
    for (BudgetRow& r : b.rows) {
      if (r.name != c.name) continue;
      r.unit = c.unit;
      r.value = c.input;
      r.standard_uncertainty = c.input_uncertainty;
      r.sensitivity = c.input_uncertainty > 0 ? r.contribution / c.input_uncertainty : 0;
    }
  }
}

}  // namespace orv
