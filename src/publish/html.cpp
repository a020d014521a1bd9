// The HTML page: one file that opens anywhere and prints on A4. Styles and
// figures are inline; nothing is fetched and nothing runs.
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string_view>

#include "analysis/analysis.h"
#include "publish/publish.h"
#include "publish/text.h"

namespace orv {

namespace {

using publish_detail::fixed;
using publish_detail::html_escape;
using publish_detail::shortest;
using publish_detail::significant;

// Readable from a 360 px phone to a wide screen and on A4: the text column
// at most 60rem, wide tables scrolling in their own wrapper, a value and its
// uncertainty never broken, figures scaled with the column (their text is
// drawn large enough for the narrowest).
const char* const STYLE = R"(
:root { --ink: #1b1f24; --muted: #5b636e; --rule: #d5d9de; --band: #f3f5f7; --warn: #9a3b00; }
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body { font: 15px/1.45 "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: var(--ink);
       margin: 0 auto; max-width: 60rem; padding: 1.5rem; overflow-wrap: break-word; }
h1 { font-size: 1.6rem; margin: 0 0 .2rem; }
h2 { font-size: 1.25rem; border-bottom: 2px solid var(--ink); padding-bottom: .2rem; margin-top: 2rem; }
h3 { font-size: 1.05rem; margin: 1.5rem 0 .4rem; }
h4 { font-size: 1rem; margin: 1rem 0 .3rem; }
p.sub { color: var(--muted); margin: 0 0 1rem; }
.scroll { max-width: 100%; overflow-x: auto; margin: .4rem 0 1rem; }
table { border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { padding: .15rem .6rem; border-bottom: 1px solid var(--rule); text-align: right; vertical-align: top; }
th { background: var(--band); font-weight: 600; }
td.t, th.t { text-align: left; }
td.t { overflow-wrap: anywhere; min-width: 6rem; }
td.hash, span.hash { font-family: "DejaVu Sans Mono", monospace; font-size: .78rem; text-align: left; word-break: break-all; }
td.hash { min-width: 10rem; }
tr.key td { font-weight: 600; background: #eef4fb; }
.pm { white-space: nowrap; }
.result { font-size: 1.2rem; font-weight: 600; padding: .6rem .9rem; background: #eef4fb;
          border-left: 4px solid #1f5fa8; display: inline-block; max-width: 100%; }
.warn { color: var(--warn); }
figure { margin: .5rem 0 1rem; }
figure svg { width: 100%; max-width: 560px; height: auto; display: block; }
figcaption { color: var(--muted); font-size: .85rem; max-width: 560px; }
details { margin: .3rem 0 .8rem; }
summary { cursor: pointer; color: #1f5fa8; }
.note { color: var(--muted); font-style: italic; }
table.budget td:first-child { white-space: normal; min-width: 9rem; }
footer { margin-top: 2.5rem; color: var(--muted); font-size: .8rem; border-top: 1px solid var(--rule); padding-top: .5rem; }
@media (max-width: 40rem) {
  body { padding: .75rem; font-size: 14px; }
  h1 { font-size: 1.35rem; }
  th, td { padding: .15rem .4rem; }
  .result { font-size: 1.05rem; }
}
@media print {
  @page { size: A4; margin: 18mm 14mm 16mm; }
  body { font-size: 10pt; max-width: none; padding: 0; }
  h1, h2, h3, h4 { break-after: avoid; page-break-after: avoid; break-inside: avoid; }
  .keep, figure, tr, .result { break-inside: avoid; page-break-inside: avoid; }
  .scroll { overflow: visible; }
  table.budget { font-size: 8.5pt; }
  figure svg { max-width: 12cm; }
  details > summary { display: none; }
  .result { border: 1px solid #1f5fa8; }
}
)";

// Collects the page as it is written. Each section writes to out directly, so the order of calls
// in html_page is the order on the page, and figures are put in where a section asks for them by
// name.
class Page {
 public:
  // The map is held by reference and not copied, so it must outlive the Page; a temporary map
  // would dangle. The note is moved in and belongs to the Page.
  explicit Page(const std::map<std::string, const InlineFigure*>& figures, std::string note)
      : figures_(figures), note_(std::move(note)) {}
  std::ostringstream out;

  // Looks the figure up by name. The SVG goes in as it is, because it is markup, while the caption
  // is escaped: a caption must be plain text, and an entity in it would show as typed.
  void figure(const std::string& name, const std::string& caption) {
    const auto it = figures_.find(name);
    if (it == figures_.end()) {
      // A figure that was not supplied is left out, and the first such gap prints the note in its
      // place. The flag keeps a page that lacks many figures from repeating it; an empty note
      // prints nothing.
      if (!note_.empty() && !noted_) {
        out << "<p class=\"note\">" << html_escape(note_) << "</p>\n";
        noted_ = true;
      }
      return;
    }
    out << "<figure>" << it->second->svg << "<figcaption>" << html_escape(caption)
        << "</figcaption></figure>\n";
  }

 private:
  const std::map<std::string, const InlineFigure*>& figures_;
  std::string note_;
  bool noted_ = false;
};

// A row of a table of named values: figures right-aligned, text left.
enum class Align { figures, text };
// Both the name and the value are written unescaped, since callers pass markup such as subscripts,
// entities and line breaks. A text that comes from an input file must therefore go through
// html_escape before it gets here.
void named_row(std::ostream& o, std::string_view what, const std::string& value, Align a = Align::text) {
  o << "<tr><th class=\"t\">" << what << "</th><td" << (a == Align::text ? " class=\"t\"" : "") << ">" << value
    << "</td></tr>\n";
}

// A value and its uncertainty, kept on one line.
std::string pm(double v, double u, int decimals) {
  // The result is markup, so it must not be escaped again. Value and uncertainty get the same
  // number of decimals, and the pm class forbids a line break between them.
  return "<span class=\"pm\">" + fixed(v, decimals) + " &plusmn; " + fixed(u, decimals) + "</span>";
}

// Sources 1, 3 and 4 give "1, 3, 4". An empty list gives an empty string, so callers test the list
// before they write a sentence around it.
std::string sources_list(const std::vector<std::int32_t>& list) {
  std::string s;
  for (const std::int32_t n : list) s += (s.empty() ? "" : ", ") + std::to_string(n);
  return s;
}

// A file that could not be read has no digest.
std::string digest_text(const std::string& sha256) {
  return sha256.empty() ? std::string("(not read)") : html_escape(sha256);
}

// Returns an entity for the infinite case, so the result goes into the page unescaped. One decimal
// is kept because effective degrees of freedom are seldom whole.
std::string dof_text(double dof) { return std::isfinite(dof) ? fixed(dof, 1) : "&infin;"; }

// Built by appends: GCC 12 warns of an overlap in "[" + std::string.
std::string interval_text(double low, double high) {
  // The unit is already part of the text; callers must not add it again.
  std::string s(1, '[');
  s.append(fixed(low, 5)).append(", ").append(fixed(high, 5)).append("] kBq/g");
  return s;
}

// The converged analysis beside the classic solution: its value, and the
// difference in units of u (the budget's u_c when it is of this run).
void converged_line(std::ostream& o, const ActivityRun& run, const UncertaintyResults* budget) {
  // Without a converged analysis the paragraph is left out altogether; one that was tried but did
  // not finish gives its reason instead of a value.
  if (!run.converged) return;
  const ActivityRun& c = *run.converged;
  if (!c.complete) {
    o << "<p class=\"warn\">No converged solution: " << html_escape(c.failure) << ".</p>\n";
    return;
  }
  // The budget's u_c is used only when a budget was passed and its u_c is positive; otherwise the
  // difference is measured against the classic uncertainty. The same flag picks the label further
  // down, so number and label cannot disagree.
  const bool gum = budget && budget->gum.combined_standard_uncertainty > 0;
  const double u = gum ? budget->gum.combined_standard_uncertainty : run.solution.uncertainty;
  // d is converged minus classic, but the sentence speaks of the classic value, hence the minus
  // signs below. With 10.02 converged and 10.00 classic, d is 0.02 and the text gives -0.02; with
  // u = 0.04 the ratio is -0.5.
  const double d = c.solution.activity - run.solution.activity;
  o << "<p class=\"converged\">Converged analysis (every fit solved to convergence): "
    << pm(c.solution.activity, c.solution.uncertainty, 3) << " kBq/g, mean kB " << fixed(c.solution.mean_kB, 5)
    << " cm/MeV; the classic value above differs by " << fixed(-d, 4) << " kBq/g";
  // Guards the division: when u is zero the difference stands alone, without a ratio.
  if (u > 0) o << " (" << fixed(-d / u, 2) << (gum ? " u<sub>c</sub>" : " of its &plusmn;") << ")";
  o << ".</p>\n";
}

// The GUM budget of the solution, then the Monte Carlo propagation when it
// ran: its summary, its figure, and whether it confirms the GUM interval.
void budget_section(Page& p, const UncertaintyResults& u, const std::string& figure) {
  // Must be a reference, here and in the other sections: a string stream cannot be copied, and the
  // text has to land in the page itself.
  auto& o = p.out;
  const Budget& b = u.gum;
  o << "<section class=\"budget\">\n<h3 id=\"budget\">Uncertainty budget</h3>\n"
    << "<p class=\"sub\">The GUM budget of the converged solution activity: each input with its value and "
       "standard uncertainty in its own unit, the sensitivity of the solution to it, its contribution and its "
       "share of the combined variance. A row marked &ldquo;in Type A&rdquo; varies from source to source and "
       "is already in the scatter of the sources; a Type A row &ldquo;below the counts&rdquo; is less than the "
       "counts predict, one &ldquo;within chance of the counts&rdquo; above them by no more than chance "
       "explains at 95 %; either gives way to them: shown, not counted.</p>\n"
    << "<table class=\"budget\">\n<tr><th class=\"t\">component</th><th class=\"t\">type</th>"
       "<th>value</th><th class=\"t\">unit</th><th>standard uncertainty</th><th>sensitivity</th>"
       "<th>contribution [kBq/g]</th>"
       "<th>share of u<sub>c</sub>&sup2; [%]</th><th>degrees of freedom</th></tr>\n";
  // The share column does double duty. A counted row shows its percentage of the combined
  // variance; one that is not counted shows its note there, which says why. Counts are printed
  // without decimals, and a sensitivity whose unit is "1" gets no unit.
  for (const BudgetRow& r : b.rows)
    o << "<tr><td class=\"t\">" << html_escape(r.name) << "</td><td class=\"t\">" << html_escape(r.type)
      << "</td><td>" << (r.unit == "counts" ? fixed(r.value, 0) : significant(r.value, 6)) << "</td><td class=\"t\">"
      << html_escape(r.unit) << "</td><td>"
      << significant(r.standard_uncertainty, 4) << "</td><td>" << significant(r.sensitivity, 5)
      << (r.sensitivity_unit == "1" ? std::string() : " " + html_escape(r.sensitivity_unit)) << "</td><td>"
      << significant(r.contribution, 4) << "</td><td>"
      << (r.counted ? fixed(r.contribution_percent, 2) : html_escape(r.note)) << "</td><td>" << dof_text(r.dof)
      << "</td></tr>\n";
  o << "</table>\n";
  // These values are numbers, so they are right-aligned, unlike the rows of the model and input
  // tables.
  const auto row = [&](const char* what, const std::string& text) { named_row(o, what, text, Align::figures); };
  o << "<table class=\"budget-summary\">\n";
  row("activity concentration y (converged)", fixed(b.activity, 5) + " kBq/g");
  // A classic activity of zero means there is nothing to compare, and the row is left out. The
  // difference is classic minus y, the same sign as in converged_line: 10.00 against y = 10.02
  // with u_c = 0.04 gives -0.5.
  if (b.classic_activity != 0)
    row("classic, as the report prints it",
        fixed(b.classic_activity, 5) + " kBq/g (" +
            fixed((b.classic_activity - b.activity) / b.combined_standard_uncertainty, 2) + " u<sub>c</sub> from y)");
  // The percentage is relative to y: u_c = 0.05 at y = 10 is 0.5 %.
  row("combined standard uncertainty u<sub>c</sub>",
      fixed(b.combined_standard_uncertainty, 5) + " kBq/g (" +
          fixed(100 * b.combined_standard_uncertainty / b.activity, 3) + " %)");
  row("effective degrees of freedom", dof_text(b.effective_degrees_of_freedom));
  row("coverage probability p", fixed(b.coverage_probability, 3));
  row("coverage factor k", fixed(b.coverage_factor, 3));
  row("expanded uncertainty U = k u<sub>c</sub>", fixed(b.expanded_uncertainty, 5) + " kBq/g");
  row("coverage interval y &plusmn; U", interval_text(b.low, b.high));
  o << "</table>\n";
  // The section is closed here as well as at the end, because this return skips the rest. The
  // figure is not asked for either, so its absence does not bring up the page's note about
  // figures.
  if (!u.has_monte_carlo) {
    o << "<p class=\"note\">No Monte Carlo propagation was asked for.</p>\n</section>\n";
    return;
  }
  const MonteCarloResult& mc = u.monte_carlo;
  o << "<h4>Monte Carlo propagation</h4>\n<table class=\"monte-carlo\">\n";
  // Failed trials are reported on top of the trials and are not part of that number, hence "more";
  // with none failed the bracket is dropped.
  row("trials", std::to_string(mc.trials) +
                    (mc.failed ? " (" + std::to_string(mc.failed) + " more not evaluable)" : std::string()));
  row("seed", std::to_string(mc.seed));
  row("mean", fixed(mc.mean, 5) + " kBq/g");
  row("standard uncertainty", fixed(mc.standard_uncertainty, 5) + " kBq/g");
  row("probabilistically symmetric coverage interval", interval_text(mc.low, mc.high));
  row("shortest coverage interval", interval_text(mc.shortest_low, mc.shortest_high));
  // These two distances are what the verdict below is about: the GUM interval is confirmed when
  // both lie within the numerical tolerance printed in the next row.
  row("GUM interval ends from the Monte Carlo ones",
      fixed(mc.d_low, 5) + " and " + fixed(mc.d_high, 5) + " kBq/g");
  row("numerical tolerance", fixed(mc.tolerance, 5) + " kBq/g");
  row("numerical standard errors: mean, u, interval ends",
      fixed(mc.se_mean, 5) + ", " + fixed(mc.se_standard_uncertainty, 5) + ", " + fixed(mc.se_low, 5) + " and " +
          fixed(mc.se_high, 5) + " kBq/g (" + std::to_string(mc.batches) + " batches)");
  o << "</table>\n";
  // This warning, the one on the cap and the one on judging are tested separately, so one result
  // can show all three.
  if (mc.too_many_failed)
    o << "<p class=\"warn\">More than 0.1 % of the trials could not be evaluated: the result may be biased by "
         "what they leave out.</p>\n";
  if (mc.cap_reached)
    o << "<p class=\"warn\">The adaptive propagation stopped at its cap of " << mc.batches
      << " batches before its standard errors were within a fifth of the tolerance.</p>\n";
  // judged is tested first, and gum_validated is read only when it holds. Otherwise a result with
  // too few trials would be printed as "not validated", which is a different statement from "not
  // judged".
  if (!mc.judged)
    o << "<p class=\"warn\">The GUM interval is <b>not judged</b>: the trials are too few, their standard errors "
         "exceed a fifth of the numerical tolerance; about "
      << mc.trials_needed << " trials would do.</p>\n";
  else
    o << "<p" << (mc.gum_validated ? "" : " class=\"warn\"") << ">The GUM interval is <b>"
      << (mc.gum_validated ? "validated" : "not validated") << "</b> by the Monte Carlo propagation: "
      << (mc.gum_validated ? "both its ends lie within the numerical tolerance of the Monte Carlo ones"
                           : "an end of it lies farther than the numerical tolerance from the Monte Carlo one")
      << ".</p>\n";
  // Reached only when the Monte Carlo propagation ran. The caller supplies the name, because it
  // depends on the index of the run.
  p.figure(figure,
           "The trials' distribution of the solution activity; solid bracket: the Monte Carlo coverage "
           "interval, dashed bracket: the GUM one; dashed line: the solution activity y.");
  o << "</section>\n";
}

// The model options under the settings: which model made these numbers.
void model_section(Page& p, const ModelOptions& m) {
  // The id model is the target of the link that html_page prints near the top for a model that is
  // not classic; rename both together.
  auto& o = p.out;
  o << "<h2 id=\"model\">Model</h2>\n";
  // The classic model needs only its one sentence, and the return skips the table of options.
  // html_page uses the same test to decide on its notice, so notice and table appear together.
  if (m.classic()) {
    o << "<p>The classic model: the computed spectrum on 500 bins, the quenched energy at each bin's "
         "upper edge, kB unbounded.</p>\n";
    return;
  }
  const auto row = [&](const char* what, const std::string& text) { named_row(o, what, text); };
  o << "<table>\n";
  row("spectrum bins", std::to_string(m.bins));
  row("quenched energy", m.quenched_energy == QuenchedEnergy::centre ? "at each bin's centre" : "at each bin's upper edge");
  // The shape factor is written out as a0 + a1 W + a2 W² + a3 / W. An identity factor changes
  // nothing and gets no row.
  const ShapeFactor& c = m.shape_factor;
  if (!c.identity())
    row("shape factor", shortest(c.a0) + " + " + shortest(c.a1) + " W + " + shortest(c.a2) + " W&sup2; + " +
                            shortest(c.a3) + " / W");
  // One row for each branch, in the order given. The file name is escaped here because named_row
  // does not do it, and the digest goes on a line of its own so that its length can break freely.
  for (const SpectrumBranch& b : m.spectrum)
    row("spectrum file", html_escape(b.file) + ", column " + std::to_string(b.column) + ", intensity " +
                             shortest(b.intensity) + "<br><span class=\"hash\">" +
                             digest_text(b.sha256) + "</span>");
  // The bounds are printed only when they are in force, to the same five decimals as the kB values
  // elsewhere on the page.
  if (m.kB_bounded)
    row("kB range", fixed(m.kB_low, 5) + " to " + fixed(m.kB_high, 5) + " cm/MeV for the interpolated kB values");
  o << "</table>\n";
}

// Writes what the results were computed from: the files with their digests, then the nuclide and
// scintillator data, then the settings. The job is optional and is only compared, never
// dereferenced.
void inputs_section(Page& p, const RunInputs& in, std::optional<Job> job) {
  auto& o = p.out;
  o << "<h2>Inputs</h2>\n<table>\n<tr><th class=\"t\">file</th><th class=\"t\">path</th>"
       "<th class=\"t\">SHA-256</th></tr>\n";
  // A file without a path was not used and gets no row. One with a path but no digest keeps its
  // row and says "(not read)".
  const auto row = [&](const char* what, const InputFile& f) {
    if (f.path.empty()) return;
    o << "<tr><td class=\"t\">" << what << "</td><td class=\"t\">" << html_escape(f.path)
      << "</td><td class=\"hash\">" << digest_text(f.sha256)
      << "</td></tr>\n";
  };
  row("data table", in.table);
  row("background", in.background);
  row("sources", in.sources);
  o << "</table>\n";
  const NuclideInput& n = in.nuclide;
  const ScintillatorInput& sc = in.scintillator;
  o << "<table>\n";
  named_row(o, "nuclide", html_escape(n.name));
  named_row(o, "A, Z", shortest(n.A) + ", " + shortest(n.Z));
  named_row(o, "spectrum shape code", std::to_string(n.code));
  named_row(o, "maximum beta energy", shortest(n.emax_keV) + " keV");
  named_row(o, "scintillator", html_escape(sc.description));
  named_row(o, "radius, height", shortest(sc.radius_cm) + " cm, " + shortest(sc.height_cm) + " cm");
  named_row(o, "density, Z/A", shortest(sc.density) + " g/cm&sup3;, " + shortest(sc.z_over_a));
  named_row(o, "mean excitation energy", shortest(sc.mean_excitation_keV) + " keV");
  o << "</table>\n";

  o << "<h2>Settings</h2>\n<table>\n";
  // An empty optional compares unequal to a value, so a job that is not set is shown as an
  // activity determination and also gets the printing option below.
  named_row(o, "job", job == Job::theoretical ? "theoretical counting efficiency" : "activity determination");
  named_row(o, "photoelectron statistics", statistics_name(in.statistics));
  std::string kB;
  // The separator goes before every value but the first, so a single kB value has no comma.
  for (std::size_t i = 0; i < in.kB_list.size(); ++i) kB += (i ? ", " : "") + fixed(in.kB_list[i], 5);
  named_row(o, "kB values", kB + " cm/MeV");
  named_row(o, "scintillation efficiency L", shortest(in.L));
  if (job != Job::theoretical) named_row(o, "printing option", std::to_string(in.printing));
  o << "</table>\n";
}

// One row for each point of one kB slot, in the stored order; source_section calls it once for
// every slot.
void points_table(Page& p, const SlotResult& k) {
  auto& o = p.out;
  o << "<table>\n<tr><th>point</th><th>TDCR</th><th>ETA0</th><th>effT</th><th>effD</th>"
       "<th>PHEL</th><th>A [kBq/g]</th><th>u(A)</th><th>iterations</th></tr>\n";
  for (const PointResult& pt : k.points) {
    // ETA0 is the sum of the three eta values of the point: 0.4, 0.5 and 0.6 give 1.5. A fit that
    // stopped at its iteration limit is marked both by colour and by the word "limit", so the mark
    // survives a black and white print.
    o << "<tr><td>" << pt.point << "</td><td>" << fixed(pt.tdcr, 5) << "</td><td>"
      << fixed(pt.eta[0] + pt.eta[1] + pt.eta[2], 4) << "</td><td>" << fixed(pt.eff_t, 4)
      << "</td><td>" << fixed(pt.eff_d, 4) << "</td><td>" << fixed(pt.photoelectrons, 3)
      << "</td><td>" << fixed(pt.activity, 5) << "</td><td>" << fixed(pt.activity_uncertainty, 5)
      << "</td><td" << (pt.iteration_limit_reached ? " class=\"warn\"" : "") << ">"
      << pt.iterations << (pt.iteration_limit_reached ? " (limit)" : "") << "</td></tr>\n";
  }
  o << "</table>\n";
}

// r is the index of the run from zero and serves only to build figure names: the same source
// number can occur in several runs, and r keeps their figures apart. The number shown to the
// reader is s.number.
void source_section(Page& p, std::size_t r, const SourceResult& s) {
  auto& o = p.out;
  o << "<section class=\"source\">\n<h3>Source " << s.number << "</h3>\n"
    << "<p class=\"sub\">mass " << shortest(s.mass_mg) << " mg, counting time "
    << shortest(s.counting_time_s) << " s, " << s.repetitions << " repetitions, largest TDCR "
    << fixed(s.max_tdcr, 4) << "; activity at the zero-slope kB <b>"
    << pm(s.activity, s.activity_uncertainty, 4) << " kBq/g</b>, kB "
    << pm(s.zero_slope_kB, s.kB_uncertainty, 5) << " cm/MeV</p>\n";
  o << "<table>\n<tr><th>slot</th><th class=\"t\">kB role</th><th>kB [cm/MeV]</th>"
       "<th>activity [kBq/g]</th><th>relative slope [%]</th><th>points</th></tr>\n";
  for (const SlotResult& k : s.slots) {
    // The row of the zero-slope kB is highlighted, since it is the slot whose activity the source
    // reports. The role comes from the slot number through slot_role, not from the position in the
    // list.
    o << "<tr" << (slot_role(k.slot) == SlotRole::zero_slope ? " class=\"key\"" : "") << "><td>" << k.slot
      << "</td><td class=\"t\">" << role_name(slot_role(k.slot)) << "</td><td>"
      << fixed(k.kB, 5) << "</td><td>" << pm(k.activity, k.sigma, 5) << "</td><td>"
      << pm(k.slope_percent, k.slope_uncertainty_percent, 2) << "</td><td>" << k.points.size()
      << "</td></tr>\n";
  }
  o << "</table>\n";
  // Names come from the publish_detail helpers and must equal the names of the figures handed to
  // html_page; a name that differs is not an error, the figure just drops out of the page.
  p.figure(publish_detail::every_kb_figure_name(r, s.number),
           "Activity against TDCR at every listed kB and the zero-slope kB: each kB's points with their "
           "standard uncertainty and its regression line. At the zero-slope kB the line lies flat.");
  p.figure(publish_detail::slope_figure_name(r, s.number),
           "Relative slope against kB; grey line: the interpolation through the listed kB values that "
           "gives the zero-slope kB (dashed) and its two bounds (dotted).");
  // The block must start open. The print style hides the summary line, and the content of a closed
  // details element is not printed, so a closed one would vanish from the paper.
  o << "<details open><summary>Every kB slot: points and figures</summary>\n";
  for (const SlotResult& k : s.slots) {
    // The heading stays with its table on paper.
    o << "<div class=\"keep\">\n<h4>Slot " << k.slot << ", kB = " << fixed(k.kB, 5) << " cm/MeV</h4>\n";
    points_table(p, k);
    o << "</div>\n";
    // Outside the "keep" block on purpose of paging: the figure has its own rule against being
    // split, so the table and the figure may fall on different pages.
    p.figure(publish_detail::slot_figure_name(r, s.number, k.slot),
             slot_role(k.slot) == SlotRole::zero_slope
                 ? "Activity against TDCR at the zero-slope kB: points with their standard uncertainty, "
                   "the regression line and the mean with its standard deviation."
                 : "Activity against TDCR, slot " + std::to_string(k.slot) + ".");
  }
  o << "</details>\n</section>\n";
}

// Takes the index and not the run itself, because the run has to be compared with the one that
// carries the budget and with the last one. The reader sees runs counted from 1.
void run_section(Page& p, const Results& results, std::size_t r) {
  const ActivityRun& run = results.runs[r];
  auto& o = p.out;
  o << "<h2>Run " << r + 1 << ": scintillation efficiency L = " << shortest(run.L) << "</h2>\n";
  if (!run.complete)
    o << "<p class=\"warn\">This run stopped before its end"
      << (run.failure.empty() ? "" : " (" + html_escape(run.failure) + ")")
      << ": the sources below are those computed.</p>\n";
  // Solution, budget and conclusions need every source, so they are written only for a complete
  // run. One that stopped gives its warning and goes on to the sources it has.
  if (run.complete) {
    const Solution& m = run.solution;
    o << "<p class=\"result\">Activity concentration of the solution: "
      << pm(m.activity, m.uncertainty, 3) << " kBq/g <span class=\"pm\">(&plusmn; "
      << fixed(m.relative_uncertainty_percent, 2)
      << " %)</span>, the standard deviation of the mean of the sources, as the classic report gives it</p>\n";
    // The optional uncertainty is dereferenced only for the run that budget_run names, so
    // budget_run must name a run only when uncertainty is set. Any other run passes null, and
    // converged_line falls back to the classic uncertainty.
    converged_line(o, run, r == publish_detail::budget_run(results) ? &*results.uncertainty : nullptr);
    o << "<table>\n<tr><th>source</th><th>mass [mg]</th><th>activity [kBq/g]</th>"
         "<th>kB [cm/MeV]</th><th>largest TDCR</th></tr>\n";
    for (const SourceResult& s : run.sources)
      o << "<tr><td>" << s.number << "</td><td>" << fixed(s.mass_mg, 3) << "</td><td>"
        << pm(s.activity, s.activity_uncertainty, 4) << "</td><td>"
        << pm(s.zero_slope_kB, s.kB_uncertainty, 5) << "</td><td>" << fixed(s.max_tdcr, 4)
        << "</td></tr>\n";
    // The mean row leaves mass and largest TDCR empty, as neither has a mean here, but the empty
    // cells must stay to keep the columns in line.
    o << "<tr class=\"key\"><td>mean</td><td></td><td>" << pm(m.activity, m.uncertainty, 4)
      << "</td><td>" << fixed(m.mean_kB, 5) << "</td><td></td></tr>\n</table>\n";
    p.figure(publish_detail::solution_figure_name(r),
             "Each source's activity with its uncertainty; the mean with its uncertainty band.");
    // The same test as for converged_line above, so the budget and the line that quotes its u_c
    // belong to the same run.
    if (r == publish_detail::budget_run(results))
      budget_section(p, *results.uncertainty, publish_detail::monte_carlo_figure_name(r));
    const Conclusions& c = run.conclusions;
    // Names the two sources that span the spread, the lowest first.
    const auto pair = [](std::int32_t a, std::int32_t b) {
      return " (sources " + std::to_string(a) + " and " + std::to_string(b) + ")";
    };
    o << "<h3>Conclusions</h3>\n<ul>\n"
      << "<li>Spread of the source activities: " << fixed(c.activity_spread_percent, 2) << " %"
      << pair(c.activity_lowest, c.activity_highest)
      << (c.activity_spread_too_high ? " <span class=\"warn\">seems to be too high</span>" : "")
      << ".</li>\n<li>Spread of the zero-slope kB values: " << fixed(c.kB_spread_percent, 2) << " %"
      << pair(c.kB_lowest, c.kB_highest)
      << (c.kB_spread_too_high ? " <span class=\"warn\">seems to be too high</span>" : "")
      << ".</li>\n";
    // The three checks below each write a line only when their list has a source in it, so a run
    // without such sources shows just the two spreads.
    if (!c.kB_too_low.empty())
      o << "<li class=\"warn\">kB too low (at most " << shortest(LKB) << " cm/MeV) for source "
        << sources_list(c.kB_too_low) << ".</li>\n";
    if (!c.kB_too_high.empty())
      o << "<li class=\"warn\">kB too high (at least " << shortest(HKB) << " cm/MeV) for source "
        << sources_list(c.kB_too_high) << ".</li>\n";
    if (!c.too_inclined.empty())
      o << "<li class=\"warn\">Regression line too much inclined (relative slope of " << shortest(HSL)
        << " % or more) for source "
        << sources_list(c.too_inclined) << ".</li>\n";
    // Written once, under the last run, and inside the list that is still open: whatever the
    // helper returns must be list items.
    if (r + 1 == results.runs.size()) o << publish_detail::certified_conclusions(results);
    o << "</ul>\n";
  }
  // Stands outside the test for completeness, so the sources of a run that stopped early are shown
  // too.
  for (const SourceResult& s : run.sources) source_section(p, r, s);
}

// Loops over the tables, so with none it writes nothing; html_page can call it without testing the
// job.
void theoretical_section(Page& p, const Results& results) {
  auto& o = p.out;
  for (std::size_t t = 0; t < results.theoretical.size(); ++t) {
    // Tables are numbered from 1, and only when there is more than one to tell apart.
    o << "<h2>Theoretical counting efficiency" << (results.theoretical.size() > 1 ? " (table " + std::to_string(t + 1) + ")" : "") << "</h2>\n";
    p.figure(publish_detail::theoretical_figure_name(t),
             "effD (solid) and effT (dashed) against TDCR, one colour and point type per kB value.");
    o << "<table>\n<tr><th>kB [cm/MeV]</th><th>ETA0 [el/keV]</th><th>TDCR</th><th>PHEL</th>"
         "<th>effAB</th><th>effT</th><th>effD</th></tr>\n";
    // Reset for each table, so the note appears only under a table that has a gap.
    bool undefined = false;
    for (const TheoreticalRow& r : results.theoretical[t].rows) {
      // Once set, the flag stays set for the rest of the table. PHEL is left out of the test
      // because it is defined at every figure of merit, as the note says.
      undefined = undefined || !std::isfinite(r.tdcr) || !std::isfinite(r.eff_ab) || !std::isfinite(r.eff_t) ||
                  !std::isfinite(r.eff_d);
      o << "<tr><td>" << fixed(r.kB, 5) << "</td><td>" << fixed(r.eta0, 3) << "</td><td>"
        << fixed(r.tdcr, 4) << "</td><td>" << fixed(r.photoelectrons, 2) << "</td><td>"
        << fixed(r.eff_ab, 4) << "</td><td>" << fixed(r.eff_t, 4) << "</td><td>"
        << fixed(r.eff_d, 4) << "</td></tr>\n";
    }
    o << "</table>\n";
    if (undefined)
      o << "<p class=\"note\">&ldquo;-&rdquo;: the efficiency model gives no value at that figure of merit, "
           "because a photomultiplier's figure of merit, or a sum of them, lies outside the photoelectron "
           "statistics chosen; the report prints asterisks there. PHEL, the mean number of photoelectrons, "
           "is defined at every figure of merit.</p>\n";
  }
}

// The section is written even when there are no warnings, so that the reader sees "None." instead
// of having to wonder. Its id is the target of the link at the top of the page.
void warnings_section(Page& p, const Results& results) {
  auto& o = p.out;
  o << "<h2 id=\"warnings\">Warnings</h2>\n";
  if (results.warnings.empty()) {
    o << "<p>None.</p>\n";
    return;
  }
  o << "<ul>\n";
  for (const Warning& w : results.warnings) {
    // Where it happened first, so a reader finds the fit among the thousands.
    std::string where;
    // Source, point and slot count from 1, and zero means that the warning is not tied to one. A
    // warning at source 2, point 5, slot 3 begins "source 2, point 5, slot 3".
    if (w.source > 0) where += "source " + std::to_string(w.source);
    if (w.point > 0) where += ", point " + std::to_string(w.point);
    if (w.slot > 0) where += ", slot " + std::to_string(w.slot);
    // A notice does not belong to a fit, so it gets no kB or L. If it names no source, point or
    // slot either, the place stays empty and the bold prefix is dropped.
    if (w.kind != "notice") where += " (kB " + fixed(w.kB, 5) + " cm/MeV, L " + shortest(w.L) + ")";
    o << "<li>" << (where.empty() ? "" : "<b>" + html_escape(where) + ":</b> ") << html_escape(w.text)
      << "</li>\n";
  }
  o << "</ul>\n";
}

// A text as a CSS string: quotes and backslashes escaped, and "<" too, so
// that no text of an input file can end the style element.
std::string css_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // "<" becomes the CSS escape for its code, and the space after 3c belongs to it: it ends the
    // hexadecimal number, so that a following letter such as "c" is not read as another digit. A
    // bare line break would end a CSS string, so it turns into a space.
    if (c == '"' || c == '\\') out += std::string("\\") + c;
    else if (c == '<') out += "\\3c ";
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out + "\"";
}

// What names the run on every printed page: the nuclide and the counting
// files it was measured in.
std::string identification(const Results& results) {
  namespace fs = std::filesystem;
  // Built from the parts that are present, each bringing its own separator. The middle dot is a
  // real character and not an entity, because the text ends up in a CSS string, where entities are
  // not decoded.
  std::string id = results.inputs.nuclide.name;
  // Only the file name is kept; the full path would be too long for the margin and stands in the
  // table of inputs.
  if (!results.inputs.sources.path.empty())
    id += " \u00b7 " + fs::path(results.inputs.sources.path).filename().string();
  if (!results.inputs.background.path.empty())
    id += ", background " + fs::path(results.inputs.background.path).filename().string();
  const Traceability& t = results.traceability;
  if (!t.measurement_file.path.empty()) id += " \u00b7 " + fs::path(t.measurement_file.path).filename().string();
  // Two things must be present, the solution and its name, since both are optional.
  if (const auto& s = results.corrections.solution; s && s->name) id += " \u00b7 " + *s->name;
  if (!t.run_time.empty()) id += " \u00b7 " + t.run_time;
  return id;
}

// The margins of a printed page: the run's identification above, the page
// number below.
std::string print_margins(const Results& results) {
  // Adds margin boxes to the page rule of STYLE, whose size and margins stay in force. Input text
  // enters only through css_string; the page counters must stay outside it, or they would print as
  // words.
  return "@media print {\n  @page {\n    @top-left { content: " + css_string(identification(results)) +
         "; font: 8pt \"DejaVu Sans\", sans-serif; color: #5b636e; }\n"
         "    @top-right { content: " + css_string("ORVANTIS " + program_version()) +
         "; font: 8pt \"DejaVu Sans\", sans-serif; color: #5b636e; }\n"
         "    @bottom-right { content: \"page \" counter(page) \" of \" counter(pages); "
         "font: 8pt \"DejaVu Sans\", sans-serif; color: #5b636e; }\n  }\n}\n";
}

// Each table in a wrapper of its own, which scrolls sideways when the table
// is wider than the column, so that the page itself never does.
std::string scrolling_tables(std::string page) {
  // The reserved 5 % is only a guess at the room the wrappers need, 26 characters for each table;
  // if it is too small the string grows by itself.
  std::string out;
  out.reserve(page.size() + page.size() / 20);
  std::size_t at = 0;
  while (true) {
    // Searched without the closing ">", so that tables with a class are found too. It looks
    // through the whole page, the style and the figures included, so "<table" must not occur there
    // in any other sense.
    const std::size_t open = page.find("<table", at);
    if (open == std::string::npos) break;
    // The first closing tag is taken as the end, so a table inside another would be cut at the
    // inner one: tables on this page must not be nested.
    const std::size_t close = page.find("</table>", open);
    if (close == std::string::npos) break;
    const std::size_t end = close + std::string_view("</table>").size();
    out.append(page, at, open - at).append("<div class=\"scroll\">").append(page, open, end - open).append("</div>");
    at = end;
  }
  // Copies what follows the last table, or the whole page when there is none. A table without an
  // end stays unwrapped in this remainder.
  return out.append(page, at, std::string::npos);
}

}  // namespace

// Builds the whole page as one string: head and styles, the headline value, pointers to warnings
// and model, the runs or theoretical tables, then inputs, model and warnings. The sections share
// one Page, so their order here is the order for the reader.
std::string html_page(const Results& results, const std::vector<InlineFigure>& figures,
                      const std::string& note) {
  // Holds pointers into the caller's vector, which stays unchanged during the call. It is declared
  // before the Page that refers to it and so outlives it. If two figures share a name, the later
  // one wins.
  std::map<std::string, const InlineFigure*> by_name;
  for (const InlineFigure& f : figures) by_name[f.name] = &f;
  Page p(by_name, note);
  auto& o = p.out;
  const bool theoretical = results.job == Job::theoretical;
  const std::string heading =
      theoretical ? "Theoretical counting efficiency" : "Activity determination by TDCR";
  // The printed margins come after STYLE and the certified styles last, so at equal weight a later
  // rule overrides an earlier one.
  o << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    << "<title>" << html_escape(heading + ": " + results.inputs.nuclide.name) << "</title>\n"
    << "<style>" << STYLE << print_margins(results) << publish_detail::certified_style(results)
    << "</style>\n</head>\n<body>\n"
    << "<header>\n<h1>" << html_escape(heading) << "</h1>\n<p class=\"sub\">"
    << html_escape(results.inputs.nuclide.name) << " &middot; ORVANTIS "
    << html_escape(program_version()) << "</p>\n" << publish_detail::certified_header(results) << "</header>\n";
  // The headline above everything: the one value a reader takes.
  o << publish_detail::certified_result(results);
  // The warnings themselves stand at the end; this line makes sure that a reader who takes only
  // the headline knows of them.
  if (!results.warnings.empty())
    o << "<p class=\"warn\">" << results.warnings.size()
      << (results.warnings.size() == 1 ? " warning" : " warnings")
      << ": see <a href=\"#warnings\">the end of this page</a>.</p>\n";
  if (!results.model.classic())
    o << "<p class=\"warn\">Computed with model options beyond the classic model: see "
         "<a href=\"#model\">Model</a>. The report (CALC.RES) shows their numbers but cannot name them.</p>\n";
  // The results first, so that the first printed page holds the solution and
  // its figure; what they were computed from follows.
  o << publish_detail::certified_details(results);
  // Runs are passed by index. With no runs, as a theoretical job may have, nothing is written and
  // the theoretical tables follow directly.
  for (std::size_t r = 0; r < results.runs.size(); ++r) run_section(p, results, r);
  theoretical_section(p, results);
  inputs_section(p, results.inputs, results.job);
  model_section(p, results.model);
  warnings_section(p, results);
  o << "<footer>Figures at full precision are in the results file; this page rounds them for "
       "reading.</footer>\n</body>\n</html>\n";
  // Done last, on the finished text, so that the tables from the publish_detail helpers get their
  // wrapper as well.
  return scrolling_tables(o.str());
}

// The page is complete in memory before write_file is called, so an exception while it is being
// built leaves a file already at the path untouched.
void write_html(const Results& results, const std::string& path,
                const std::vector<InlineFigure>& figures, const std::string& note) {
  publish_detail::write_file(path, html_page(results, figures, note));
}

// Returns a copy of the fixed styles only; the printed margins and the certified styles depend on
// the results and are not in it.
std::string page_style() { return STYLE; }

}  // namespace orv
