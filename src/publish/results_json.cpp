// The results file: every figure of the run as computed, in the order the
// report gives them.
#include <cmath>

#include <nlohmann/json.hpp>

#include "publish/publish.h"
#include "publish/text.h"

namespace orv {

namespace {

using Json = nlohmann::ordered_json;
using publish_detail::widen;

// JSON has no NaN or infinity, so a value that is not finite becomes null here. The null also
// compares equal to another null, which NaN would not, and theoretical() relies on that when it
// groups rows by kB.
Json num(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
// A single value goes through widen first, so 0.1f is written 0.1 and not 0.10000000149011612. The
// overload is picked by the type of the field: changing a field between float and double changes
// the digits written for it.
Json num(float v) { return std::isfinite(v) ? Json(widen(v)) : Json(nullptr); }
// Sources, points and slots are numbered from 1 here, so 0 or a negative number means that none
// applies: 3 is written 3, 0 is written null.
Json index_or_null(std::int32_t i) { return i > 0 ? Json(i) : Json(nullptr); }

// A file that could not be read has no digest.
Json digest(const std::string& sha256) { return sha256.empty() ? Json(nullptr) : Json(sha256); }

// Two kinds of absence stay apart: with no path the whole entry is null, while a path without a
// digest gives an object whose sha256 is null.
Json file(const InputFile& f) {
  if (f.path.empty()) return nullptr;
  // The library reads a braced list of pairs that each start with a string as an object, and other
  // braced lists as an array. The builders below depend on this rule for both shapes.
  return Json{{"path", f.path}, {"sha256", digest(f.sha256)}};
}

Json inputs(const RunInputs& in) {
  // Declared as an array from the start, so an empty list is written [] and not null. The other
  // lists of this file are begun in the same way.
  Json kb = Json::array();
  for (const double v : in.kB_list) kb.push_back(num(v));
  // ordered_json keeps the keys in the order they are inserted, so the order of these lines is the
  // order in the file. The default json type would sort them by name.
  return Json{
      {"table", file(in.table)},
      {"background", file(in.background)},
      {"sources", file(in.sources)},
      {"nuclide",
       {{"name", in.nuclide.name},
        {"A", num(in.nuclide.A)},
        {"Z", num(in.nuclide.Z)},
        {"code", in.nuclide.code},
        {"emax_keV", num(in.nuclide.emax_keV)}}},
      {"scintillator",
       {{"description", in.scintillator.description},
        {"radius_cm", num(in.scintillator.radius_cm)},
        {"height_cm", num(in.scintillator.height_cm)},
        {"density", num(in.scintillator.density)},
        {"z_over_a", num(in.scintillator.z_over_a)},
        {"mean_excitation_keV", num(in.scintillator.mean_excitation_keV)}}},
      {"statistics", statistics_name(in.statistics)},
      {"kB_list", kb},
      {"L", num(in.L)},
      {"printing", in.printing},
  };
}

// The model options; the photoelectron statistics are among the inputs.
Json model(const ModelOptions& m) {
  // A model without branches gives an empty array here. Each branch carries its own digest, null
  // when the digest is empty, next to the column and the intensity used with it.
  Json spectrum = Json::array();
  for (const SpectrumBranch& b : m.spectrum)
    spectrum.push_back(Json{{"path", b.file},
                            {"sha256", digest(b.sha256)},
                            {"column", b.column},
                            {"intensity", num(b.intensity)}});
  // An identity shape factor is written as null, not as its four coefficients; any other is an
  // array from a0 to a3, where position tells which is which. In the same way kB_range is null
  // unless the range is bounded, whatever kB_low and kB_high hold.
  const ShapeFactor& c = m.shape_factor;
  return Json{
      {"classic", m.classic()},
      {"bins", m.bins},
      {"quenched_energy", m.quenched_energy == QuenchedEnergy::centre ? "centre" : "upper_edge"},
      {"shape_factor", c.identity() ? Json(nullptr) : Json{num(c.a0), num(c.a1), num(c.a2), num(c.a3)}},
      {"spectrum", spectrum},
      {"kB_range", m.kB_bounded ? Json{num(m.kB_low), num(m.kB_high)} : Json(nullptr)},
  };
}

// The three eta values are an array read by position, while the efficiencies are keyed by name. A
// figure that is not finite turns into null in its own place, so the keys and the length of eta
// are the same for every point.
Json point(const PointResult& p) {
  return Json{
      {"point", p.point},
      {"tdcr", num(p.tdcr)},
      {"eta", {num(p.eta[0]), num(p.eta[1]), num(p.eta[2])}},
      {"efficiency",
       {{"AB", num(p.eff_ab)}, {"BC", num(p.eff_bc)}, {"AC", num(p.eff_ac)},
        {"T", num(p.eff_t)}, {"D", num(p.eff_d)}}},
      {"photoelectrons", num(p.photoelectrons)},
      {"activity", num(p.activity)},
      {"activity_uncertainty", num(p.activity_uncertainty)},
      {"diff", num(p.diff)},
      {"iterations", p.iterations},
      {"iteration_limit_reached", p.iteration_limit_reached},
      {"evaluations", p.evaluations},
  };
}

// The slot number is left out because slot() nests these entries under the slot they belong to;
// source() adds it where they stand in a list of their own.
Json dropped(const DroppedPoint& d) {
  return Json{{"slope_percent", num(d.slope_percent)}, {"kB", num(d.kB)}};
}

// Gathers the points and the dropped points first, then the fit. interpolated_kB is given only
// when kB was held; otherwise it is null even if the field holds a number, so a reader need not
// test kB_held before using it.
Json slot(const SlotResult& s) {
  Json points = Json::array();
  for (const PointResult& p : s.points) points.push_back(point(p));
  Json drops = Json::array();
  for (const DroppedPoint& d : s.dropped) drops.push_back(dropped(d));
  return Json{
      {"slot", s.slot},
      {"complete", s.complete},
      {"kB", num(s.kB)},
      {"kB_held", s.kB_held},
      {"interpolated_kB", s.kB_held ? num(s.interpolated_kB) : Json(nullptr)},
      {"activity", num(s.activity)},
      {"sigma", num(s.sigma)},
      {"regression_slope", num(s.regression_slope)},
      {"regression_intercept", num(s.regression_intercept)},
      {"slope_percent", num(s.slope_percent)},
      {"slope_uncertainty_percent", num(s.slope_uncertainty_percent)},
      {"points", points},
      {"dropped_interpolation_points", drops},
  };
}

// Each dropped point is written twice: inside its slot, and again in one flat list for the source,
// so a reader can take all of them without walking the slots. Both copies come from dropped(),
// which keeps their fields alike.
Json source(const SourceResult& s) {
  Json slots = Json::array();
  Json drops = Json::array();
  for (const SlotResult& k : s.slots) {
    slots.push_back(slot(k));
    for (const DroppedPoint& d : k.dropped) {
      Json j = dropped(d);
      // Added after the fields from dropped(), so it comes last in the entry. In the flat list it
      // is the sole link back to the slot.
      j["slot"] = k.slot;
      drops.push_back(j);
    }
  }
  return Json{
      {"number", s.number},
      {"mass_mg", num(s.mass_mg)},
      {"counting_time_s", num(s.counting_time_s)},
      {"repetitions", s.repetitions},
      {"max_tdcr", num(s.max_tdcr)},
      {"slots", slots},
      {"zero_slope_kB", num(s.zero_slope_kB)},
      {"kB_uncertainty", num(s.kB_uncertainty)},
      {"activity", num(s.activity)},
      {"activity_uncertainty", num(s.activity_uncertainty)},
      {"dropped_interpolation_points", drops},
  };
}

// An empty list gives [], which says that the check found nothing. That differs from the
// conclusions of an incomplete run, which are null as a whole.
Json numbers(const std::vector<std::int32_t>& list) {
  Json j = Json::array();
  for (const std::int32_t n : list) j.push_back(n);
  return j;
}

// Declared ahead because run() and converged() call each other: run() writes the converged
// analysis, and converged() writes its own run through run().
Json run(const ActivityRun& r, const UncertaintyResults* budget);

// The converged analysis of a classic run, with the difference of the two
// solutions in units of u: the budget's u_c when `budget` (the budget of
// this run) is given, else the classic standard deviation of the mean.
Json converged(const ActivityRun& classic, const UncertaintyResults* budget) {
  // The caller must have checked that classic.converged is set, as run() does; it is dereferenced
  // here without a test.
  const ActivityRun& c = *classic.converged;
  // No budget is passed down, since the budget belongs to the classic run and not to this
  // analysis.
  Json j = run(c, nullptr);
  // run() always writes a "converged" key, which has no use inside the converged analysis itself.
  // It is taken out before "difference" is added.
  j.erase("converged");
  // Either side may have stopped early, and a solution counts only for a complete run. The
  // difference is then null, but the sources computed so far are still returned.
  if (!c.complete || !classic.complete) {
    j["difference"] = nullptr;
    return j;
  }
  // A budget whose u_c is zero or NaN fails this test, so the classic uncertainty is used in its
  // place. The key u_of records which of the two was taken.
  const bool gum = budget && budget->gum.combined_standard_uncertainty > 0;
  const double u = gum ? budget->gum.combined_standard_uncertainty : classic.solution.uncertainty;
  // Converged minus classic, so a positive figure means the converged activity is higher. With
  // 10.5 against 10.0 and u = 0.25, activity is 0.5 and in_u is 2.
  const double d = c.solution.activity - classic.solution.activity;
  // The ratio is formed only for a positive u, which keeps a zero out of the division; in_u is
  // then null while activity and u are still given.
  j["difference"] = {{"activity", num(d)}, {"in_u", u > 0 ? num(d / u) : Json(nullptr)}, {"u", num(u)},
                     {"u_of", gum ? "GUM" : "classic"}};
  return j;
}

// Writes the same top-level keys whether or not the run is complete, so a reader can look up
// solution, conclusions and converged without first testing that they exist. `budget` is used only
// to scale the difference in converged().
Json run(const ActivityRun& r, const UncertaintyResults* budget) {
  Json sources = Json::array();
  for (const SourceResult& s : r.sources) sources.push_back(source(s));
  Json j{{"L", num(r.L)},
         {"complete", r.complete},
         {"failure", r.failure.empty() ? Json(nullptr) : Json(r.failure)},
         {"sources", sources}};
  if (r.complete) {
    j["solution"] = {
        {"activity", num(r.solution.activity)},
        {"uncertainty", num(r.solution.uncertainty)},
        {"relative_uncertainty_percent", num(r.solution.relative_uncertainty_percent)},
        {"mean_kB", num(r.solution.mean_kB)},
    };
    // The lowest and highest entries are source numbers, not activities or kB values, and go
    // through index_or_null so that "no such source" does not read as source 0.
    const Conclusions& c = r.conclusions;
    j["conclusions"] = {
        {"activity_lowest_source", index_or_null(c.activity_lowest)},
        {"activity_highest_source", index_or_null(c.activity_highest)},
        {"activity_spread_percent", num(c.activity_spread_percent)},
        {"activity_spread_too_high", c.activity_spread_too_high},
        {"kB_lowest_source", index_or_null(c.kB_lowest)},
        {"kB_highest_source", index_or_null(c.kB_highest)},
        {"kB_spread_percent", num(c.kB_spread_percent)},
        {"kB_spread_too_high", c.kB_spread_too_high},
        {"kB_too_low", numbers(c.kB_too_low)},
        {"kB_too_high", numbers(c.kB_too_high)},
        {"too_inclined", numbers(c.too_inclined)},
    };
  } else {
    // A run that stopped has no solution: what was computed is still here.
    j["solution"] = nullptr;
    // Null and not empty lists, because an empty list would claim that the checks were made and
    // passed.
    j["conclusions"] = nullptr;
  }
  // This test is what makes the dereference in converged() valid.
  j["converged"] = r.converged ? converged(r, budget) : Json(nullptr);
  return j;
}

// Turns the flat rows of each table into groups, one per kB value, each holding its rows in their
// given order.
Json theoretical(const std::vector<TheoreticalTable>& tables) {
  Json out = Json::array();
  for (std::size_t t = 0; t < tables.size(); ++t) {
    Json by_kb = Json::array();
    for (const TheoreticalRow& r : tables[t].rows) {
      // Rows come kB by kB: a new kB value opens a new group.
      const bool same = !by_kb.empty() && by_kb.back()["kB"] == num(r.kB);
      // Only the last group is compared. Rows with kB 0.007, 0.007, 0.010 give two groups, of two
      // rows and one; a value that came back later would open a second group of its own, so the
      // order of the rows matters.
      if (!same) by_kb.push_back(Json{{"kB", num(r.kB)}, {"rows", Json::array()}});
      by_kb.back()["rows"].push_back(Json{
          {"eta0", num(r.eta0)},
          {"tdcr", num(r.tdcr)},
          {"photoelectrons", num(r.photoelectrons)},
          {"efficiency", {{"AB", num(r.eff_ab)}, {"T", num(r.eff_t)}, {"D", num(r.eff_d)}}},
      });
    }
    // Numbered from 1, as theoretical_figure_name does, so table 1 here goes with the figure stem
    // theoretical1.
    out.push_back(Json{{"table", t + 1}, {"kB_values", by_kb}});
  }
  return out;
}

Json warnings(const std::vector<Warning>& list) {
  Json out = Json::array();
  for (const Warning& w : list) {
    // A notice has its kB and L written as null whatever the fields hold. Source, point and slot
    // need no such test, since their zero already becomes null.
    const bool located = w.kind != "notice";
    out.push_back(Json{
        {"kind", w.kind},
        {"source", index_or_null(w.source)},
        {"point", index_or_null(w.point)},
        {"slot", index_or_null(w.slot)},
        {"kB", located ? num(w.kB) : Json(nullptr)},
        {"L", located ? num(w.L) : Json(nullptr)},
        {"text", w.text},
    });
  }
  return out;
}

// The low end comes first. Each end is tested by itself, so one that is not finite is null while
// the other is kept.
Json interval(double low, double high) { return Json::array({num(low), num(high)}); }

// Rows that are not counted are written too, with their flag, so a reader who adds up
// contributions has to look at "counted" first.
Json component(const BudgetRow& r) {
  return Json{
      {"name", r.name},
      {"type", r.type},
      {"value", num(r.value)},
      {"unit", r.unit},
      {"standard_uncertainty", num(r.standard_uncertainty)},
      {"sensitivity", num(r.sensitivity)},
      {"sensitivity_unit", r.sensitivity_unit},
      {"contribution", num(r.contribution)},
      {"note", r.note},
      {"relative_standard_uncertainty_percent", num(r.relative_standard_uncertainty_percent)},
      {"degrees_of_freedom", num(r.dof)},
      {"contribution_percent", num(r.contribution_percent)},
      {"counted", r.counted},
  };
}

// Trial numbers, the seed and the histogram counts are written as they are and not through num(),
// so they stay exact integers. Under numerical_standard_errors, coverage_interval is not an
// interval of the activity: it holds the standard error of the low end, then that of the high end.
Json monte_carlo(const MonteCarloResult& mc) {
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
      {"numerical_standard_errors",
       {{"batches", mc.batches},
        {"mean", num(mc.se_mean)},
        {"standard_uncertainty", num(mc.se_standard_uncertainty)},
        {"coverage_interval", interval(mc.se_low, mc.se_high)}}},
      {"adaptive", mc.adaptive},
      {"cap_reached", mc.cap_reached},
      {"judged", mc.judged},
      {"trials_needed", mc.trials_needed},
      {"too_many_failed", mc.too_many_failed},
      {"gum_validated", mc.gum_validated},
      {"histogram", {{"low", num(mc.histogram.low)}, {"width", num(mc.histogram.width)}, {"counts", counts}}},
  };
}

// The budget of the last run: null without [uncertainty]; infinite degrees
// of freedom are null.
Json uncertainty(const UncertaintyResults& u) {
  // The rows keep the order of the budget, so the components can be matched by position with it.
  Json components = Json::array();
  for (const BudgetRow& r : u.gum.rows) components.push_back(component(r));
  Json j{
      {"L", num(u.L)},
      {"activity", num(u.gum.activity)},
      {"classic_activity", num(u.gum.classic_activity)},
      {"components", components},
      {"combined_standard_uncertainty", num(u.gum.combined_standard_uncertainty)},
      {"effective_degrees_of_freedom", num(u.gum.effective_degrees_of_freedom)},
      {"coverage_probability", num(u.gum.coverage_probability)},
      {"coverage_factor", num(u.gum.coverage_factor)},
      {"expanded_uncertainty", num(u.gum.expanded_uncertainty)},
      {"coverage_interval", interval(u.gum.low, u.gum.high)},
  };
  // The has_monte_carlo flag decides, not the contents: without it the key is null and
  // u.monte_carlo is not read.
  j["monte_carlo"] = u.has_monte_carlo ? monte_carlo(u.monte_carlo) : Json(nullptr);
  return j;
}

// A text that was given but is empty stays "", so it can be told from one that was not given at
// all.
Json text_or_null(const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); }

// Quantity and unit are fixed texts and nothing is converted here, so the figures of `h` must
// already be in kBq/g. The reasons are written whether or not the result is valid, as [] when
// there are none.
Json headline(const Headline& h) {
  Json reasons = Json::array();
  for (const Reason& r : h.reasons) reasons.push_back(Json{{"code", r.code}, {"text", r.text}});
  return Json{
      {"quantity", "activity concentration"},
      {"unit", "kBq/g"},
      {"estimate", h.estimate},
      {"value", num(h.value)},
      {"standard_uncertainty", num(h.standard_uncertainty)},
      {"expanded_uncertainty", num(h.expanded_uncertainty)},
      {"coverage_factor", num(h.coverage_factor)},
      {"coverage_probability", num(h.coverage_probability)},
      {"interval", {num(h.low), num(h.high)}},
      {"method", h.method},
      {"reference_time", text_or_null(h.reference_time)},
      {"valid", h.valid},
      {"reasons", reasons},
  };
}

// Without a decay correction the whole entry is null. The reference is written as text by
// utc_text, the half-life and its uncertainty as numbers of seconds.
Json decay(const Corrections& c) {
  if (!c.decay) return nullptr;
  return Json{{"half_life_s", num(c.decay->half_life_s)},
              {"half_life_uncertainty_s", num(c.decay->half_life_uncertainty_s)},
              {"reference", utc_text(c.decay->reference.seconds)}};
}

// The three dead-time entries apply to real time only. For a live-time clock they are null even if
// the fields hold values, so a zero is not mistaken for a stated dead time.
Json counting_clock(const Corrections& c) {
  if (!c.clock) return nullptr;
  Json started = Json::array();
  for (const UtcTime& t : c.clock->started) started.push_back(utc_text(t.seconds));
  return Json{{"started", started},
              {"gap_s", num(c.clock->gap_s)},
              {"time", c.clock->real_time ? "real" : "live"},
              {"dead_time_s", c.clock->real_time ? num(c.clock->dead_time_s) : Json(nullptr)},
              {"dead_time_uncertainty_s", c.clock->real_time ? num(c.clock->dead_time_uncertainty_s) : Json(nullptr)},
              {"dead_time_kind", !c.clock->real_time ? Json(nullptr)
                                 : c.clock->dead_time_kind == DeadTimeKind::extending ? Json("extending")
                                                                                      : Json("non_extending")}};
}

// This is the identity and dilution of the solution, not the "solution" inside each run, which
// holds the computed activity. The two keys share a name at different levels of the file.
Json solution(const Corrections& c) {
  if (!c.solution) return nullptr;
  const SolutionIdentity& s = *c.solution;
  return Json{{"name", text_or_null(s.name)},
              {"dilution_factor", num(s.dilution_factor)},
              {"dilution_factor_uncertainty", num(s.dilution_factor_uncertainty)},
              {"laboratory", text_or_null(s.laboratory)},
              {"operator", text_or_null(s.operator_name)},
              {"certificate", text_or_null(s.certificate)}};
}

// The measurement file goes through file() and so has a digest, or is null without a path. The
// counting files carry the text fields of their records instead.
Json traceability(const Traceability& t) {
  Json files = Json::array();
  for (const CountingFileRecord& f : t.counting_files)
    files.push_back(Json{{"path", f.path}, {"identification", f.identification}, {"date", f.date},
                         {"description", f.description}});
  return Json{{"program_version", t.version},
              {"run_time", t.run_time},
              {"measurement_file", file(t.measurement_file)},
              {"counting_files", files}};
}

// A value that is not finite becomes null in its place in either array, so later entries do not
// move up. The slopes appear under activity_per_kB.
Json common_kB(const std::optional<CommonKb>& c) {
  if (!c) return nullptr;
  Json activities = Json::array(), slopes = Json::array();
  for (const double a : c->activities) activities.push_back(num(a));
  for (const double d : c->slopes) slopes.push_back(num(d));
  return Json{{"estimate", c->estimate},
              {"kB", num(c->kB.weighted_mean)},
              {"kB_uncertainty", num(c->kB.weighted_mean_uncertainty)},
              {"activities", activities},
              {"activity_per_kB", slopes},
              {"solution", num(c->solution)}};
}

// An alternative that failed stays in the list with its failure text, so the list shows what was
// tried. A null failure means that none was recorded for it.
Json model_uncertainty(const std::optional<ModelUncertainty>& m) {
  if (!m) return nullptr;
  Json shifts = Json::array();
  for (const ModelShift& s : m->shifts)
    shifts.push_back(Json{{"alternative", s.alternative},
                          {"value", num(s.value)},
                          {"shift", num(s.shift)},
                          {"failure", s.failure.empty() ? Json(nullptr) : Json(s.failure)}});
  return Json{{"estimate", m->estimate}, {"nominal", num(m->nominal)}, {"alternatives", shifts},
              {"half_width", num(m->half_width)}};
}

// Degrees of freedom are derived here as one less than the number of sources: 5 sources give 4.
Json consistency(const std::optional<Consistency>& c) {
  if (!c) return nullptr;
  return Json{{"sources", c->n},
              {"weighted_mean", num(c->weighted_mean)},
              {"weighted_mean_uncertainty", num(c->weighted_mean_uncertainty)},
              {"chi_squared", num(c->chi_squared)},
              {"degrees_of_freedom", c->n - 1},
              {"birge_ratio", num(c->birge_ratio)},
              {"p_value", num(c->p_value)}};
}

}  // namespace

