/*
 * Turns the results of an uncertainty evaluation into a JSON tree in memory, which the caller
 * receives by value. The tree is built from the inside out: budget rows become objects in an
 * array, the figures of the whole budget are set around them, and the Monte Carlo part is added
 * last. Floating-point figures pass through one helper that replaces non-finite values with null.
 * Keys keep their order of insertion, so reordering an initialiser list reorders the output.
 */
#include <cmath>

#include <nlohmann/json.hpp>

#include "uncertainty/uncertainty.h"

namespace orv {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no infinity: infinite degrees of freedom are null.
Json num(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

Json interval(double low, double high) { return Json::array({num(low), num(high)}); }

// A row left out of the combined uncertainty is still listed, with "counted" false, so its share
// in percent has to be read together with that flag.
Json component(const BudgetRow& r) {
  return Json{
      {"name", r.name},
      {"type", r.type},
      {"value", num(r.value)},
      {"unit", r.unit},
      {"standard_uncertainty", num(r.standard_uncertainty)},
      {"sensitivity", num(r.sensitivity)},
      {"relative_standard_uncertainty_percent", num(r.relative_standard_uncertainty_percent)},
      {"degrees_of_freedom", num(r.dof)},
      {"contribution_percent", num(r.contribution_percent)},
      {"counted", r.counted},
  };
}

Json monte_carlo(const MonteCarloResult& mc) {
  // Starts as an explicit array, so a histogram without bins gives [] and not null.
  Json counts = Json::array();
  for (const std::int64_t c : mc.histogram.counts) counts.push_back(c);
  return Json{
      {"trials", mc.trials},
      {"failed_trials", mc.failed},
      {"seed", mc.seed},
      {"mean", num(mc.mean)},
      {"standard_uncertainty", num(mc.standard_uncertainty)},
      {"coverage_interval", interval(mc.low, mc.high)},
      {"shortest_interval", interval(mc.shortest_low, mc.shortest_high)},
      {"numerical_tolerance", num(mc.tolerance)},
      {"gum_validated", mc.gum_validated},
      {"histogram", {{"low", num(mc.histogram.low)}, {"width", num(mc.histogram.width)}, {"counts", counts}}},
  };
}

}  // namespace

nlohmann::ordered_json uncertainty_json(const UncertaintyResults& u) {
  Json components = Json::array();
  for (const BudgetRow& r : u.gum.rows) components.push_back(component(r));
  Json j{
      {"L", num(u.L)},
      {"activity", num(u.gum.activity)},
      {"components", components},
      {"combined_standard_uncertainty", num(u.gum.combined_standard_uncertainty)},
      {"effective_degrees_of_freedom", num(u.gum.effective_degrees_of_freedom)},
      {"coverage_probability", num(u.gum.coverage_probability)},
      {"coverage_factor", num(u.gum.coverage_factor)},
      {"expanded_uncertainty", num(u.gum.expanded_uncertainty)},
      {"coverage_interval", interval(u.gum.low, u.gum.high)},
  };
  // The key is present in both cases; null tells a reader that no simulation results exist.
  j["monte_carlo"] = u.has_monte_carlo ? monte_carlo(u.monte_carlo) : Json(nullptr);
  return j;
}

}  // namespace orv
