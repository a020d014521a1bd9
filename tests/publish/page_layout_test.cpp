// The HTML page of the H-3 budget example as a reader sees it, in headless
// Chromium: on a phone and a wide screen (the page never scrolls sideways,
// the figures' text stays readable, a value and its uncertainty stay on one
// line) and printed on A4 (page numbers on every page, no heading left alone
// at a page's foot, the solution and its figure on the first page).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "command.h"
#include "run_binary.h"
#include "text_lines.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Measures the page in frames of the widths asked for: a frame's viewport
// is exactly its width, which a headless window is not below 500 px.
// Written into the harness as <pre id="probe">JSON</pre> once every frame
// has loaded.
std::string harness(const std::string& page, const std::vector<int>& widths) {
  std::string frames;
  for (const int w : widths)
    frames += "<iframe id=\"w" + std::to_string(w) + "\" src=\"" + page + "\" style=\"width:" + std::to_string(w) +
              "px;height:900px;border:0\"></iframe>\n";
  return "<!DOCTYPE html><html><body style=\"margin:0\">\n" + frames + R"(<script>
window.addEventListener('load', function () {
  const all = {};
  for (const f of document.querySelectorAll('iframe')) {
    const d = f.contentDocument, w = f.contentWindow;
    const out = {client: d.documentElement.clientWidth, scroll: d.documentElement.scrollWidth};
    let smallest = 1e9, texts = 0;
    for (const t of d.querySelectorAll('figure svg text')) {
      if (!t.textContent.trim()) continue;
      const m = t.getScreenCTM();
      smallest = Math.min(smallest, parseFloat(w.getComputedStyle(t).fontSize) * Math.hypot(m.a, m.b));
      texts++;
    }
    out.smallest = smallest;
    out.texts = texts;
    const wrapped = [];
    let cells = 0;
    for (const td of d.querySelectorAll('td')) {
      if (!td.textContent.includes('\u00b1')) continue;
      cells++;
      const tops = new Set();
      const r = d.createRange();
      r.selectNodeContents(td);
      for (const x of r.getClientRects()) if (x.width > 0) tops.add(Math.round(x.top));
      if (tops.size > 1) wrapped.push(td.textContent);
    }
    out.cells = cells;
    out.wrapped = wrapped;
    // Nothing but a scrolling wrapper's content reaches past the text column.
    const body = d.body, style = w.getComputedStyle(body);
    const right = body.getBoundingClientRect().right - parseFloat(style.paddingRight);
    const past = [];
    for (const el of body.querySelectorAll('*')) {
      if (el.closest('.scroll') && !el.classList.contains('scroll')) continue;
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.right > right + 0.5) past.push(el.tagName + (el.className ? '.' + el.className : ''));
    }
    out.past = past.slice(0, 10);
    all[f.id] = out;
  }
  const pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = JSON.stringify(all);
  document.body.appendChild(pre);
});
</script></body></html>
)";
}

json probe(testing::ScratchDir& dir, const std::string& page, const std::vector<int>& widths) {
  dir.write("harness.html", harness(page, widths));
  const testing::CommandRun run = testing::run_chromium(
      {"--allow-file-access-from-files", "--window-size=1400,1000", "--dump-dom"}, dir.path() / "harness.html");
  const std::smatch m = [&] {
    std::smatch found;
    std::regex_search(run.output, found, std::regex(R"(<pre id="probe">(.*?)</pre>)"));
    return found;
  }();
  if (m.empty()) {
    ADD_FAILURE() << "no measurement in Chromium's output:\n" << run.output.substr(0, 2000);
    return json::object();
  }
  std::string text = m[1];
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return json::parse(text);
}

// The text of page `n` of a PDF, its non-empty lines trimmed.
std::vector<std::string> pdf_page_lines(const fs::path& pdf, int n) {
  const testing::CommandRun text = testing::run_command(
      {"pdftotext", "-layout", "-f", std::to_string(n), "-l", std::to_string(n), pdf.string(), "-"});
  std::vector<std::string> lines;
  std::istringstream in(text.output);
  for (std::string line; std::getline(in, line);) {
    const std::size_t a = line.find_first_not_of(" \t\f"), b = line.find_last_not_of(" \t\f\r");
    if (a != std::string::npos) lines.push_back(line.substr(a, b - a + 1));
  }
  return lines;
}

