// The one value of a run a reader takes, whether it may be signed, and its
// lines for a person at a terminal.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "analysis/analysis.h"
#include "core/format.h"
#include "uncertainty/uncertainty.h"

namespace orv {

namespace {

// A value with the decimals of an uncertainty stated to two digits, trailing
// zeros kept, so that a value and its interval's ends line up.
std::string beside(double v, double u) {
  // The negated comparison also catches NaN. Zero, negative and non-finite uncertainties have no
  // second digit to align to, so the value falls back to six digits.
  if (!(u > 0) || !std::isfinite(u)) return shown(v, 6);
  // The exponent of the leading digit sets the decimals: u = 0.034 has floor(log10) = -2 and gives
  // 3, u = 0.25 gives 2, u = 25 gives 0. For u = 340 the formula gives -1, which the clamp raises
  // to 0, so whole numbers are never rounded to tens.
  const int decimals = std::clamp(1 - int(std::floor(std::log10(u))), 0, 12);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Compares each source's kB with the span of the listed values. An empty list has no span, and its
// minimum could not be dereferenced, so it gives no reasons.
void kB_reasons(const ActivityRun& run, const std::vector<double>& listed, std::vector<Reason>& out) {
  if (listed.empty()) return;
  const double lo = *std::min_element(listed.begin(), listed.end());
  const double hi = *std::max_element(listed.begin(), listed.end());
  for (const SourceResult& r : run.sources) {
    // The ends of the list count as inside: with values listed from 0.008 to 0.015, a kB of
    // exactly 0.015 passes and 0.0151 is reported as above.
    if (r.zero_slope_kB < lo || r.zero_slope_kB > hi)
      out.push_back({"kb_extrapolated", "the zero-slope kB of source " + std::to_string(r.number) + ", " +
                                            shown(r.zero_slope_kB, 4) + " cm/MeV, is extrapolated " +
                                            (r.zero_slope_kB < lo ? "below" : "above") + " the listed kB values (" +
                                            shown(lo, 4) + " to " + shown(hi, 4) + " cm/MeV)"});
    for (const SlotResult& s : r.slots)
      if (s.kB_held) {
        // The first held slot speaks for its source, and the break below keeps a source with
        // several held slots from filling the list with near copies.
        out.push_back({"kb_held", "the interpolated kB of source " + std::to_string(r.number) + ", slot " +
                                      std::to_string(s.slot) + ", " + shown(s.interpolated_kB, 4) +
                                      " cm/MeV, was held in the kB range at " + shown(s.kB, 4) + " cm/MeV"});
        break;
      }
  }
}

// Goes once through every fit of every source and slot, counting those that hit the iteration
// limit and looking for the first impossible figure on the way.
void fit_reasons(const ActivityRun& run, std::vector<Reason>& out) {
  std::int64_t fits = 0, limited = 0;
  bool unphysical = false;
  for (const SourceResult& r : run.sources)
    for (const SlotResult& s : r.slots)
      for (const PointResult& p : s.points) {
        ++fits;
        // The flag adds 0 or 1. Both counts stand before the skip below, so they cover all the
        // fits even after an unphysical point has been found.
        limited += p.iteration_limit_reached;
        if (unphysical) continue;
        // Written as negations so that a NaN activity or TDCR fails the test as well; plain
        // comparisons such as activity < 0 would let it through. When both figures are bad, the
        // text names the TDCR.
        if (!(p.activity >= 0) || !(p.tdcr >= 0 && p.tdcr <= 1)) {
          unphysical = true;
          out.push_back({"point_not_physical", "counting point " + std::to_string(p.point) + " of source " +
                                                   std::to_string(r.number) + " has " +
                                                   (!(p.tdcr >= 0 && p.tdcr <= 1)
                                                        ? "a TDCR of " + shown(p.tdcr, 5) + ", outside 0 to 1"
                                                        : "an activity of " + shown(p.activity, 6) + " kBq/g") +
                                                   " (slot " + std::to_string(s.slot) + "); check its counts"});
        }
      }
  // The share must exceed the limit: 10 of 200 fits pass, 11 give the reason.
  if (fits > 0 && double(limited) > 0.05 * double(fits))
    out.push_back({"iteration_limit", std::to_string(limited) + " of " + std::to_string(fits) +
                                          " figure-of-merit fits stopped at the iteration limit (more than 5 %): "
                                          "their figures of merit are not converged"});
}

}  // namespace

std::string consistency_line(const char* what, const char* unit, const Consistency& c) {
  return std::string(what) + ": weighted mean " + shown(c.weighted_mean, 5) + " " + unit + " (u " +
         shown(c.weighted_mean_uncertainty, 3) + "), chi-squared " + shown(c.chi_squared, 4) + " on " +
         std::to_string(c.n - 1) + " degrees of freedom, Birge ratio " + shown(c.birge_ratio, 3) + ", p = " +
         shown(c.p_value, 3);
}

std::string common_kB_line(const CommonKb& c) {
  std::string s = "One kB for all sources: " + shown(c.kB.weighted_mean, 5) + " cm/MeV (u " +
                  shown(c.kB.weighted_mean_uncertainty, 3) + "), the " + c.estimate + " activities at it";
  for (const double a : c.activities) s += " " + shown(a, 7);
  return s + " kBq/g, mean " + shown(c.solution, 7) + " kBq/g";
}

// Chooses the figures first and collects the reasons against them afterwards. The order of
// preference is Monte Carlo where it does not validate the GUM interval, then the GUM budget, then
// one kB for all sources, then the classic mean. Nothing is returned unless the last run of an
// activity job is complete.
std::optional<Headline> headline(const Results& res) {
  if (res.job != Job::activity || res.runs.empty() || !res.runs.back().complete) return std::nullopt;
  const ActivityRun& run = res.runs.back();
  Headline h;
  // A budget counts only if it was made for the same L as the last run; otherwise u is null and
  // the result falls to the figures without a budget.
  const UncertaintyResults* u = res.uncertainty && res.uncertainty->L == run.L ? &*res.uncertainty : nullptr;
  // gum_validated is also false when the trials were too few to judge, so the Monte Carlo figures
  // are taken in that case too.
  if (u && u->has_monte_carlo && !u->monte_carlo.gum_validated) {
    const MonteCarloResult& mc = u->monte_carlo;
    h.method = "Monte Carlo";
    h.value = mc.mean;
    h.standard_uncertainty = mc.standard_uncertainty;
    h.low = mc.low;
    h.high = mc.high;
    // The interval need not be centred on the mean, so low and high are kept as they are and U is
    // half their distance. Ends of 9.7 and 10.5 give U = 0.4, and with a standard uncertainty of
    // 0.2 the factor is 2.
    h.expanded_uncertainty = (mc.high - mc.low) / 2;
    h.coverage_factor = h.expanded_uncertainty / mc.standard_uncertainty;
    h.coverage_probability = u->gum.coverage_probability;
  } else if (u) {
    h.method = "GUM";
    h.value = u->gum.activity;
    h.standard_uncertainty = u->gum.combined_standard_uncertainty;
    h.expanded_uncertainty = u->gum.expanded_uncertainty;
    h.coverage_factor = u->gum.coverage_factor;
    h.coverage_probability = u->gum.coverage_probability;
    h.low = u->gum.low;
    h.high = u->gum.high;
  } else if (res.common_kB) {
    // One kB without a budget: the scatter of the sources at it and the
    // common kB's own uncertainty through the mean slope, k = 1.
    const CommonKb& c = *res.common_kB;
    double mean = 0, slope = 0, scatter = 0;
    const double n = double(c.activities.size());
    for (std::size_t i = 0; i < c.activities.size(); ++i) mean += c.activities[i] / n, slope += c.slopes[i] / n;
    // Dividing by n(n - 1) gives the square of the standard deviation of the mean: activities 10
    // and 12 have mean 11 and scatter (1 + 1) / 2 = 1. It needs at least two sources, as a single
    // one would divide zero by zero.
    for (const double a : c.activities) scatter += (a - mean) * (a - mean) / (n * (n - 1));
    h.estimate = c.estimate;
    h.basis = "the sources' scatter at one kB with that kB's own uncertainty";
    h.value = c.solution;
    // The two parts add in quadrature: a scatter of 0.03 and a slope times kB uncertainty of 0.04
    // give 0.05.
    h.standard_uncertainty = std::hypot(std::sqrt(scatter), slope * c.kB.weighted_mean_uncertainty);
    h.expanded_uncertainty = h.standard_uncertainty;
    h.low = h.value - h.standard_uncertainty;
    h.high = h.value + h.standard_uncertainty;
  } else {
    // The classic figure: the standard deviation of the mean of the sources.
    h.value = run.solution.activity;
    h.standard_uncertainty = run.solution.uncertainty;
    h.expanded_uncertainty = run.solution.uncertainty;
    h.low = h.value - h.standard_uncertainty;
    h.high = h.value + h.standard_uncertainty;
  }
  // The budget is of the converged analysis; its y is the value.
  if (u) h.estimate = "converged";
  // Set after the budget's label so that it replaces "converged" when both exist.
  if (res.common_kB) h.estimate = res.common_kB->estimate;
  if (res.corrections.decay) h.reference_time = utc_text(res.corrections.decay->reference.seconds);

  // The kB values and the fits as the report gives them; the sources
  // against each other as the converged analysis finds them, when it could.
  const ActivityRun& best = run.converged && run.converged->complete ? *run.converged : run;
  kB_reasons(run, res.inputs.kB_list, h.reasons);
  fit_reasons(run, h.reasons);
  // A consistency that cannot be computed gives no reason; only a p-value below 1 % does.
  if (const auto c = kB_consistency(best); c && c->p_value < 0.01)
    h.reasons.push_back({"kb_inconsistent", "the sources' zero-slope kB values disagree: " +
                                                consistency_line("kB", "cm/MeV", *c)});
  if (const auto c = activity_consistency(best); c && c->p_value < 0.01)
    h.reasons.push_back({"activities_inconsistent", "the sources' activities disagree with their uncertainties: " +
                                                        consistency_line("activity", "kBq/g", *c)});
  if (u && u->has_monte_carlo) {
    const MonteCarloResult& mc = u->monte_carlo;
    // This is the condition that chose the Monte Carlo figures above, so a headline with that
    // method always carries a reason and is never valid.
    if (!mc.gum_validated)
      h.reasons.push_back(
          {"gum_not_validated",
           mc.judged ? "the GUM interval is not validated by the Monte Carlo one (its ends differ by " + shown(mc.d_low, 2) +
                           " and " + shown(mc.d_high, 2) + " kBq/g, tolerance " + shown(mc.tolerance, 2) +
                           " kBq/g); the Monte Carlo interval is given"
                     : "the Monte Carlo trials are too few to validate the GUM interval (about " +
                           std::to_string(mc.trials_needed) + " would do); the Monte Carlo interval is given"});
    // mc.trials holds only the trials that gave an activity, so the failed ones are added to get
    // the number run. Of 10000 run, 10 failures pass and 11 are reported.
    const std::int64_t all = mc.trials + mc.failed;
    if (all > 0 && double(mc.failed) > 0.001 * double(all))
      h.reasons.push_back({"monte_carlo_failures", std::to_string(mc.failed) + " of " + std::to_string(all) +
                                                       " Monte Carlo trials could not be evaluated (more than 0.1 %)"});
  }
  if (res.model_uncertainty)
    for (const ModelShift& s : res.model_uncertainty->shifts)
      if (!s.failure.empty())
        h.reasons.push_back({"model_alternative_failed", "the analysis with the model alternative \"" + s.alternative +
                                                             "\" gave no value (" + s.failure +
                                                             "), so the component \"model\" leaves it out"});
  // Must follow the last check, since any reason at all makes the result invalid.
  h.valid = h.reasons.empty();
  return h;
}

std::string headline_text(const Headline& h) {
  const double u = h.standard_uncertainty;
  std::string s = "Result (" + h.method + (h.method == "classic" ? "" : ", " + h.estimate + " analysis") +
                  "): " + beside(h.value, u) + " kBq/g";
  if (h.reference_time) s += " at " + *h.reference_time;
  if (h.method == "classic") {
    s += ", +- " + shown(h.standard_uncertainty, 2) + " kBq/g, " + h.basis + " (k = 1)";
  } else {
    // The ends are written with the decimals of the standard uncertainty, not of U, to match the
    // value: with u = 0.25, a value of 12.3 prints as 12.30 and an end of 11.8 as 11.80.
    s += ", u_c = " + shown(h.standard_uncertainty, 2) + " kBq/g, U = " + shown(h.expanded_uncertainty, 2) + " kBq/g (k = " +
         shown(h.coverage_factor, 3) + ", p = " + shown(h.coverage_probability * 100, 3) + " %), interval [" +
         beside(h.low, u) + ", " + beside(h.high, u) + "] kBq/g";
  }
  return s;
}

void print_summary(std::ostream& out, const Results& res, const std::string& solution_line) {
  if (!res.result) return;
  const Headline& h = *res.result;
  out << '\n' << solution_line << '\n' << ' ' << headline_text(h) << '\n';
  if (!h.valid) {
    out << " Not to be signed:";
    for (const Reason& r : h.reasons) out << "\n   - " << r.text;
    out << '\n';
  }
  // The reasons count as warnings here, so the number can exceed that of the reasons listed above
  // it.
  const std::size_t warnings = res.warnings.size() + h.reasons.size();
  out << ' ' << warnings << (warnings == 1 ? " warning" : " warnings") << (warnings ? " (on standard error)" : "")
      << '\n';
  out.flush();
}

}  // namespace orv