std::string results_json(const Results& results) {
  Json runs = Json::array();
  // Equals runs.size() when there is no budget to show. No index in the loop reaches that value,
  // so results.uncertainty is dereferenced only when it is set.
  const std::size_t of_budget = publish_detail::budget_run(results);
  for (std::size_t i = 0; i < results.runs.size(); ++i)
    runs.push_back(run(results.runs[i], i == of_budget ? &*results.uncertainty : nullptr));
  // The consistency entry is null when neither test was made; when only one was, the object is
  // there and the other test is null inside it.
  const Json j{
      // The one value a reader takes, first.
      {"result", results.result ? headline(*results.result) : Json(nullptr)},
      {"program", {{"name", "orvantis"}, {"version", program_version()}}},
      {"format", 1},
      // A run that stops before the job is chosen has none.
      {"job", !results.job ? Json(nullptr) : Json(job_name(*results.job))},
      {"inputs", inputs(results.inputs)},
      {"model", model(results.model)},
      {"runs", runs},
      {"theoretical", theoretical(results.theoretical)},
      {"warnings", warnings(results.warnings)},
      {"uncertainty", results.uncertainty ? uncertainty(*results.uncertainty) : Json(nullptr)},
      {"decay", decay(results.corrections)},
      {"counting_clock", counting_clock(results.corrections)},
      {"solution", solution(results.corrections)},
      {"consistency",
       results.kB_consistency || results.activity_consistency
           ? Json{{"kB", consistency(results.kB_consistency)}, {"activity", consistency(results.activity_consistency)}}
           : Json(nullptr)},
      {"model_uncertainty", model_uncertainty(results.model_uncertainty)},
      {"common_kB", common_kB(results.common_kB)},
      {"traceability", traceability(results.traceability)},
  };
  // A description from the data table that is not UTF-8 must not stop the file.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The text is complete before the file is touched, so an error while building it leaves an
// existing file as it was. Failures to write come out of write_file as PublishError.
void write_results_json(const Results& results, const std::string& path) {
  publish_detail::write_file(path, results_json(results));
}

}  // namespace orv
