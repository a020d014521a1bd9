// `orvantis check`: the measurement as it will run, every name resolved.
#include <cmath>
#include <charconv>
#include <ostream>

#include "core/format.h"
#include "measurement/measurement.h"

namespace orv {

namespace {

// {0.006, 0.009} becomes "0.006, 0.009"; an empty list gives an empty text.
std::string listed(const std::vector<double>& v) {
  std::string s;
  for (const double x : v) s += (s.empty() ? "" : ", ") + shown(x);
  return s;
}

// Two blanks and a label of exactly 14 characters put every text at the same column. A shorter
// label is padded and a longer one would be cut. An empty label continues the entry above it.
void line(std::ostream& out, const char* label, const std::string& text) {
  std::string l = label;
  l.resize(14, ' ');
  out << "  " << l << text << '\n';
}

const char* printing_text(Printing p) {
  switch (p) {
    case Printing::diagrams: return "diagrams without tables for every kB value";
    case Printing::interpolated_only: return "tables and diagrams at the interpolated kB and its bounds only";
    default: return "tables and diagrams for every kB value";
  }
}

// The model options, when there are any beyond the classic model.
void describe_model(const ModelOptions& o, std::ostream& out) {
  // The classic model prints nothing here, so these lines show only for a measurement that departs
  // from it.
  if (o.classic()) return;
  line(out, "bins", std::to_string(o.bins) + (o.quenched_energy == QuenchedEnergy::centre
                                                  ? ", the quenched energy at each bin's centre"
                                                  : ", the quenched energy at each bin's upper edge"));
  const ShapeFactor& c = o.shape_factor;
  // An identity shape factor changes nothing and is left out. The polynomial is in W, with a3 as
  // the coefficient of 1/W.
  if (!c.identity())
    line(out, "shape factor", shown(c.a0) + " + " + shown(c.a1) + " W + " + shown(c.a2) + " W^2 + " + shown(c.a3) + " / W");
  for (const SpectrumBranch& b : o.spectrum)
    line(out, "spectrum", b.file + ", column " + std::to_string(b.column) + ", intensity " + shown(b.intensity) +
                              ", " + std::to_string(b.table.E.size()) + " rows, SHA-256 " + b.sha256);
  if (o.kB_bounded)
    line(out, "kB range", shown(o.kB_low) + " to " + shown(o.kB_high) + " cm/MeV for the interpolated kB values");
}

}  // namespace

// Reads the finished measurement and changes nothing in it. Entries are printed from the copies
// stored in `m`, so the data table is not needed again. The "then" lines follow the order in which
// the run answers its closing questions.
void describe(const Measurement& m, std::ostream& out) {
  const bool activity = m.job == Job::activity;
  out << "Measurement " << m.file << '\n';
  line(out, "job", activity ? "activity determination" : "theoretical counting efficiency");
  line(out, "data table", m.table);
  const NuclideEntry& n = m.nuclide_entry;
  line(out, "nuclide",
       "entry " + std::to_string(m.nuclide) + ", " + without_trailing_blanks(n.NUCL) + ": A = " + shown(n.A.v) +
           ", Z = " + shown(n.Z.v) + ", decay and shape code " + std::to_string(n.INTER) + ", maximum beta energy " +
           shown(n.EMA.v) + " keV");
  const ScintillatorEntry& s = m.scintillator_entry;
  line(out, "scintillator", "entry " + std::to_string(m.scintillator) + ", " + without_trailing_blanks(s.DAN));
  line(out, "", "radius " + shown(s.RX.v) + " cm, height " + shown(s.HX.v) + " cm, density " + shown(s.ROX.v) +
                    " g/cm3, Z/A " + shown(s.ZAX.v) + ", mean excitation energy " + shown(s.EJX.v) + " keV");
  line(out, "statistics", statistics_label(m.model.statistics));
  // The defaults are a fixed text here, not read from the model: whoever changes the default kB
  // values must change this line too.
  line(out, "kB", m.kB ? listed(std::vector<double>(m.kB->begin(), m.kB->end())) + " cm/MeV"
                       : "0.006, 0.009, 0.012, 0.015, 0.018 cm/MeV (the defaults)");
  line(out, "L", shown(m.L));
  if (activity) {
    line(out, "background", m.background ? *m.background : "none");
    line(out, "sources", m.sources);
  }
  line(out, "report", m.sink == ReportSink::printer ? "the printer" : m.report);
  // The numeric value of the enumerator is printed before its meaning, so renumbering Printing
  // changes this output.
  if (activity) line(out, "printing", std::to_string(std::int32_t(m.printing)) + ", " + printing_text(m.printing));
  if (activity) {
    if (!m.repeat_with_L.empty()) line(out, "then", "one more run on the same data with L = " + listed(m.repeat_with_L));
    line(out, "then", m.final_table ? "the theoretical table at the mean interpolated kB" : "the end, after the results");
  }
  // The rows for eta0 belong to the theoretical table. The line is therefore printed for the
  // theoretical job, which is that table, and for the activity job only when the final table is
  // wanted.
  if (!activity || m.final_table)
    line(out, "then", m.eta0.empty() ? "no more figures of merit" : "one row per kB for ETA0 = " + listed(m.eta0));
  describe_model(m.model, out);
  // The references point into `m`, so no path is copied. An empty path means that output was not
  // asked for, and its line is left out.
  const struct {
    const char* label;
    const std::string& path;
  } outputs[] = {{"results", m.results}, {"csv", m.csv}, {"figures", m.figures}, {"html", m.html}};
  for (const auto& o : outputs)
    if (!o.path.empty()) line(out, o.label, o.path);
  if (m.uncertainty) {
    const UncertaintyOptions& u = *m.uncertainty;
    std::string mc = "none, the GUM budget only";
    // A positive number of trials fixes their count; otherwise the number is adaptive and the
    // tolerance counts. With trials = 0, tolerance = 0 and seed = 1 the text reads "adaptive Monte
    // Carlo, tolerance from the standard uncertainty, seed 1".
    if (u.monte_carlo)
      mc = (u.trials > 0 ? std::to_string(u.trials) + " Monte Carlo trials"
                         : "adaptive Monte Carlo, tolerance " +
                               (u.tolerance > 0 ? shown(u.tolerance) + " kBq/g" : std::string("from the standard uncertainty"))) +
           ", seed " + std::to_string(u.seed);
    line(out, "budget", "coverage " + shown(u.coverage) + "; " + mc);
    for (const UserComponent& c : u.components) {
      // A normal component carries its size in `percent`, the rectangular and triangular ones in
      // `half_width_percent`; printing the other field would show a value that does not apply.
      const std::string law = c.distribution == Distribution::normal
                                  ? shown(c.percent) + " %"
                                  : (c.distribution == Distribution::rectangular ? "rectangular, half-width "
                                                                                 : "triangular, half-width ") +
                                        shown(c.half_width_percent) + " %";
      // Infinite degrees of freedom stand for an uncertainty taken as exactly known and are not
      // printed.
      line(out, "", c.name + ": " + law + (std::isfinite(c.dof) ? ", " + shown(c.dof) + " degrees of freedom" : "") +
                        (c.scope == Scope::source ? ", each source" : ", the solution"));
    }
  }
}

}  // namespace orv
