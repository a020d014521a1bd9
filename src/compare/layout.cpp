// The layouts of a comparison: the screen table, the results file, CSV, the
// figure and the page. Each only lays out what compare() worked out.
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "compare/compare.h"
#include "core/format.h"

namespace orv {

namespace {

using Json = nlohmann::json;

// A value with as many decimals as its uncertainty's two significant digits need.
std::string with_u(double v, double u) {
  // u = 0.0123 has a floored logarithm of -2 and gives 3 decimals; u = 25 gives 0, and a larger u
  // also stays at 0, so digits before the point are not rounded away. A u that is zero or not a
  // number falls back to 4 decimals.
  const int decimals = u > 0 ? std::max(0, 1 - static_cast<int>(std::floor(std::log10(u)))) : 4;
  char buf[64];
  // At most 12 decimals, however small u is.
  std::snprintf(buf, sizeof buf, "%.*f", std::min(decimals, 12), v);
  return buf;
}

// Splits at the last forward slash only; a path without one is returned whole.
std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// JSON has no way to write infinity or NaN, so these become null.
Json num(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// The coverage factor the figure and the page state expanded uncertainties
// with: the measurements' own when they share one, else 2.
double common_k(const Comparison& c) {
  // Needs at least one item, which compare() guarantees. The factors must be exactly equal to
  // count as shared.
  const double k = c.items.front().m.k;
  for (const Compared& item : c.items)
    if (item.m.k != k) return 2;
  return k > 0 ? k : 2;
}

// The coverage probability that goes with common_k: the measurements' own, or
// about 95 % for k = 2 of a normal distribution.
double common_p(const Comparison& c) {
  const double k = c.items.front().m.k, p = c.items.front().m.p;
  for (const Compared& item : c.items)
    if (item.m.k != k || item.m.p != p) return 0.9545;
  return k > 0 && p > 0 ? p : 0.9545;
}

// 17 significant digits are enough to read the same double back. A value that is not finite leaves
// its cell empty, which keeps the column numeric.
std::string csv_number(double v) {
  if (!std::isfinite(v)) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

// File paths may hold commas or quotes: a,"b".json is written as "a,""b"".json", while a plain
// name passes unchanged.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char ch : text) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

void print_comparison(std::ostream& out, const Comparison& c) {
  out << "\n Comparison of " << c.items.size() << " measurements of " << c.nuclide;
  if (!c.solution.empty()) out << " (solution " << c.solution << ")";
  out << '\n';
  if (c.reference)
    out << " at the common reference date " << utc_text(*c.reference)
        << (c.reference_given ? " (--reference)" : " (the latest of the measurements')") << '\n';
  out << '\n';
  char line[512];
  std::snprintf(line, sizeof line, " %3s  %-28s %14s %12s %13s %7s\n", "no.", "results file", "value [kBq/g]",
                "u [kBq/g]", "decay factor", "zeta");
  out << line;
  // The numbers printed here start at 1 and are the ones the advice uses to name outlying
  // measurements.
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    const Compared& item = c.items[i];
    // The width of 28 pads a short name but does not cut a long one, which pushes its row to the
    // right. The temporary strings behind c_str() live until the call ends. The trailing mark uses
    // the same limit as the advice's list of outliers.
    std::snprintf(line, sizeof line, " %3zu  %-28s %14s %12s %13.6f %7.2f%s\n", i + 1,
                  base_name(item.m.path).c_str(), with_u(item.value, item.u).c_str(), shown(item.u, 3).c_str(),
                  item.decay_factor, item.zeta, std::fabs(item.zeta) > ZETA_LIMIT ? "  <" : "");
    out << line;
  }
  out << '\n';
  std::snprintf(line, sizeof line, " %-33s %14s %12s\n", "Weighted mean (weights 1/u^2)",
                with_u(c.weighted, c.u_weighted).c_str(), shown(c.u_weighted, 3).c_str());
  out << line;
  // Shown only above 1, since at or below it the enlarged uncertainty equals the one in the row
  // above. The value column is left blank because the mean itself does not change.
  if (c.birge > 1) {
    std::snprintf(line, sizeof line, " %-33s %14s %12s\n", "  u enlarged by the Birge ratio", "",
                  shown(c.u_weighted_birge, 3).c_str());
    out << line;
  }
  std::snprintf(line, sizeof line, " %-33s %14s %12s\n", "Unweighted mean (u: s.d. of mean)",
                with_u(c.unweighted, c.sdom).c_str(), shown(c.sdom, 3).c_str());
  out << line;
  out << "\n Consistency: chi-squared " << shown(c.chi2, 3) << " on " << c.dof << " degrees of freedom, p = "
      << shown(c.p_value, 2) << ", Birge ratio " << shown(c.birge, 3) << '\n';
  out << ' ' << c.advice << '\n';
  for (const std::string& note : c.notes) out << " Note: " << note << '\n';
}

std::string comparison_json(const Comparison& c) {
  // Made an array explicitly: a default Json is null and would be written so if nothing were
  // added.
  Json items = Json::array();
  // "stated" holds the figures at the file's own date; "value" and "standard_uncertainty" beside
  // it are those at the common date. "half_life_share" keeps its sign here, unlike the one of the
  // weighted mean, which is an absolute value.
  for (const Compared& item : c.items)
    items.push_back(Json{
        {"file", item.m.path},
        {"page", item.m.page.empty() ? Json(nullptr) : Json(item.m.page)},
        {"method", item.m.method},
        {"estimate", item.m.estimate},
        {"valid", item.m.valid},
        {"stated", {{"value", num(item.m.value)},
                    {"standard_uncertainty", num(item.m.u)},
                    {"coverage_factor", num(item.m.k)},
                    {"reference_time", item.m.reference ? Json(utc_text(*item.m.reference)) : Json(nullptr)}}},
        {"decay_factor", num(item.decay_factor)},
        {"value", num(item.value)},
        {"standard_uncertainty", num(item.u)},
        {"half_life_share", num(item.u_half_life)},
        {"zeta", num(item.zeta)},
    });
  // This Json type sorts object keys by name, so the order written here is not the order in the
  // output.
  const Json j{
      {"program", {{"name", "orvantis"}, {"version", program_version()}}},
      {"format", 1},
      {"job", "comparison"},
      {"nuclide", c.nuclide},
      {"solution", c.solution.empty() ? Json(nullptr) : Json(c.solution)},
      {"reference_time", c.reference ? Json(utc_text(*c.reference)) : Json(nullptr)},
      {"reference_given", c.reference_given},
      {"unit", "kBq/g"},
      {"measurements", items},
      {"weighted_mean",
       {{"value", num(c.weighted)},
        {"standard_uncertainty", num(c.u_weighted)},
        {"internal_standard_uncertainty", num(c.u_weighted_internal)},
        {"half_life_share", num(c.u_weighted_half_life)},
        {"birge_enlarged_standard_uncertainty", num(c.u_weighted_birge)}}},
      {"unweighted_mean", {{"value", num(c.unweighted)}, {"standard_deviation_of_mean", num(c.sdom)}}},
      {"consistency",
       {{"chi_squared", num(c.chi2)},
        {"degrees_of_freedom", c.dof},
        {"birge_ratio", num(c.birge)},
        {"p_value", num(c.p_value)},
        {"consistent", c.consistent},
        {"p_limit", CONSISTENCY_P},
        {"zeta_limit", ZETA_LIMIT}}},
      {"advice", c.advice},
      {"notes", c.notes},
  };
  // Text outside ASCII is kept as UTF-8. A path or name with invalid UTF-8 gets replacement
  // characters, where the default handler would throw and lose the whole output.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Each row has six fields. The first is a number for a measurement and a fixed name for a mean, so
// a reader can tell them apart; the means leave file, decay factor and zeta empty.
std::string comparison_csv(const Comparison& c) {
  std::string out = "row,file,value_kBq_per_g,standard_uncertainty_kBq_per_g,decay_factor,zeta\r\n";
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    const Compared& item = c.items[i];
    out += std::to_string(i + 1) + "," + csv_field(item.m.path) + "," + csv_number(item.value) + "," +
           csv_number(item.u) + "," + csv_number(item.decay_factor) + "," + csv_number(item.zeta) + "\r\n";
  }
  out += "weighted_mean,," + csv_number(c.weighted) + "," + csv_number(c.u_weighted) + ",,\r\n";
  // This row is present only when the Birge ratio exceeds 1, so readers should look rows up by
  // name and not by position.
  if (c.birge > 1) out += "weighted_mean_birge,," + csv_number(c.weighted) + "," + csv_number(c.u_weighted_birge) + ",,\r\n";
  out += "unweighted_mean,," + csv_number(c.unweighted) + "," + csv_number(c.sdom) + ",,\r\n";
  return out;
}

Figure comparison_figure(const Comparison& c) {
  const double k = common_k(c);
  Figure f;
  f.name = "comparison";
  f.title = "Measurements of " + c.nuclide + (c.reference ? " at " + utc_text(*c.reference) : "");
  f.xlabel = "measurement";
  f.ylabel = "activity concentration [kBq/g]";
  f.integer_x = true;
  const double n = static_cast<double>(c.items.size());
  // Follows the advice: the enlarged uncertainty is used as soon as the Birge ratio exceeds 1.
  // With a mean of 10.08, an enlarged u of 0.16 and k = 2 the band runs from 9.76 to 10.40.
  const double U = k * (c.birge > 1 ? c.u_weighted_birge : c.u_weighted);
  // Measurements sit at x = 1 to n, so the band and the mean line run half a step past the first
  // and the last one.
  Series band{Series::Kind::band, "weighted mean +- " + shown(U, 2) + " kBq/g (k = " + shown(k, 3) + ")", 2, false,
              {0.5, n + 0.5}, {c.weighted - U, c.weighted - U}, {c.weighted + U, c.weighted + U}};
  Series mean{Series::Kind::line, "weighted mean " + shown(c.weighted, 6) + " kBq/g", 2, false,
              {0.5, n + 0.5}, {c.weighted, c.weighted}, {}};
  Series points{Series::Kind::error_points, "measurement +- U (k = " + shown(k, 3) + ")", 1, false, {}, {}, {}};
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    points.x.push_back(static_cast<double>(i + 1));
    points.y.push_back(c.items[i].value);
    // The measurement's own uncertainty at the common date, without the half-life's share, which
    // would move the points together and not apart.
    points.dy.push_back(k * c.items[i].u);
  }
  f.series = {band, mean, points};
  return f;
}

// Text that comes from the files passes through html_escape before it enters the page;
// `figure_svg` is markup and goes in as it is.
std::string comparison_page(const Comparison& c, const std::string& figure_svg) {
  const double k = common_k(c);
  std::ostringstream h;
  h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    << "<title>ORVANTIS comparison: " << html_escape(c.nuclide) << "</title>\n<style>" << page_style()
    << "</style>\n</head>\n<body>\n";
  h << "<h1>Comparison of " << c.items.size() << " measurements of " << html_escape(c.nuclide) << "</h1>\n";
  h << "<p class=\"sub\">";
  if (!c.solution.empty()) h << "Solution " << html_escape(c.solution) << " &middot; ";
  if (c.reference)
    h << "at " << utc_text(*c.reference)
      << (c.reference_given ? " (the date asked for)" : " (the latest of the measurements' reference dates)");
  else
    h << "values as their files state them (no reference dates)";
  h << " &middot; orvantis " << html_escape(program_version()) << "</p>\n";
  // The headline must state the uncertainty the advice recommends, so both switch at a Birge ratio
  // of 1.
  const double u_sign = c.birge > 1 ? c.u_weighted_birge : c.u_weighted;
  // The decimals follow the uncertainty shown: a mean of 10.08 reads 10.080 with u = 0.089 but
  // 10.08 with the enlarged 0.16. The headline can therefore have fewer decimals than the plain
  // weighted mean in the table below.
  h << "<p class=\"result\">Weighted mean: <span class=\"pm\">" << with_u(c.weighted, u_sign) << " kBq/g</span>, u = "
    << shown(u_sign, 2) << " kBq/g" << (c.birge > 1 ? " (enlarged by the Birge ratio)" : "") << ", U = "
    << shown(k * u_sign, 2) << " kBq/g (k = " << shown(k, 3) << ", p = " << shown(100 * common_p(c), 3) << " %)</p>\n";
  // The advice itself contains signs such as "<=", "<" and "|zeta| >", which would break the
  // markup unescaped.
  h << "<p>" << html_escape(c.advice) << "</p>\n";
  for (const std::string& note : c.notes) h << "<p class=\"warn\">" << html_escape(note) << "</p>\n";

  h << "<h2>Measurements</h2>\n<div class=\"scroll\"><table>\n<tr><th>no.</th><th class=\"t\">results file</th>"
    << "<th>stated [kBq/g]</th><th class=\"t\">its date</th><th>decay factor</th><th>value [kBq/g]</th>"
    << "<th>u [kBq/g]</th><th>zeta</th></tr>\n";
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    const Compared& item = c.items[i];
    // Escaped once here and used below both as plain text and as the link's text, so it must not
    // be escaped again.
    const std::string name = html_escape(base_name(item.m.path));
    // The name becomes a link only when the measurement has a page of its own. The stated value is
    // rounded by its stated u and the decayed value by its decayed u, so the two columns may
    // differ in decimals.
    h << "<tr><td>" << i + 1 << "</td><td class=\"t\">"
      << (item.m.page.empty() ? name : "<a href=\"" + html_escape(item.m.page) + "\">" + name + "</a>") << "</td><td>"
      << with_u(item.m.value, item.m.u) << "</td><td class=\"t\">"
      << (item.m.reference ? "<span class=\"pm\">" + utc_text(*item.m.reference) + "</span>" : std::string("-"))
      << "</td><td>"
      << shown(item.decay_factor, 7) << "</td><td>" << with_u(item.value, item.u) << "</td><td>" << shown(item.u, 3)
      << "</td><td" << (std::fabs(item.zeta) > ZETA_LIMIT ? " class=\"warn\"" : "") << ">" << shown(item.zeta, 3)
      << "</td></tr>\n";
  }
  h << "</table></div>\n";
  // The plain weighted mean is the highlighted row and is always given; the enlarged row joins it
  // under the same condition as in the screen table and the CSV.
  h << "<h2>Means and consistency</h2>\n<div class=\"scroll\"><table>\n"
    << "<tr><th class=\"t\">quantity</th><th>value [kBq/g]</th><th>u [kBq/g]</th></tr>\n"
    << "<tr class=\"key\"><td class=\"t\">weighted mean (weights 1/u&sup2;)</td><td>" << with_u(c.weighted, c.u_weighted)
    << "</td><td>" << shown(c.u_weighted, 3) << "</td></tr>\n";
  if (c.birge > 1)
    h << "<tr><td class=\"t\">weighted mean, u enlarged by the Birge ratio</td><td>" << with_u(c.weighted, c.u_weighted_birge)
      << "</td><td>" << shown(c.u_weighted_birge, 3) << "</td></tr>\n";
  h << "<tr><td class=\"t\">unweighted mean (u: standard deviation of the mean)</td><td>"
    << with_u(c.unweighted, c.sdom) << "</td><td>" << shown(c.sdom, 3) << "</td></tr>\n</table></div>\n";
  h << "<p>Chi-squared " << shown(c.chi2, 3) << " on " << c.dof << " degrees of freedom, p = " << shown(c.p_value, 2)
    << "; Birge ratio " << shown(c.birge, 3) << ". A zeta score is the deviation from the weighted mean in units of "
    << "its own standard uncertainty, the mean's correlation with the measurement taken into account; |zeta| &gt; "
    << shown(ZETA_LIMIT, 2) << " stands out.</p>\n";
  // Without a drawing the whole figure element is left out, so no caption stands alone.
  if (!figure_svg.empty())
    h << "<figure>" << figure_svg << "<figcaption>Each measurement with its expanded uncertainty (k = " << shown(k, 3)
      << "), the weighted mean and its band.</figcaption></figure>\n";
  h << "<footer>Written by orvantis " << html_escape(program_version()) << ".</footer>\n</body>\n</html>\n";
  return h.str();
}

}  // namespace orv
