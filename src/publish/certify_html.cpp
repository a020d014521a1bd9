// The page's parts that say what a laboratory certifies: the result with its
// method and interval first, why it should not be signed, the measurement
// equation, the corrections, the model's alternatives and the one kB, and
// where the run came from (in the header and the printed page's margin).
#include <algorithm>
#include <sstream>

#include "publish/text.h"

namespace orv::publish_detail {

namespace {

// Writes a value with as many decimals as its uncertainty needs for two digits: u = 0.0123 has
// floor(log10(u)) = -2, so 1 + 2 = 3 decimals, and 12.34567 becomes 12.346. The interval's ends
// are passed with the same u, so they line up with the value.
std::string value_text(double v, double u) {
  // Down to the uncertainty's second digit, the same decimals for every end.
  if (!(u > 0) || !std::isfinite(u)) return significant(v, 6);
  // The lower limit matters for a large u: 250 gives 1 - 2 = -1, which becomes 0 decimals. The
  // upper one stops a tiny u from asking for more than 12.
  return fixed(v, std::clamp(1 - int(std::floor(std::log10(u))), 0, 12));
}

// Neither argument is escaped here, because the rows carry entities such as &lambda; and &micro;.
// A caller must pass text that comes from the results through html_escape first.
void row(std::ostringstream& o, const std::string& what, const std::string& html) {
  o << "<tr><td class=\"t\">" << what << "</td><td class=\"t\">" << html << "</td></tr>\n";
}

}  // namespace

// The class names must match those written by certified_header and certified_result. The rules are
// the same for every run, so the argument is not used; --muted and --warn have to be defined by
// the page's own style.
std::string certified_style(const Results&) {
  // The printed page's margin names the run (html.cpp's print margins).
  return ".headline { border-left: 6px solid #1f5fa8; background: #eef4fb; padding: .7rem 1rem; margin: 1rem 0; }\n"
         ".headline .value { font-size: 1.35rem; font-weight: 700; }\n"
         ".headline .classic { color: var(--muted); font-size: .9rem; margin-top: .3rem; }\n"
         ".headline.invalid { border-left-color: var(--warn); }\n"
         ".trace { color: var(--muted); font-size: .82rem; }\n"
         ".trace .hash { word-break: break-all; }\n";
}

// Builds the block that traces the run to its inputs. Everything taken from the results is
// escaped, and an input that was not given leaves out its phrase or paragraph instead of printing
// an empty one.
std::string certified_header(const Results& r) {
  std::ostringstream o;
  const Traceability& t = r.traceability;
  o << "<div class=\"trace\">\n<p>ORVANTIS " << html_escape(t.version) << ", run " << html_escape(t.run_time);
  if (!t.measurement_file.path.empty())
    o << " from " << html_escape(t.measurement_file.path) << " (SHA-256 <span class=\"hash\">"
      << html_escape(t.measurement_file.sha256) << "</span>)";
  o << "</p>\n";
  for (const CountingFileRecord& f : t.counting_files)
    o << "<p>" << html_escape(f.path) << ": " << html_escape(f.identification) << ", " << html_escape(f.date) << ", "
      << html_escape(f.description) << "</p>\n";
  if (const auto& s = r.corrections.solution) {
    std::string line;
    // The pairs hold pointers to the optional fields, so *text asks whether a field was given and
    // **text is its string. With a name A and an operator B alone, the line reads "solution A;
    // operator B": the separator depends on what is already in the line, not on the position in
    // the list.
    for (const auto& [label, text] : {std::pair{"solution", &s->name}, std::pair{"laboratory", &s->laboratory},
                                      std::pair{"operator", &s->operator_name},
                                      std::pair{"certificate", &s->certificate}})
      if (*text) line += (line.empty() ? "" : "; ") + std::string(label) + " " + html_escape(**text);
    if (!line.empty()) o << "<p>" << line << "</p>\n";
  }
  o << "</div>\n";
  return o.str();
}

// Gives an empty string when there is no headline result, so the page then has no such section.
// The value, its uncertainty statement and the verdict all come from the same Headline.
std::string certified_result(const Results& r) {
  if (!r.result) return {};
  const Headline& h = *r.result;
  std::ostringstream o;
  o << "<section class=\"headline" << (h.valid ? "" : " invalid") << "\">\n<div class=\"value\">Activity concentration"
    << (h.reference_time ? " at " + html_escape(*h.reference_time) : "") << ": " << value_text(h.value, h.standard_uncertainty)
    << " kBq/g</div>\n<div>";
  // The classic method has a standard uncertainty but no coverage interval, so U, k, p and the
  // interval's ends are printed in the other branch alone. The method strings are compared
  // literally here, and a renamed method would fall into the wrong wording.
  if (h.method == "classic")
    o << "&plusmn; " << significant(h.standard_uncertainty, 2)
      << " kBq/g, " << html_escape(h.basis) << " (k = 1): no uncertainty budget was asked for";
  else
    o << "u<sub>c</sub> = " << significant(h.standard_uncertainty, 2) << " kBq/g, U = "
      << significant(h.expanded_uncertainty, 2) << " kBq/g (k = " << significant(h.coverage_factor, 3)
      << ", p = " << significant(100 * h.coverage_probability, 3) << " %), coverage interval ["
      << value_text(h.low, h.standard_uncertainty) << ", " << value_text(h.high, h.standard_uncertainty)
      << "] kBq/g, " << html_escape(h.method) << (h.method == "Monte Carlo" ? " (the GUM interval is not validated)" : "");
  o << "; the " << html_escape(h.estimate) << " analysis</div>\n";
  // The emptiness test has to come first, since back() on an empty vector is undefined. An
  // incomplete run has no solution to quote, so the classic line is then left out.
  if (!r.runs.empty() && r.runs.back().complete) {
    const Solution& s = r.runs.back().solution;
    o << "<div class=\"classic\">Classic report: " << fixed(s.activity, 3) << " &plusmn; " << fixed(s.uncertainty, 3)
      << " kBq/g, the &plusmn; being the standard deviation of the mean of the sources</div>\n";
  }
  if (h.valid) {
    o << "<div>Nothing found that stands against signing it.</div>\n";
  } else {
    o << "<div class=\"warn\"><b>Not to be signed:</b><ul>\n";
    for (const Reason& why : h.reasons) o << "<li>" << html_escape(why.text) << " (" << html_escape(why.code) << ")</li>\n";
    o << "</ul></div>\n";
  }
  o << "</section>\n";
  return o.str();
}

std::string certified_details(const Results& r) {
  std::ostringstream o;
  const Corrections& c = r.corrections;
  // The equation is also shown when no correction applies but the model's alternatives or a common
  // kB were worked out. The table of corrections depends on changes_rates() alone.
  if (c.changes_rates() || r.model_uncertainty || r.common_kB) {
    o << "<h2>The measurement equation</h2>\n<p>Activity concentration of the stock solution at the reference time = "
         "(net D rate per mass of each repetition, corrected for dead time and for decay to the reference time) / "
         "(D efficiency) &times; dilution factor &times; the laboratory's correction factors.</p>\n";
    // The closing tag further down tests the same condition. changes_rates() has to be true
    // whenever one of the three rows between is written, or that row would stand outside a table.
    if (c.changes_rates()) o << "<table>\n";
    // The exponential takes the rate from t0 to the reference time: with t0 one half-life after
    // it, the factor is 2. The second factor makes up for decay while counting over T: for
    // &lambda;T = 0.1 it is 0.1 / 0.09516 = 1.0508.
    if (c.decay)
      row(o, "decay", "half-life " + shortest(c.decay->half_life_s) + " s (u " + shortest(c.decay->half_life_uncertainty_s) +
                          " s), reference " + html_escape(utc_text(c.decay->reference.seconds)) +
                          "; each repetition's net rate times exp(&lambda;(t<sub>0</sub> &minus; t<sub>ref</sub>)) "
                          "&lambda;T / (1 &minus; exp(&minus;&lambda;T)); the background not decay-corrected");
    // dead_time() is the guard for reading c.clock, so it must not be true without a clock record.
    // Seconds become microseconds by 1e6: 5e-5 s is shown as 50.
    if (c.dead_time())
      row(o, "dead time", shortest(c.clock->dead_time_s * 1e6) + " &micro;s (u " +
                              shortest(c.clock->dead_time_uncertainty_s * 1e6) + " &micro;s), " +
                              (c.clock->dead_time_kind == DeadTimeKind::extending ? "extending" : "non-extending") +
                              ", after each D event; the counts of every channel over the live fraction of the "
                              "repetition's D rate");
    // A factor of exactly 1 changes nothing and gets no row. Any other factor must come with a
    // solution record, because its uncertainty is read from there unchecked.
    if (c.dilution() != 1)
      row(o, "dilution factor", shortest(c.dilution()) + " (u " + shortest(c.solution->dilution_factor_uncertainty) + ")");
    if (c.changes_rates()) o << "</table>\n";
  }
  if (const auto& m = r.model_uncertainty) {
    o << "<h2>The model's alternatives</h2>\n<p class=\"sub\">The " << html_escape(m->estimate)
      << " analysis rerun with each alternative in place of the chosen model; the largest shift, "
      << significant(m->half_width, 3) << " kBq/g, is the half-width of the rectangular component \"model\".</p>\n"
      << "<table>\n<tr><th class=\"t\">model</th><th>solution [kBq/g]</th><th>shift [kBq/g]</th></tr>\n"
      << "<tr><td class=\"t\">chosen</td><td>" << significant(m->nominal, 8) << "</td><td></td></tr>\n";
    // An alternative that failed keeps its row, with the reason in place of the value and an empty
    // shift, so the reader sees that it was tried.
    for (const ModelShift& s : m->shifts)
      o << "<tr><td class=\"t\">" << html_escape(s.alternative) << "</td><td>"
        << (s.failure.empty() ? significant(s.value, 8) : "<span class=\"warn\">" + html_escape(s.failure) + "</span>")
        << "</td><td>" << (s.failure.empty() ? significant(s.shift, 4) : "") << "</td></tr>\n";
    o << "</table>\n";
  }
  return o.str();
}

// Returns bare list items, so the caller must put them inside a list. With no consistency test and
// no common kB the string is empty.
std::string certified_conclusions(const Results& r) {
  std::ostringstream o;
  // Shared by both tests so that they use one wording and one limit. A p-value below 0.01 sets the
  // warning class and also says so in words: 0.004 reads "they disagree", 0.01 itself does not.
  const auto line = [&](const char* what, const char* unit, const Consistency& c) {
    o << "<li" << (c.p_value < 0.01 ? " class=\"warn\"" : "") << ">" << what << " against each other: weighted mean "
      << significant(c.weighted_mean, 5) << " " << unit << " (u " << significant(c.weighted_mean_uncertainty, 2)
      << "), &chi;&sup2; = " << significant(c.chi_squared, 4) << " on " << c.n - 1
      << " degrees of freedom, Birge ratio " << significant(c.birge_ratio, 3) << ", p = " << significant(c.p_value, 3)
      << (c.p_value < 0.01 ? ": they disagree" : "") << ".</li>\n";
  };
  if (r.kB_consistency) line("The sources' zero-slope kB values", "cm/MeV", *r.kB_consistency);
  if (r.activity_consistency) line("The sources' activities", "kBq/g", *r.activity_consistency);
  if (r.common_kB) {
    o << "<li>One kB for all sources: " << significant(r.common_kB->kB.weighted_mean, 5) << " cm/MeV; the "
      << html_escape(r.common_kB->estimate) << " activities at it";
    for (const double a : r.common_kB->activities) o << " " << significant(a, 7);
    o << " kBq/g, mean " << significant(r.common_kB->solution, 7) << " kBq/g.</li>\n";
  }
  return o.str();
}

}  // namespace orv::publish_detail
