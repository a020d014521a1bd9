/*
 * Renders hand-built results to an HTML page and checks the returned text for exact fragments, for
 * their order and for what must be absent. Most tests take a fixture, change a few fields, call
 * html_page and search the string; the table tests cut one table out with regular expressions and
 * compare whole rows of cells. The last two hand a page to Chromium, one for a screenshot and
 * console output, the other for the paper size of a PDF. The expected strings are the fixture's
 * numbers after rounding, so a changed value in fixture.h has to be followed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "command.h"
#include "fixture.h"
#include "publish/publish.h"
#include "run_binary.h"
#include "text_lines.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::fixture_results;

TEST(HtmlPage, IsSelfContainedAndNamesInputsResultsAndWarnings) {
  // The figure's SVG must come through unescaped, so its markup is looked for verbatim below. It
  // carries no src or url of its own that would trip the list of forbidden strings.
  const std::string page = html_page(fixture_results(), {{"run1-solution", "<svg id='x'></svg>"}});
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<style>"), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);
  EXPECT_NE(page.find("size: A4"), std::string::npos);
  // Nothing fetched, nothing run.
  for (const char* outside : {"<script", "<link", " src=", "@import", "http://", "https://", "url("})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  // The warning's place comes from the fixture's record (source 2, point 2, slot 3, kB 0.012),
  // while "1000 (limit)" comes from that point's own iteration count and flag. The total of 3
  // includes the plain notice, which belongs to no source.
  for (const char* shown :
       {"bb23456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", "h3-src.dat",
        "Activity concentration of the solution: <span class=\"pm\">42.933 &plusmn; 0.238</span> kBq/g",
        "kB too high (at least 0.02 cm/MeV) for source 2.", "Source 2",
        "<b>source 2, point 2, slot 3 (kB 0.01200 cm/MeV, L 0.05):</b> the figure-of-merit fit "
        "stopped at the iteration limit of 500",
        "3 warnings: see <a href=\"#warnings\">", "1000 (limit)", "<svg id='x'></svg>"})
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
}

TEST(HtmlPage, ConclusionsStateTheLimitsTheSourcesAreJudgedBy) {
  Results r = fixture_results();
  // The lists hold source numbers and are set by hand. The sources' own kB and slopes stay as they
  // were, so the sentences must follow from the lists. Source 2's "too high" is already in the
  // fixture.
  r.runs[0].conclusions.kB_too_low = {1};
  r.runs[0].conclusions.too_inclined = {2};
  const std::string page = html_page(r, {});
  for (const char* shown : {"kB too low (at most 0.002 cm/MeV) for source 1.",
                            "kB too high (at least 0.02 cm/MeV) for source 2.",
                            "Regression line too much inclined (relative slope of 2 % or more) for source 2."})
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
}

TEST(HtmlPage, SaysWhichModelMadeTheNumbers) {
  // The heading and its paragraph are matched as one string, newline included, so even a change of
  // white space between them fails here.
  const std::string classic = html_page(fixture_results(), {});
  EXPECT_NE(classic.find("<h2 id=\"model\">Model</h2>\n<p>The classic model"), std::string::npos);
  EXPECT_EQ(classic.find("beyond the classic model"), std::string::npos);

  Results r = fixture_results();
  r.inputs.statistics = Statistics::poisson;
  r.model.statistics = Statistics::poisson;
  r.model.bins = 2000;
  r.model.quenched_energy = QuenchedEnergy::centre;
  // The four coefficients print in the order constant, W, W squared, 1/W. Negative and zero terms
  // are kept as they stand, hence "+ -1.9582 W" and "+ 0 / W".
  r.model.shape_factor = {1, -1.9582, 0.96078, 0};
  r.model.kB_bounded = true;
  r.model.kB_low = 0.005;
  r.model.kB_high = 0.02;
  SpectrumBranch b;
  // The angle brackets show that a file name is escaped as well. Column 2 and intensity 1 in the
  // expected text are not set here: they are the defaults of SpectrumBranch.
  b.file = "pu241 <beta>.txt";
  b.sha256 = "dd23456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  r.model.spectrum = {b};
  const std::string page = html_page(r, {});
  for (const char* shown :
       {"Computed with model options beyond the classic model: see <a href=\"#model\">Model</a>",
        "<th class=\"t\">spectrum bins</th><td class=\"t\">2000</td>", "at each bin's centre",
        "1 + -1.9582 W + 0.96078 W&sup2; + 0 / W", "pu241 &lt;beta&gt;.txt, column 2, intensity 1",
        "dd23456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        "0.00500 to 0.02000 cm/MeV for the interpolated kB values", "poisson"})
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
}

TEST(HtmlPage, EscapesTextFromTheInputFilesAndSaysWhyFiguresAreMissing) {
  Results r = fixture_results();
  r.inputs.scintillator.description = "<b>LAB</b> & \"PPO\"";
  const std::string page = html_page(r, {}, "No figures: gnuplot was not found.");
  EXPECT_NE(page.find("&lt;b&gt;LAB&lt;/b&gt; &amp; &quot;PPO&quot;"), std::string::npos);
  EXPECT_EQ(page.find("<b>LAB"), std::string::npos);
  // Exactly one occurrence: the reason is given once, not repeated at each place where a figure
  // would have stood.
  EXPECT_EQ(testing::count(page, "No figures: gnuplot was not found."), 1u);
}

TEST(HtmlPage, BudgetSectionFollowsTheSolutionWhenThereIsOne) {
  EXPECT_EQ(html_page(fixture_results(), {}).find("Uncertainty budget"), std::string::npos);

  const std::string gum = html_page(testing::fixture_with_budget(false), {});
  // The position anchors the two order checks that follow, so a missing heading ends the test at
  // the ASSERT.
  const std::size_t at = gum.find("<h3 id=\"budget\">Uncertainty budget</h3>");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(gum.find("Activity concentration of the solution: "), at);
  EXPECT_LT(at, gum.find("<h3>Conclusions</h3>"));
  // Worked from the fixture: y = 42.93312 - 0.0034 = 42.92972, and y -+ 0.29683 gives [42.63289,
  // 43.22656]. The shift 0.0034 / 0.110293 is 0.03 u, and 0.110293 / 42.92972 is 0.257 %. The
  // weighing row is not counted, so its note "in Type A" stands where the others have a
  // percentage, and its infinite degrees of freedom print as the infinity sign.
  for (const char* shown :
       {"<td class=\"t\">dead time</td><td class=\"t\">B</td><td>1</td><td class=\"t\">1</td>"
        "<td>0.0022</td><td>42.933 kBq/g</td><td>0.0944</td><td>73.25</td><td>3.3</td>",
        "<td class=\"t\">weighing, source 1</td><td class=\"t\">B</td><td>20.1234</td><td class=\"t\">mg</td>"
        "<td>0.0041</td><td>-2.1463 kBq/g per mg</td><td>0.0088</td><td>in Type A</td>"
        "<td>&infin;</td>",
        "classic, as the report prints it</th><td>42.93312 kBq/g (0.03 u<sub>c</sub> from y)</td>",
        // The converged solution beside the classic one, 0.0034 kBq/g apart.
        "<p class=\"converged\">Converged analysis (every fit solved to convergence): <span class=\"pm\">42.930 "
        "&plusmn; 0.238</span> kBq/g, mean kB 0.01212 cm/MeV; the classic value above differs by 0.0034 kBq/g (0.03 u<sub>c</sub>).</p>",
        "<td>0.11029 kBq/g (0.257 %)</td>", "effective degrees of freedom</th><td>4.4</td>",
        "coverage factor k</th><td>2.691</td>", "<td>[42.63289, 43.22656] kBq/g</td>",
        "No Monte Carlo propagation was asked for."})
    EXPECT_NE(gum.find(shown), std::string::npos) << shown;
  EXPECT_EQ(gum.find("<h4>Monte Carlo propagation</h4>"), std::string::npos);

  Results r = testing::fixture_with_budget(true);
  const std::string mc = html_page(r, {{"run1-monte-carlo", "<svg id='mc'></svg>"}});
  for (const char* shown :
       {"<h4>Monte Carlo propagation</h4>", "trials</th><td>2000 (3 more not evaluable)</td>",
        "seed</th><td>20240312</td>", "probabilistically symmetric coverage interval</th><td>[42.64123, 43.22988] kBq/g",
        "shortest coverage interval</th><td>[42.63988, 43.22765] kBq/g", "<td>0.00470 and 0.00330 kBq/g</td>",
        "The GUM interval is <b>validated</b>", "<figure><svg id='mc'></svg>"})
    EXPECT_NE(mc.find(shown), std::string::npos) << shown;
  // Only the flag changes; the interval differences 0.0047 and 0.0033 stay below the tolerance
  // 0.005. The page therefore has to print the stored verdict, not work out its own.
  r.uncertainty->monte_carlo.gum_validated = false;
  EXPECT_NE(html_page(r, {}).find("<p class=\"warn\">The GUM interval is <b>not validated</b>"), std::string::npos);
  // Trials too few for their own accuracy judge nothing, and say how many would.
  r.uncertainty->monte_carlo.judged = false;
  // gum_validated is still false from the step above, so this also shows that "not judged" takes
  // precedence and "not validated" disappears.
  r.uncertainty->monte_carlo.trials_needed = 730000;
  const std::string unjudged = html_page(r, {});
  EXPECT_NE(unjudged.find("The GUM interval is <b>not judged</b>"), std::string::npos);
  EXPECT_NE(unjudged.find("about 730000 trials would do"), std::string::npos);
  EXPECT_EQ(unjudged.find("<b>not validated</b>"), std::string::npos);
}

// The rows of the first table after `from` in `page`: each row's class
// ("" for none) and the text of its cells, header cells included.
struct Row {
  std::string klass;
  std::vector<std::string> cells;
};
// Finds `from`, then takes the text from the next table tag to the first closing tag after it.
// That is enough for flat tables; a table nested in a cell would cut the outer one short.
std::vector<Row> table_after(const std::string& page, const std::string& from) {
  const std::size_t at = page.find(from);
  // A fatal ASSERT cannot be used in a function that returns a value, so a missing anchor is
  // recorded here and an empty list returned. Callers must assert the row count before they index.
  EXPECT_NE(at, std::string::npos) << from;
  if (at == std::string::npos) return {};
  const std::size_t begin = page.find("<table", at), end = page.find("</table>", begin);
  const std::string table = page.substr(begin, end - begin);
  // [\s\S] stands for any character because the dot does not match a newline in this grammar, and
  // the lazy *? stops at the first closing tag. The cell pattern would also match a thead tag, so
  // it is run only on the inside of a row.
  static const std::regex row("<tr( class=\"([^\"]*)\")?[^>]*>([\\s\\S]*?)</tr>"),
      cell("<t[dh][^>]*>([\\s\\S]*?)</t[dh]>");
  std::vector<Row> rows;
  // The default-constructed `e` is the end marker for this loop and for the inner one. The matches
  // point into `table`, which must outlive them.
  for (std::sregex_iterator r(table.begin(), table.end(), row), e; r != e; ++r) {
    // Group 2 is the class value; when the optional group did not take part, str() gives "", which
    // is how a row without a class is reported.
    Row x{(*r)[2].str(), {}};
    // A named copy, since the inner iterator keeps referring to the string it searches.
    const std::string inside = (*r)[3].str();
    for (std::sregex_iterator c(inside.begin(), inside.end(), cell); c != e; ++c) x.cells.push_back((*c)[1].str());
    rows.push_back(x);
  }
  return rows;
}

using Cells = std::vector<std::string>;

// Source 2, slot 3 of the fixture (kB 0.012, its points' activities from
// 43.1 - 2 x 0.3 = 42.5 up by 0.1234567890123 a point): every cell of its
// point table, rounded by hand from the fixture's values. ETA0 is the sum of
// the three figures of merit (0.061 + 0.059 + 0.057 = 0.177 at point 1);
// point 2 stopped at the iteration limit.
TEST(HtmlPage, PointTableCellsAsTheFixtureRoundsThem) {
  const std::string page = html_page(fixture_results(), {});
  // Source 1 has a slot 3 with the same heading and kB, so the search has to start at source 2 or
  // it would find the wrong table.
  const std::string source2 = page.substr(page.find("<h3>Source 2</h3>"));
  const std::vector<Row> rows = table_after(source2, "<h4>Slot 3, kB = 0.01200 cm/MeV</h4>");
  // The header row and three points.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].cells, (Cells{"point", "TDCR", "ETA0", "effT", "effD", "PHEL", "A [kBq/g]", "u(A)", "iterations"}));
  EXPECT_EQ(rows[1].cells, (Cells{"1", "0.52812", "0.1770", "0.3000", "0.5680", "3.217", "42.50000", "0.21000", "40"}));
  EXPECT_EQ(rows[2].cells,
            (Cells{"2", "0.41235", "0.1470", "0.2400", "0.4980", "2.717", "42.62346", "0.22000", "1000 (limit)"}));
  // Point 3 is i = 2 in the fixture: ETA0 = 0.041 + 0.039 + 0.037 = 0.117, effD = 0.56801 - 0.14 =
  // 0.4280, A = 42.5 + 2 x 0.12346 = 42.74691, u(A) = 0.21 + 0.02.
  EXPECT_EQ(rows[3].cells, (Cells{"3", "0.29611", "0.1170", "0.1800", "0.4280", "2.217", "42.74691", "0.23000", "42"}));
  EXPECT_NE(page.find("<td class=\"warn\">1000 (limit)</td>"), std::string::npos);
  EXPECT_EQ(page.find("<td class=\"warn\">40"), std::string::npos);
}

// The key rows: in a source's slot table the zero-slope slot alone, in the
// run's table of sources the mean of the solution.
TEST(HtmlPage, KeyRowsAreTheZeroSlopeSlotAndTheMean) {
  const std::string page = html_page(fixture_results(), {});
  const std::vector<Row> slots = table_after(page, "<h3>Source 2</h3>");
  // The header is row 0, so a row's index equals its slot number.
  ASSERT_EQ(slots.size(), 9u);
  for (std::size_t i = 1; i < slots.size(); ++i) {
    SCOPED_TRACE("slot " + std::to_string(i));
    EXPECT_EQ(slots[i].klass, i == 6 ? "key" : "");
  }
  // Slot 6 at 43.1 - 5 x 0.3 = 41.6: activity 41.7234567890123 +- 0.0712345678901,
  // slope 1e-12 +- 0.4567890123 %, kB 0.01326969.
  // A value with its uncertainty is one unbreakable span.
  EXPECT_EQ(slots[6].cells, (Cells{"6", "zero slope", "0.01327", "<span class=\"pm\">41.72346 &plusmn; 0.07123</span>",
                                   "<span class=\"pm\">0.00 &plusmn; 0.46</span>", "3"}));
  // Slots 7 and 8 lie one kB uncertainty either side of the zero-slope value: 0.01327 + 0.00185 =
  // 0.01512 and 0.01327 - 0.00185 = 0.01142, which the fixture has as 0.0151 and 0.0114. The label
  // of slot 8 uses the true minus sign U+2212, not a hyphen.
  EXPECT_EQ(slots[7].cells[1], "bound +u");
  EXPECT_EQ(slots[8].cells[1], "bound \u2212u");

  const std::vector<Row> sources = table_after(page, "Activity concentration of the solution: ");
  // The header, two sources and the mean; the loop below covers the header too.
  ASSERT_EQ(sources.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sources[i].klass, "") << i;
  EXPECT_EQ(sources[3].klass, "key");
  // Solution 42.93312345678901 +- 0.23812345678901, mean kB 0.0121234.
  EXPECT_EQ(sources[3].cells, (Cells{"mean", "", "<span class=\"pm\">42.9331 &plusmn; 0.2381</span>", "0.01212", ""}));
}

TEST(HtmlPage, TheoreticalJobHasItsTableAndNoRuns) {
  Results r = testing::fixture_theoretical();
  const std::string page = html_page(r, {});
  EXPECT_NE(page.find("<h1>Theoretical counting efficiency</h1>"), std::string::npos);
  EXPECT_EQ(page.find("Run 1"), std::string::npos);
  // The fixture's table has three rows at each of two kB values, so 0.015 fills three cells.
  EXPECT_EQ(testing::count(page, "<td>0.01500</td>"), 3u);
  // A "-" in the table is said under it, once per table; none, no word.
  const char* note = "<p class=\"note\">&ldquo;-&rdquo;: the efficiency model gives no value";
  // The dash comes from the one NaN, the tdcr of the third row. It must be there for the checks on
  // the note to mean anything.
  ASSERT_NE(page.find("<td>-</td>"), std::string::npos);
  EXPECT_EQ(testing::count(page, note), 1u);
  EXPECT_GT(page.find(note), page.rfind("<td>-</td>"));
  for (TheoreticalTable& t : r.theoretical)
    std::erase_if(t.rows, [](const TheoreticalRow& row) {
      // Drops the rows with an undefined value from r itself. Five of the six rows stay, so the
      // table is still printed and only the reason for the note has gone.
      return !std::isfinite(row.tdcr) || !std::isfinite(row.eff_ab) || !std::isfinite(row.eff_t) ||
             !std::isfinite(row.eff_d);
    });
  EXPECT_EQ(html_page(r, {}).find(note), std::string::npos);
}

// The layout a phone and paper need: every table in a wrapper that scrolls,
// the results before what they were computed from, and the run named in
// the printed page's margin, its text kept inside the CSS string.
TEST(HtmlPage, ScrollsTablesInTheirWrappersAndNamesTheRunInThePrintMargin) {
  Results r = fixture_results();
  const std::string page = html_page(r, {});
  // Equal counts with and without the wrapper mean that no table stands outside one; the next line
  // does the same for the closing tags.
  EXPECT_EQ(testing::count(page, "<table"), testing::count(page, "<div class=\"scroll\"><table"));
  EXPECT_EQ(testing::count(page, "</table></div>"), testing::count(page, "<table"));
  EXPECT_LT(page.find("Activity concentration of the solution: "), page.find("<h2>Inputs</h2>"));
  EXPECT_NE(page.find("@top-left { content: \"H-3 \u00b7 h3-src.dat"), std::string::npos);
  EXPECT_NE(page.find("@bottom-right { content: \"page \" counter(page) \" of \" counter(pages)"), std::string::npos);
  // The name ends up in a CSS string inside the style element, so it has to get past two parsers:
  // a quote or backslash could end or alter the string, and a closing style tag would end the
  // element even within quotes.
  r.inputs.nuclide.name = "H-3 \"x\" \\ </style><b>";
  const std::string odd = html_page(r, {});
  // With the C++ escapes removed, the quote and backslash each gain a backslash and "<" becomes
  // "\3c " with a space. The space ends the hex escape: without it "\3c" followed by "b" would be
  // read as the single code 3cb.
  EXPECT_NE(odd.find("content: \"H-3 \\\"x\\\" \\\\ \\3c /style>\\3c b>"), std::string::npos) << odd.substr(0, 4000);
  EXPECT_EQ(testing::count(odd, "</style>"), 1u);
}

TEST(HtmlPage, RendersInChromiumWithoutConsoleMessages) {
  if (testing::chromium().empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps test)";
  testing::ScratchDir dir("html-render");
  const fs::path page = dir.path() / "report.html";
  const fs::path png = dir.path() / "report.png";
  Outputs options;
  options.html = page.string();
  std::ostringstream notices;
  // Goes through publish and a real file, unlike the string tests, and prints the notices if that
  // fails.
  ASSERT_TRUE(publish(testing::fixture_with_budget(true), options, notices)) << notices.str();

  const testing::CommandRun run = testing::run_chromium({"--window-size=1000,1600", "--screenshot=" + png.string()}, page);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(fs::exists(png)) << run.output;
  // A floor on the size, not a comparison of pictures: it only rules out a trivially small image.
  EXPECT_GT(fs::file_size(png), 10000u);
  EXPECT_EQ(testing::console_lines(run.output), "");
  // The check sees what it looks for: a page with a script error is caught.
  dir.write("broken.html", "<!DOCTYPE html><p>x</p><script>undefined_function();</script>");
  const testing::CommandRun broken = testing::run_chromium(
      {"--screenshot=" + (dir.path() / "broken.png").string()}, dir.path() / "broken.html");
  EXPECT_NE(testing::console_lines(broken.output).find("undefined_function"), std::string::npos) << broken.output;
  // Keep the screenshot for a person to look at.
  fs::copy_file(png, fs::path(ORVANTIS_BINARY_DIR) / "tests" / "html-report-screenshot.png",
                fs::copy_options::overwrite_existing);
}

TEST(HtmlPage, PrintsOnA4) {
  if (testing::chromium().empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps test)";
  testing::ScratchDir dir("html-print");
  dir.write("report.html", html_page(fixture_results(), {}));
  const fs::path pdf = dir.path() / "report.pdf";
  const testing::CommandRun run = testing::run_chromium(
      {"--no-pdf-header-footer", "--print-to-pdf=" + pdf.string()}, dir.path() / "report.html");
  ASSERT_EQ(run.status, 0) << run.output;
  // Every page 210 mm x 297 mm: 595.3 pt x 841.9 pt, to Chromium's rounding.
  const std::string bytes = dir.read("report.pdf");
  // Searches the raw bytes of the PDF, so it relies on the page boxes being written uncompressed,
  // with their origin at 0 0 and in this spacing.
  const std::regex box(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])");
  std::size_t pages = 0;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), box); it != std::sregex_iterator(); ++it) {
    // PDF lengths are in points of 1/72 inch: 210 / 25.4 x 72 = 595.3. The tolerance of 1 pt still
    // tells A4 from US Letter, which is 612 x 792.
    EXPECT_NEAR(std::stod((*it)[1]), 595.3, 1.0);
    EXPECT_NEAR(std::stod((*it)[2]), 841.9, 1.0);
    ++pages;
  }
  // Without a count, a PDF in which the pattern matched nothing would pass the loop unchecked.
  EXPECT_GE(pages, 2u);
}

}  // namespace
}  // namespace orv