int pdf_pages(const fs::path& pdf) {
  const testing::CommandRun info = testing::run_command({"pdfinfo", pdf.string()});
  std::smatch m;
  return std::regex_search(info.output, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : 0;
}

// The headings of a page, as text.
std::vector<std::string> headings(const std::string& html) {
  std::vector<std::string> found;
  const std::regex h(R"(<h[1-4][^>]*>([\s\S]*?)</h[1-4]>)"), tag("<[^>]+>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), h); it != std::sregex_iterator(); ++it) {
    std::string text = std::regex_replace(std::string((*it)[1]), tag, "");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&minus;", "\u2212"}, {"&amp;", "&"}})
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    found.push_back(text);
  }
  return found;
}

struct Printed {
  int pages = 0;
  std::vector<int> unnumbered;         // pages without "page N of M"
  std::vector<std::string> stranded;  // "page N: HEADING" for a heading that ends its page
  std::vector<std::string> first;     // the first page's lines
};

// The page printed to PDF by Chromium, and read back page by page.
Printed print(testing::ScratchDir& dir, const std::string& page) {
  Printed p;
  const fs::path pdf = dir.path() / (fs::path(page).stem().string() + ".pdf");
  const testing::CommandRun run =
      testing::run_chromium({"--no-pdf-header-footer", "--print-to-pdf=" + pdf.string()}, dir.path() / page);
  EXPECT_EQ(run.status, 0) << run.output;
  p.pages = pdf_pages(pdf);
  const std::vector<std::string> heads = headings(dir.read(page));
  const std::regex number(R"(page (\d+) of (\d+))");
  for (int n = 1; n <= p.pages; ++n) {
    std::vector<std::string> lines = pdf_page_lines(pdf, n);
    if (n == 1) p.first = lines;
    bool numbered = false;
    std::smatch m;
    std::erase_if(lines, [&](const std::string& l) {
      const bool is_number = std::regex_match(l, m, number);
      numbered = numbered || (is_number && std::stoi(m[1]) == n && std::stoi(m[2]) == p.pages);
      return is_number;
    });
    if (!numbered) p.unnumbered.push_back(n);
    if (lines.empty()) continue;
    const std::string& last = lines.back();
    for (const std::string& h : heads)
      if (h == last || (last.size() > 8 && h.size() > last.size() && h.ends_with(last)))
        p.stranded.push_back("page " + std::to_string(n) + ": " + h);
  }
  return p;
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

class BudgetExamplePage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::chromium().empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps test)";
    for (const char* f : {"DONNE.TAB", "h3-bkg.dat", "h3-src.dat", "h3-budget.toml"}) dir.copy_example(f);
    const auto run = testing::run_orvantis(dir, "", {"run", "h3-budget.toml", "--html", "report.html"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(dir.read("report.html").find("<figure><svg"), std::string::npos)
        << "the page has no figures: is gnuplot installed?";
  }
  testing::ScratchDir dir{"page-layout"};
};

TEST_F(BudgetExamplePage, ReadsOnAPhoneAndAWideScreen) {
  const json widths = probe(dir, "report.html", {360, 412, 1280});
  for (const char* w : {"w360", "w412", "w1280"}) {
    SCOPED_TRACE(w);
    ASSERT_TRUE(widths.contains(w)) << widths.dump();
    const json& m = widths[w];
    // Nothing runs past the window: wide tables scroll in their wrappers.
    EXPECT_EQ(m["scroll"], m["client"]);
    EXPECT_GT(m["texts"].get<int>(), 100);
    EXPECT_GE(m["smallest"].get<double>(), 10.0);
    EXPECT_GT(m["cells"].get<int>(), 20);
    EXPECT_EQ(m["wrapped"], json::array());
    EXPECT_EQ(m["past"], json::array());
  }

  // Kept for a person to look at, as a window of each width shows it.
  const fs::path kept = fs::path(ORVANTIS_BINARY_DIR) / "tests" / "screenshots";
  fs::create_directories(kept);
  for (const int w : {412, 1280}) {
    const fs::path png = dir.path() / ("page-" + std::to_string(w) + ".png");
    const testing::CommandRun shot = testing::run_chromium(
        {"--window-size=" + std::to_string(w) + ",2400", "--screenshot=" + png.string()}, dir.path() / "report.html");
    ASSERT_EQ(shot.status, 0) << shot.output;
    fs::copy_file(png, kept / png.filename(), fs::copy_options::overwrite_existing);
  }
}

TEST_F(BudgetExamplePage, PrintsOnA4WithPageNumbersAndNoStrandedHeadings) {
  if (testing::on_path({"pdftotext"}).empty() || testing::on_path({"pdfinfo"}).empty())
    GTEST_SKIP() << "pdftotext is not installed (tools/install-deps test: poppler-utils)";
  const Printed p = print(dir, "report.html");
  EXPECT_GE(p.pages, 10);
  EXPECT_LE(p.pages, 40);
  EXPECT_EQ(p.unnumbered, std::vector<int>{});
  EXPECT_EQ(p.stranded, std::vector<std::string>{});
  // The first page: the run's identification in its margin, the solution,
  // and the solution's figure (its axis label is text in the PDF).
  EXPECT_TRUE(has_line(p.first, "H-3 \u00b7 h3-src.dat, background h3-bkg.dat")) << testing::joined(p.first);
  EXPECT_TRUE(has_line(p.first, "Activity concentration of the solution: 42.933 \u00b1 0.238 kBq/g"));
  EXPECT_TRUE(has_line(p.first, "source number [1]")) << testing::joined(p.first);
  fs::copy_file(dir.path() / "report.pdf", fs::path(ORVANTIS_BINARY_DIR) / "tests" / "screenshots" / "page.pdf",
                fs::copy_options::overwrite_existing);

  // The check sees a stranded heading: one pushed to the foot of the first
  // page is caught without the page's print style, and moved on with it.
  const std::string page = dir.read("report.html");
  const std::size_t a = page.find("<style>"), b = page.find("</style>");
  ASSERT_NE(b, std::string::npos);
  std::string rows;
  for (int i = 1; i <= 30; ++i) rows += "<tr><td>" + std::to_string(i) + "</td><td>0.5</td></tr>\n";
  const std::string body = "<body><div style=\"height:248mm\"></div><div class=\"keep\"><h4>Slot 1, kB = 0.00600 "
                           "cm/MeV</h4>\n<table>" + rows + "</table></div></body></html>\n";
  dir.write("styled.html", page.substr(0, b + 8) + "</head>" + body);
  dir.write("plain.html", page.substr(0, a) + "<style>@page { size: A4; margin: 18mm 14mm 16mm; }</style></head>" + body);
  EXPECT_EQ(print(dir, "plain.html").stranded, std::vector<std::string>{"page 1: Slot 1, kB = 0.00600 cm/MeV"});
  EXPECT_EQ(print(dir, "styled.html").stranded, std::vector<std::string>{});
}

}  // namespace
}  // namespace orv
