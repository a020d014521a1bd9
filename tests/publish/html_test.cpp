#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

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
  const std::string page = html_page(fixture_results(), {{"run1-solution", "<svg id='x'></svg>"}});
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<style>"), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);
  EXPECT_NE(page.find("size: A4"), std::string::npos);
  // Nothing fetched, nothing run.
  for (const char* outside : {"<script", "<link", " src=", "@import", "http://", "https://", "url("})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  for (const char* shown :
       {"bb23456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", "h3-src.dat",
        "Activity concentration of the solution: 42.933 &plusmn; 0.238 kBq/g",
        "kB too high (at least 0.02 cm/MeV) for source 2.", "Source 2",
        "<b>source 2, point 2, slot 3 (kB 0.01200 cm/MeV, L 0.05):</b> the figure-of-merit fit "
        "stopped at the iteration limit of 500",
        "3 warnings: see <a href=\"#warnings\">", "1000 (limit)", "<svg id='x'></svg>"})
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
}

TEST(HtmlPage, ConclusionsStateTheLimitsTheSourcesAreJudgedBy) {
  Results r = fixture_results();
  r.runs[0].conclusions.kB_too_low = {1};
  r.runs[0].conclusions.too_inclined = {2};
  const std::string page = html_page(r, {});
  for (const char* shown : {"kB too low (at most 0.002 cm/MeV) for source 1.",
                            "kB too high (at least 0.02 cm/MeV) for source 2.",
                            "Regression line too much inclined (relative slope of 2 % or more) for source 2."})
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
}

TEST(HtmlPage, SaysWhichModelMadeTheNumbers) {
  const std::string classic = html_page(fixture_results(), {});
  EXPECT_NE(classic.find("<h2 id=\"model\">Model</h2>\n<p>The classic model"), std::string::npos);
  EXPECT_EQ(classic.find("beyond the classic model"), std::string::npos);

  Results r = fixture_results();
  r.inputs.statistics = "poisson";
  r.model.statistics = Statistics::poisson;
  r.model.bins = 2000;
  r.model.quenched_energy = QuenchedEnergy::centre;
  r.model.shape_factor = {1, -1.9582, 0.96078, 0};
  r.model.kB_bounded = true;
  r.model.kB_low = 0.005;
  r.model.kB_high = 0.02;
  SpectrumBranch b;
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
  EXPECT_EQ(testing::count(page, "No figures: gnuplot was not found."), 1u);
}

TEST(HtmlPage, BudgetSectionFollowsTheSolutionWhenThereIsOne) {
  EXPECT_EQ(html_page(fixture_results(), {}).find("Uncertainty budget"), std::string::npos);

  const std::string gum = html_page(testing::fixture_with_budget(false), {});
  const std::size_t at = gum.find("<h3 id=\"budget\">Uncertainty budget</h3>");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(gum.find("Activity concentration of the solution: "), at);
  EXPECT_LT(at, gum.find("<h3>Conclusions</h3>"));
  for (const char* shown :
       {"<td class=\"t\">kB</td><td class=\"t\">A</td><td>0.0121234</td><td class=\"t\">cm/MeV</td>"
        "<td>0.2200</td><td>181.6</td><td>73.25</td><td>3.3</td>",
        "<td class=\"t\">weighing</td><td class=\"t\">B</td><td>42.9331</td><td class=\"t\">kBq/g</td>"
        "<td>0.0204</td><td>1</td><td>in Type A</td><td>&infin;</td>",
        "<td>0.11029 kBq/g (0.257 %)</td>", "effective degrees of freedom</th><td>4.4</td>",
        "coverage factor k</th><td>2.691</td>", "<td>[42.63629, 43.22996] kBq/g</td>",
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
  r.uncertainty->monte_carlo.gum_validated = false;
  EXPECT_NE(html_page(r, {}).find("<p class=\"warn\">The GUM interval is <b>not validated</b>"), std::string::npos);
}

TEST(HtmlPage, TheoreticalJobHasItsTableAndNoRuns) {
  const std::string page = html_page(testing::fixture_theoretical(), {});
  EXPECT_NE(page.find("<h1>Theoretical counting efficiency</h1>"), std::string::npos);
  EXPECT_EQ(page.find("Run 1"), std::string::npos);
  EXPECT_EQ(testing::count(page, "<td>0.01500</td>"), 3u);
}

TEST(HtmlPage, RendersInChromiumWithoutConsoleMessages) {
  if (testing::chromium().empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps test)";
  testing::ScratchDir dir("html-render");
  const fs::path page = dir.path() / "report.html";
  const fs::path png = dir.path() / "report.png";
  Outputs options;
  options.html = page.string();
  std::ostringstream notices;
  ASSERT_TRUE(publish(testing::fixture_with_budget(true), options, notices)) << notices.str();

  const testing::CommandRun run = testing::run_chromium({"--window-size=1000,1600", "--screenshot=" + png.string()}, page);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(fs::exists(png)) << run.output;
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
  const std::regex box(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])");
  std::size_t pages = 0;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), box); it != std::sregex_iterator(); ++it) {
    EXPECT_NEAR(std::stod((*it)[1]), 595.3, 1.0);
    EXPECT_NEAR(std::stod((*it)[2]), 841.9, 1.0);
    ++pages;
  }
  EXPECT_GE(pages, 2u);
}

}  // namespace
}  // namespace orv
