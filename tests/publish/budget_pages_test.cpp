// The budget on the HTML page and in the figures, through the built program:
// the page shows the results file's numbers, rounded only, and the Monte
// Carlo figure's data is the results file's histogram.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "command.h"
#include "histogram_data.h"
#include "publish/publish.h"
#include "run_binary.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScratchDir;

// The small tritium set with a budget. A coverage of 50 % lets 200 trials
// stand (some two seconds of work); the interval ends then rest on the
// 50th and the 150th trial.
const char* const SMALL_BUDGET = R"(job = "activity"
nuclide = 1
scintillator = 1
statistics = "binomial"
L = 0.05

[counting]
background = "small-bkg.dat"
sources = "small-src.dat"

[report]
printing = 1

[uncertainty]
coverage = 0.5
monte_carlo_trials = 200
seed = 5

[[uncertainty.component]]
name = "weighing"
distribution = "rectangular"
half_width_percent = 0.05
applies_to = "source"

[[uncertainty.component]]
name = "dead time <Type B>"
relative_uncertainty_percent = 0.1
degrees_of_freedom = 20
)";

// Works in one pass over the characters, so the ampersand of an entity just written is not escaped
// again, as it would be with one replacement after another over the whole text.
std::string html_escaped(const std::string& text) {
  std::string out;
  for (const char c : text)
    out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
  return out;
}

// The text of every cell (<td>) of the table of class `cls`, row by row;
// tags inside a cell are dropped.
std::vector<std::vector<std::string>> table_cells(const std::string& page, const std::string& cls) {
  // The closing quote is part of the search, so "budget" does not find the table of class
  // "budget-summary". The class must be the tag's one attribute, written just like this.
  const std::size_t start = page.find("<table class=\"" + cls + "\">");
  // A missing table gives no rows; the callers check the number of rows before they index, which
  // turns this into a failure.
  if (start == std::string::npos) return {};
  const std::string table = page.substr(start, page.find("</table>", start) - start);
  std::vector<std::vector<std::string>> rows;
  // The lazy groups stop at the first closing tag; greedy ones would run on to the last and join
  // rows or cells. The dot does not match a newline, so a row has to stand on one line of the
  // page.
  const std::regex row("<tr>(.*?)</tr>"), cell("<td[^>]*>(.*?)</td>");
  for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator(); ++r) {
    // A named copy, because the cell iterators point into this string and would dangle on a
    // temporary.
    const std::string text = (*r)[1];
    std::vector<std::string> cells;
    for (auto c = std::sregex_iterator(text.begin(), text.end(), cell); c != std::sregex_iterator(); ++c)
      cells.push_back((*c)[1]);
    // Rows without a td, such as a header row of th cells, are left out, so the row numbers used
    // by the tests count data rows from 0.
    if (!cells.empty()) rows.push_back(cells);
  }
  return rows;
}

// The numbers of a cell, in order ("[27.52546, 27.82784] kBq/g" holds two).
std::vector<std::string> numbers_in(const std::string& text) {
  std::vector<std::string> out;
  // Takes a sign and a fraction but no exponent: "1.2e-5" would come apart into "1.2" and "-5".
  const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
  for (auto n = std::sregex_iterator(text.begin(), text.end(), number); n != std::sregex_iterator(); ++n)
    out.push_back(n->str());
  return out;
}

// A number the page shows equals the results file's to the digits it shows.
::testing::AssertionResult shows(const std::string& shown, const json& value, const std::string& what) {
  // A null must stop here, since get<double>() below throws on anything that is not a number or
  // boolean.
  if (!value.is_number()) return ::testing::AssertionFailure() << what << ": no number in the results file";
  const std::size_t dot = shown.find('.');
  // Everything after the point counts as a decimal, so the text must be the bare number:
  // "27.52546" gives 5, while "0.10 %" would give 4 and make the check too tight.
  const int decimals = dot == std::string::npos ? 0 : int(shown.size() - dot - 1);
  const double v = value.get<double>(), half = 0.5 * std::pow(10.0, -decimals);
  // Rounding moves a value by at most half a unit of the last digit, 0.000005 for 5 decimals. The
  // factor just above 1 lets a value lying on that half pass despite binary rounding.
  if (std::abs(std::stod(shown) - v) <= half * (1 + 1e-9)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": the page shows " << shown << ", the results file has "
                                       << json(v).dump();
}

// One run of the program writes the results file, the figures and the page together, so what the
// tests compare comes from the same trials. The scratch directory is a member and lives as long as
// the object, which lets a test look for figure files later.
struct Pages {
  ScratchDir dir{"budget-pages"};
  json results;
  std::string page;

  explicit Pages(const std::string& measurement) {
    for (const char* f : {"DONNE.TAB", "small-bkg.dat", "small-src.dat", "h3-bkg.dat", "h3-src.dat", "h3-budget.toml"})
      dir.copy_example(f);
    dir.write("small-budget.toml", SMALL_BUDGET);
    const auto run = testing::run_orvantis(
        dir, "", {"run", measurement, "--results", "r.json", "--figures", "fig", "--html", "page.html"});
    // A constructor cannot hold a fatal assertion, so a failed run is reported here with its error
    // text and the reading below is still tried.
    EXPECT_EQ(run.status, 0) << run.err;
    results = json::parse(dir.read("r.json"));
    page = dir.read("page.html");
  }
};

// Every number of the GUM table and its summary against the results file.
void check_gum(const std::string& page, const json& u) {
  const auto rows = table_cells(page, "budget");
  // Rows and components are paired by index, so the counts must agree first. A fatal failure here
  // leaves only this function; the calling test goes on.
  ASSERT_EQ(rows.size(), u["components"].size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json& c = u["components"][i];
    const std::vector<std::string>& cell = rows[i];
    ASSERT_EQ(cell.size(), 9u);
    const std::string at = c["name"].get<std::string>();
    EXPECT_EQ(cell[0], html_escaped(at));
    EXPECT_EQ(cell[1], c["type"]);
    EXPECT_TRUE(shows(cell[2], c["value"], at + " value"));
    EXPECT_EQ(cell[3], c["unit"]);
    EXPECT_TRUE(shows(cell[4], c["standard_uncertainty"], at + " u"));
    // The sensitivity with its unit.
    // A sensitivity of unit 1 (a Type A row on the solution) shows none.
    const std::string unit = c["sensitivity_unit"] == "1" ? "" : " " + c["sensitivity_unit"].get<std::string>();
    // Guards the subtraction below: the sizes are unsigned, and a cell shorter than its unit would
    // wrap round to a huge position.
    ASSERT_GE(cell[5].size(), unit.size()) << at;
    EXPECT_EQ(cell[5].substr(cell[5].size() - unit.size()), unit) << at;
    // The unit is cut off before the comparison because shows() would count its characters as
    // decimals.
    EXPECT_TRUE(shows(cell[5].substr(0, cell[5].size() - unit.size()), c["sensitivity"], at + " sensitivity"));
    EXPECT_TRUE(shows(cell[6], c["contribution"], at + " contribution"));
    // A component that is not counted in the sum has its note in the column of the share.
    if (c["counted"]) EXPECT_TRUE(shows(cell[7], c["contribution_percent"], at + " share"));
    else EXPECT_EQ(cell[7], c["note"]) << at;
    // JSON has no infinity, so the results file holds null for infinite degrees of freedom and the
    // page shows the sign.
    if (c["degrees_of_freedom"].is_null()) EXPECT_EQ(cell[8], "&infin;") << at;
    else EXPECT_TRUE(shows(cell[8], c["degrees_of_freedom"], at + " dof"));
  }
  const auto summary = table_cells(page, "budget-summary");
  ASSERT_EQ(summary.size(), 8u);
  // Numbers the summary rows without the classic activity, which is row 1 and read by itself:
  // first(0) reads row 0, first(1) row 2 and first(5) row 6. A row without a number throws at
  // at(0).
  const auto first = [&](std::size_t row) { return numbers_in(summary[row + (row > 0 ? 1 : 0)][0]).at(0); };
  EXPECT_TRUE(shows(first(0), u["activity"], "activity"));
  EXPECT_TRUE(shows(numbers_in(summary[1][0]).at(0), u["classic_activity"], "classic"));
  EXPECT_TRUE(shows(first(1), u["combined_standard_uncertainty"], "u_c"));
  if (u["effective_degrees_of_freedom"].is_null()) EXPECT_EQ(summary[3][0], "&infin;");
  else EXPECT_TRUE(shows(first(2), u["effective_degrees_of_freedom"], "effective dof"));
  EXPECT_TRUE(shows(first(3), u["coverage_probability"], "p"));
  EXPECT_TRUE(shows(first(4), u["coverage_factor"], "k"));
  EXPECT_TRUE(shows(first(5), u["expanded_uncertainty"], "U"));
  const std::vector<std::string> interval = numbers_in(summary[7][0]);
  ASSERT_EQ(interval.size(), 2u);
  EXPECT_TRUE(shows(interval[0], u["coverage_interval"][0], "interval low"));
  EXPECT_TRUE(shows(interval[1], u["coverage_interval"][1], "interval high"));
}

TEST(BudgetPages, ShippedExampleShowsTheGumBudgetOfTheResultsFile) {
  const Pages p("h3-budget.toml");
  // The results are const here, and operator[] on a const json object is undefined for an absent
  // key. The file therefore has to hold "monte_carlo" as null when no propagation was made.
  const json& u = p.results["uncertainty"];
  ASSERT_TRUE(u.is_object());
  ASSERT_TRUE(u["monte_carlo"].is_null());
  check_gum(p.page, u);
  EXPECT_NE(p.page.find("No Monte Carlo propagation was asked for."), std::string::npos);
  EXPECT_FALSE(fs::exists(p.dir.path() / "fig" / "run1-monte-carlo.dat"));
}

TEST(BudgetPages, MonteCarloSummaryAndFigureAreTheResultsFiles) {
  const Pages p("small-budget.toml");
  const json& u = p.results["uncertainty"];
  ASSERT_TRUE(u.is_object());
  const json& mc = u["monte_carlo"];
  ASSERT_TRUE(mc.is_object());
  check_gum(p.page, u);

  const auto rows = table_cells(p.page, "monte-carlo");
  ASSERT_EQ(rows.size(), 9u);
  const auto numbers = [&](std::size_t row) { return numbers_in(rows[row][0]); };
  EXPECT_EQ(numbers(0).at(0), std::to_string(mc["trials"].get<std::int64_t>()));
  // Read as unsigned 64 bits, since a seed may lie above the signed range; the digits are compared
  // as text, with no rounding allowed.
  EXPECT_EQ(numbers(1).at(0), std::to_string(mc["seed"].get<std::uint64_t>()));
  EXPECT_TRUE(shows(numbers(2).at(0), mc["mean"], "mean"));
  EXPECT_TRUE(shows(numbers(3).at(0), mc["standard_uncertainty"], "u"));
  for (const auto& [row, key] : {std::pair{4u, "coverage_interval"}, std::pair{5u, "shortest_interval"}}) {
    ASSERT_EQ(numbers(row).size(), 2u) << key;
    EXPECT_TRUE(shows(numbers(row)[0], mc[key][0], key));
    EXPECT_TRUE(shows(numbers(row)[1], mc[key][1], key));
  }
  // The distances of the GUM interval ends from the Monte Carlo ones.
  ASSERT_EQ(numbers(6).size(), 2u);
  // Worked out from the full values in the results file. Subtracting the ends as the page shows
  // them would add their rounding to the difference.
  EXPECT_TRUE(shows(numbers(6)[0], std::abs(u["coverage_interval"][0].get<double>() - mc["coverage_interval"][0].get<double>()), "d low"));
  EXPECT_TRUE(shows(numbers(6)[1], std::abs(u["coverage_interval"][1].get<double>() - mc["coverage_interval"][1].get<double>()), "d high"));
  EXPECT_TRUE(shows(numbers(7).at(0), mc["numerical_tolerance"], "tolerance"));
  // Whether the interval was judged is asked first; gum_validated is read only if it was.
  const std::string verdict = !mc["judged"]          ? "The GUM interval is <b>not judged</b>"
                              : mc["gum_validated"] ? "The GUM interval is <b>validated</b>"
                                                    : "The GUM interval is <b>not validated</b>";
  EXPECT_NE(p.page.find(verdict), std::string::npos) << verdict;

  // The figure's data: the bins' centres and the trials in each, as the results file has them.
  std::vector<std::pair<double, std::int64_t>> bins;
  // A fatal failure inside read_histogram returns only from that function; this wrapper ends the
  // test as well, before half-read bins are used.
  ASSERT_NO_FATAL_FAILURE(testing::read_histogram(p.dir.read("fig/run1-monte-carlo.dat"), bins));
  std::vector<double> centres;
  std::vector<std::int64_t> counts;
  for (const auto& [centre, count] : bins) {
    centres.push_back(centre);
    counts.push_back(count);
  }
  const json& h = mc["histogram"];
  // Array equality covers the length too, so a bin missing from the figure's data fails here.
  EXPECT_EQ(json(counts), h["counts"]);
  std::int64_t total = 0;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    // The centre lies half a width into the bin: with low 10 and width 0.2, bin 2 is at 10.5. The
    // equality is exact, so the data file must write enough digits to read back the same double.
    EXPECT_EQ(centres[i], h["low"].get<double>() + (double(i) + 0.5) * h["width"].get<double>()) << i;
    total += counts[i];
  }
  // The bins together hold every trial, 200 here, so none may fall outside the histogram's range.
  EXPECT_EQ(total, mc["trials"].get<std::int64_t>());
  EXPECT_TRUE(fs::exists(p.dir.path() / "fig" / "run1-monte-carlo.gp"));
  // Drawn, the figure stands in the page after the summary.
  if (!find_gnuplot().empty()) {
    // The drawing depends on gnuplot being found, while the data and the script checked above are
    // expected without it.
    EXPECT_TRUE(fs::exists(p.dir.path() / "fig" / "run1-monte-carlo.svg"));
    const std::size_t summary = p.page.find("<h4>Monte Carlo propagation</h4>");
    // Searching from the summary's heading passes over figures that stand earlier in the page.
    const std::size_t figure = p.page.find("<figure><svg", summary);
    ASSERT_NE(figure, std::string::npos);
    EXPECT_NE(p.page.find("id=\"run1-monte-carlo-", figure), std::string::npos);
    EXPECT_LT(figure, p.page.find("<h3>Conclusions</h3>"));
  }
}

}  // namespace
}  // namespace orv
