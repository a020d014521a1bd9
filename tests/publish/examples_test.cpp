// Every shipped example, run as a user runs it: its results file must
// validate against the schema and say, at full precision, what the report
// prints to four or five decimals. Each printed field is compared with the
// results file's value laid out in the same Fw.d field, so a value kept in the
// wrong place, rounded, or taken from the wrong slot or source shows up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../run/errors_page.h"
#include "command.h"
#include "core/format.h"
#include "example_run.h"
#include "publish/publish.h"
#include "run_binary.h"
#include "text_lines.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string SCHEMA = std::string(ORVANTIS_SOURCE_DIR) + "/docs/results.schema.json";
const std::string VALIDATOR = std::string(ORVANTIS_SOURCE_DIR) + "/tests/publish/validate_results.py";

// The fields of a fixed-column record, by width; the last one takes the rest.
std::vector<std::string> columns(const std::string& line, const std::vector<std::size_t>& widths) {
  // A field that starts at or past the end of the line comes back as "", so a short line gives a
  // failed comparison rather than an exception from substr. The result has one entry per width, so
  // fixed indices such as f[12] are valid for a list of 13 widths.
  std::vector<std::string> out;
  std::size_t at = 0;
  for (const std::size_t w : widths) {
    out.push_back(at < line.size() ? line.substr(at, w) : "");
    at += w;
  }
  return out;
}

// Text already n characters or longer is returned whole, so a number too wide for its field shows
// up as a mismatch instead of being cut to fit.
std::string padded_left(const std::string& s, std::size_t n) {
  return s.size() >= n ? s : std::string(n - s.size(), ' ') + s;
}

bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// A value of the results file laid out as the report lays it out; a null
// fills the field with asterisks, as a value the model does not define does.
std::string F(int w, int d, const json& v) {
  if (v.is_null()) return std::string(static_cast<std::size_t>(w), '*');
  return format_F(w, d, v.get<double>());
}

// Compares the report with the results file; one message per disagreement.
class Comparison {
 public:

  // The comparison is on text, so leading blanks and the number of decimals count as well as the
  // value. A TDCR of 0.5281234 in a field of width 7 with 5 decimals has to be printed as 0.52812.
  void check(const std::string& where, const std::string& printed, int w, int d, const json& v) {
    ++checked_;
    const std::string expected = F(w, d, v);
    if (printed != expected)
      problems_.push_back(where + ": the report prints \"" + printed + "\", the results file " +
                          (v.is_null() ? "null" : v.dump()) + " (\"" + expected + "\")");
  }
  // The width is taken from the printed field itself: 5 against a field of two characters is
  // expected as a blank and then 5.
  void check_integer(const std::string& where, const std::string& printed, const json& v) {
    ++checked_;
    const std::string expected = padded_left(std::to_string(v.get<long>()), printed.size());
    if (printed != expected)
      problems_.push_back(where + ": the report prints \"" + printed + "\", the results file " + v.dump());
  }
  // Adds a problem without raising checked_, which counts only the fields that were compared.
  void fail(const std::string& text) { problems_.push_back(text); }

  std::size_t checked() const { return checked_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::size_t checked_ = 0;
  std::vector<std::string> problems_;
};

const json& source_of(const json& run, int number) {
  for (const json& s : run["sources"])
    if (s["number"] == number) return s;
  // The result is a reference, so the fallback for an unknown number has to be static to outlive
  // the call. Otherwise the reference points into run and lives as long as the parsed file.
  static const json none = json::object();
  return none;
}

// Walks the report once, from section to section, checking every number of
// the point tables, the fitting tables, the final table, the mean, the
// conclusions and the theoretical table against the results file.
void compare_report(const std::vector<std::string>& lines, const json& j, Comparison& c) {
  // The pointers below all point into j and carry context from line to line: a heading sets run,
  // source or slot, and the table rows that follow are checked against whatever was set last.
  std::size_t run_index = 0;  // the run whose sources are printed
  const json* run = nullptr;
  const json* source = nullptr;
  const json* slot = nullptr;
  std::size_t next_slot = 0;  // the slots of a source are printed in order
  enum class Table { none, first, second, third, fitting, final_, theoretical } table = Table::none;
  std::size_t row = 0;
  std::size_t theoretical_row = 0;
  std::vector<std::pair<const json*, const json*>> theoretical_rows;  // kB, row
  // The nesting of models, kB values and rows is flattened in file order, because the report's
  // rows are matched by position alone. Each row keeps a pointer to its kB, which is stored one
  // level up.
  for (const json& t : j["theoretical"])
    for (const json& k : t["kB_values"])
      for (const json& r : k["rows"]) theoretical_rows.push_back({&k["kB"], &r});
  std::size_t dropped_printed = 0;

  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const std::string at = "CALC.RES line " + std::to_string(n + 1);
    if (starts(line, " *** PARL =")) {
      // A repeated run prints its L again.
      if (run != nullptr) ++run_index;
      // The first such line leaves the index at 0 and each later one moves it on. When an activity
      // job prints more of these lines than it has runs, the index is set back to the last run and
      // run stays as it was. With no runs at all, run stays null and the line is passed over.
      if (run_index >= j["runs"].size()) {
        if (j["job"] == "activity" && run_index > 0) run_index = j["runs"].size() - 1;
        continue;
      }
      run = &j["runs"][run_index];
      c.check(at + " L", columns(line, {12, 10})[1], 10, 4, (*run)["L"]);
      continue;
    }
    if (starts(line, " SOURCE No.")) {
      // The widths include the label text between the numbers, so only some entries are used. The
      // mass, for example, starts at offset 11 + 2 + 4 + 5 = 22 and is 9 wide.
      const auto f = columns(line, {11, 2, 4, 5, 9, 3, 3, 14, 5, 2, 3, 12, 2});
      source = &source_of(*run, std::stoi(f[1]));
      // Slots are searched from the start again for each source; a position left from the
      // preceding source would hide its first slots.
      next_slot = 0;
      c.check(at + " mass", f[4], 9, 4, (*source)["mass_mg"]);
      c.check(at + " counting time", f[8], 5, 0, (*source)["counting_time_s"]);
      c.check_integer(at + " repetitions", f[12], (*source)["repetitions"]);
      continue;
    }
    if (starts(line, " *  kB=") && source != nullptr) {
      const std::string printed = columns(line, {7, 8})[1];
      // The next slot of this source printed with this kB (a printing option
      // may leave slots out).
      slot = nullptr;
      // The search only moves forward, from the slot after the last match. If two slots print the
      // same kB, the first heading takes the first of them and the second heading the next,
      // instead of both being compared with one slot.
      for (std::size_t k = next_slot; k < (*source)["slots"].size(); ++k)
        if (F(8, 5, (*source)["slots"][k]["kB"]) == printed) {
          slot = &(*source)["slots"][k];
          next_slot = k + 1;
          break;
        }
      if (slot == nullptr) c.fail(at + ": no slot of the source has kB " + printed);
      continue;
    }
    // Each of these three headings restarts row at 0, since the three tables list the same points
    // of the current slot with different columns.
    if (starts(line, "            A    SIGMA")) { table = Table::first; row = 0; continue; }
    if (starts(line, "      PHEL    DIFF")) { table = Table::second; row = 0; continue; }
    if (starts(line, "    EFFAB  EFFBC")) { table = Table::third; row = 0; continue; }
    if (starts(line, " * Source no.")) {
      source = &source_of(*run, std::stoi(columns(line, {13, 2})[1]));
      table = Table::fitting;
      row = 0;
      continue;
    }
    if (starts(line, " no.     [mg]")) { table = Table::final_; row = 0; continue; }
    if (starts(line, " ***  WARNING !!!   point (X,F)=(")) { ++dropped_printed; continue; }
    if (line.find("THEORETICAL COUNTING EFFICIENCY FOR A GIVEN kB") != std::string::npos) {
      table = Table::theoretical;
      continue;
    }
    // A blank line closes the three point tables. The fitting, final and theoretical tables stay
    // open across blank lines and end at a later heading or, for the final table, at its MEAN
    // line.
    if (line.empty()) {
      if (table != Table::fitting && table != Table::final_ && table != Table::theoretical)
        table = Table::none;
      continue;
    }

    switch (table) {
      case Table::first:
      case Table::second:
      case Table::third: {
        if (slot == nullptr || row >= (*slot)["points"].size()) break;
        // row is raised here, before the label is built, so messages count points from 1 while the
        // array is indexed from 0.
        const json& p = (*slot)["points"][row++];
        const std::string pt = at + " point " + std::to_string(row);
        if (table == Table::first) {
          const auto f = columns(line, {2, 11, 9, 7, 10, 7, 10, 7, 7, 7});
          c.check(pt + " A", f[1], 11, 5, p["activity"]);
          c.check(pt + " SIGMA", f[2], 9, 5, p["activity_uncertainty"]);
          // The results file holds the three efficiencies separately, while the report prints
          // their sum as ETA0, so the sum is formed at full precision and rounded only when laid
          // out.
          const json eta0 = p["eta"][0].get<double>() + p["eta"][1].get<double>() + p["eta"][2].get<double>();
          c.check(pt + " ETA0", f[3], 7, 4, eta0);
          c.check(pt + " effT", f[5], 7, 4, p["efficiency"]["T"]);
          c.check(pt + " effD", f[7], 7, 4, p["efficiency"]["D"]);
          c.check(pt + " TDCR", f[8], 7, 5, p["tdcr"]);
        } else if (table == Table::second) {
          const auto f = columns(line, {2, 8, 8, 8, 10, 10, 10, 7, 7, 7});
          c.check(pt + " PHEL", f[1], 8, 3, p["photoelectrons"]);
          c.check(pt + " DIFF", f[2], 8, 6, p["diff"]);
          for (int e = 0; e < 3; ++e)
            c.check(pt + " ETA" + std::to_string(e + 1), f[7 + e], 7, 4, p["eta"][e]);
        } else {
          const auto f = columns(line, {2, 7, 7, 7});
          c.check(pt + " EFFAB", f[1], 7, 4, p["efficiency"]["AB"]);
          c.check(pt + " EFFBC", f[2], 7, 4, p["efficiency"]["BC"]);
          c.check(pt + " EFFAC", f[3], 7, 4, p["efficiency"]["AC"]);
        }
        break;
      }
      case Table::fitting: {
        // Slots are taken in order, one for each line that begins with " *". Other lines inside
        // the table, such as headings, do not use up a slot.
        if (!starts(line, " *") || source == nullptr || row >= (*source)["slots"].size()) break;
        const json& k = (*source)["slots"][row++];
        const auto f = columns(line, {2, 19, 7, 5, 11, 3, 8, 3, 6, 3, 7});
        const std::string s = at + " slot " + std::to_string(row);
        c.check(s + " kB", f[2], 7, 5, k["kB"]);
        c.check(s + " ACT", f[4], 11, 5, k["activity"]);
        c.check(s + " +-", f[6], 8, 5, k["sigma"]);
        // The tables print the slope as the regression slope over the mean.
        c.check(s + " SLOPE", f[8], 6, 2,
                k["regression_slope"].get<double>() / k["activity"].get<double>() * 100);
        c.check(s + " SLOPE +-", f[10], 7, 2, k["slope_uncertainty_percent"]);
        break;
      }
      case Table::final_: {
        // This has to come before the source row is parsed, because std::stoi throws on text that
        // is not a number. Closing the table here keeps the lines after the mean from being read
        // as sources.
        if (starts(line, " MEAN")) {
          const json& m = (*run)["solution"];
          const auto f = columns(line, {5, 8, 11, 3, 7, 4, 7});
          c.check(at + " mean activity", f[2], 11, 4, m["activity"]);
          c.check(at + " its uncertainty", f[4], 7, 4, m["uncertainty"]);
          c.check(at + " mean kB", f[6], 7, 5, m["mean_kB"]);
          // The relative uncertainty stands on the line after the mean, at offset 27, so it is
          // read ahead. The loop still visits that line next, with no table open.
          c.check(at + " relative", columns(lines[n + 1], {27, 5})[1], 5, 2,
                  m["relative_uncertainty_percent"]);
          table = Table::none;
          break;
        }
        const auto f = columns(line, {1, 2, 10, 11, 3, 7, 3, 7, 3, 8, 2, 6, 2, 7});
        const json& s = source_of(*run, std::stoi(f[1]));
        const std::string w = at + " source " + f[1];
        c.check(w + " mass", f[2], 10, 3, s["mass_mg"]);
        c.check(w + " activity", f[3], 11, 4, s["activity"]);
        c.check(w + " +-", f[5], 7, 4, s["activity_uncertainty"]);
        c.check(w + " kB", f[7], 7, 4, s["zero_slope_kB"]);
        c.check(w + " kB +-", f[9], 8, 4, s["kB_uncertainty"]);
        c.check(w + " TDCRm", f[13], 7, 4, s["max_tdcr"]);
        break;
      }
      case Table::theoretical: {
        const auto f = columns(line, {2, 8, 1, 8, 1, 8, 1, 8, 9, 9, 9});
        const bool heading = line.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz[") !=
                             std::string::npos;
        // The widths above add up to 64, the exact length of a data row. Lines of another length,
        // or with a letter or an opening bracket, are taken as headings and use up no row.
        if (line.size() != 64 || heading) break;
        if (theoretical_row >= theoretical_rows.size()) {
          c.fail(at + ": a theoretical row the results file does not have");
          break;
        }
        const auto [kB, row_of] = theoretical_rows[theoretical_row++];
        const json& r = *row_of;
        const std::string w = at + " theoretical row " + std::to_string(theoretical_row);
        c.check(w + " kB", f[1], 8, 4, *kB);
        c.check(w + " ETA0", f[3], 8, 3, r["eta0"]);
        c.check(w + " TDCR", f[5], 8, 4, r["tdcr"]);
        c.check(w + " PHEL", f[7], 8, 2, r["photoelectrons"]);
        c.check(w + " effAB", f[8], 9, 4, r["efficiency"]["AB"]);
        c.check(w + " effT", f[9], 9, 4, r["efficiency"]["T"]);
        c.check(w + " effD", f[10], 9, 4, r["efficiency"]["D"]);
        break;
      }
      case Table::none: break;
    }
    // The conclusions are found by their wording, whichever table is open. The number is the 6
    // characters after " is ", so the offset does not depend on the length of the sentence before
    // it.
    if (starts(line, " * Difference between a source activity")) {
      const json& k = (*run)["conclusions"];
      c.check(at + " activity spread", line.substr(line.find(" is ") + 4, 6), 6, 2,
              k["activity_spread_percent"]);
    }
    if (starts(line, " * Difference between kB values")) {
      const json& k = (*run)["conclusions"];
      c.check(at + " kB spread", line.substr(line.find(" is ") + 4, 6), 6, 2, k["kB_spread_percent"]);
    }
  }
  // Surplus rows were reported inside the loop, so a difference here means the report ended with
  // fewer rows than the results file. Without this check, missing rows would pass unnoticed.
  if (theoretical_row != theoretical_rows.size())
    c.fail("the report prints " + std::to_string(theoretical_row) + " theoretical rows, the results file has " +
           std::to_string(theoretical_rows.size()));
  std::size_t dropped = 0;
  // Each comparison adds 1 or 0, which counts the warnings of this kind over all runs, just as
  // dropped_printed counts them over the whole report.
  for (const json& w : j["warnings"]) dropped += w["kind"] == "dropped_interpolation_point";
  if (dropped != dropped_printed)
    c.fail("the report warns of " + std::to_string(dropped_printed) + " dropped points, the results file of " +
           std::to_string(dropped));
}

class EveryExample : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryExample, ResultsFileValidatesAndAgreesWithTheReport) {
  testing::ScratchDir dir("example-" + GetParam());
  const testing::BinaryRun out = testing::run_example(dir, GetParam(), {"--results", "results.json"});
  ASSERT_EQ(out.status, 0) << out.err;
  const json j = json::parse(dir.read("results.json"));
  // A SHA-256 digest has 256 bits, which is 64 hexadecimal digits.
  EXPECT_EQ(j["inputs"]["table"]["sha256"].get<std::string>().size(), 64u);

  Comparison c;
  compare_report(testing::lines_of(testing::lf(out.report)), j, c);
  EXPECT_TRUE(c.problems().empty()) << testing::joined(c.problems());
  // Every point of every printed slot, at the least.
  EXPECT_GT(c.checked(), 100u);

  // The skip comes after the comparison with the report, so that part is still tested on a machine
  // without the Python package; only the schema validation is left out.
  if (testing::run_command({"python3", "-c", "import jsonschema"}).status != 0)
    GTEST_SKIP() << "python3-jsonschema is not installed (tools/install-deps test)";
  const testing::CommandRun v =
      testing::run_command({"python3", VALIDATOR, SCHEMA, (dir.path() / "results.json").string()});
  EXPECT_EQ(v.status, 0) << v.output;
}

TEST_P(EveryExample, TablesFiguresAndPageAreWrittenBesideAnUnchangedReport) {
  // The plain run is the baseline. Each run has its own folder, so files written by one cannot
  // affect the other.
  testing::ScratchDir plain_dir("example-plain-" + GetParam());
  const testing::BinaryRun plain = testing::run_example(plain_dir, GetParam());
  testing::ScratchDir dir("example-all-" + GetParam());
  const testing::BinaryRun all = testing::run_example(
      dir, GetParam(),
      {"--results", "out/results.json", "--csv", "out/csv", "--figures", "out/figures", "--html", "out/report.html"});
  ASSERT_EQ(all.status, plain.status);
  EXPECT_EQ(all.report, plain.report);
  EXPECT_EQ(all.out, plain.out);

  const json j = json::parse(dir.read("out/results.json"));
  std::size_t points = 0;
  for (const json& run : j["runs"])
    for (const json& s : run["sources"])
      for (const json& k : s["slots"]) points += k["points"].size();
  EXPECT_EQ(testing::count(dir.read("out/csv/points.csv"), "\r\n"), 1 + points);

  const bool have_gnuplot = !find_gnuplot().empty();
  if (!have_gnuplot) {
    EXPECT_NE(all.err.find("gnuplot was not found"), std::string::npos) << all.err;
    EXPECT_EQ(testing::unlisted(testing::program_messages(all.err, all.out), all.status), "");
    GTEST_SKIP() << "gnuplot is not installed (tools/install-deps test)";
  }
  // Standard error can be compared only past the gnuplot branch, because a missing gnuplot adds a
  // message that the plain run does not have.
  EXPECT_EQ(all.err, plain.err);
  std::size_t svgs = 0;
  for (const auto& e : fs::directory_iterator(dir.path() / "out" / "figures")) {
    if (e.path().extension() != ".gp") continue;
    for (const char* ext : {".dat", ".svg", ".png"}) {
      // replace_extension changes the path in place, so each extension starts from a fresh copy.
      // For run1-source1-slot1.gp the files expected are the same name with .dat, .svg and .png.
      fs::path beside = e.path();
      EXPECT_TRUE(fs::exists(beside.replace_extension(ext))) << beside;
    }
    ++svgs;
  }
  const std::string page = dir.read("out/report.html");
  EXPECT_EQ(testing::count(page, "<svg"), svgs);

  // Each slot's figure draws the points the results file holds, exactly:
  // TDCR, activity and its uncertainty.
  for (std::size_t r = 0; r < j["runs"].size(); ++r)
    for (const json& src : j["runs"][r]["sources"])
      for (const json& k : src["slots"]) {
        const std::string name = "out/figures/run" + std::to_string(r + 1) + "-source" +
                                 std::to_string(src["number"].get<int>()) + "-slot" +
                                 std::to_string(k["slot"].get<int>()) + ".dat";
        const std::string dat = dir.read(name);
        const std::size_t at = dat.find(": counting points\n");
        ASSERT_NE(at, std::string::npos) << name;
        // The inner find gives the end of the "counting points" line and the outer one the end of
        // the line after it, so reading starts two lines below the title, at the first row of
        // numbers.
        std::istringstream rows(dat.substr(dat.find('\n', dat.find('\n', at) + 1) + 1));
        for (const json& p : k["points"]) {
          // Reset for each point, so a file with too few rows gives zeros here and not a repeat of
          // the preceding row.
          double x = 0, y = 0, dy = 0;
          rows >> x >> y >> dy;
          EXPECT_EQ(x, p["tdcr"].get<double>()) << name;
          EXPECT_EQ(y, p["activity"].get<double>()) << name;
          EXPECT_EQ(dy, p["activity_uncertainty"].get<double>()) << name;
        }
      }

  if (testing::chromium().empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps test)";
  const fs::path png = dir.path() / "out" / "report.png";
  const testing::CommandRun shot =
      testing::run_chromium({"--window-size=1000,2400", "--screenshot=" + png.string()}, dir.path() / "out" / "report.html");
  ASSERT_EQ(shot.status, 0) << shot.output;
  ASSERT_TRUE(fs::exists(png)) << shot.output;
  EXPECT_EQ(testing::console_lines(shot.output), "");
  // Kept for a person to look at.
  const fs::path kept = fs::path(ORVANTIS_BINARY_DIR) / "tests" / "screenshots";
  fs::create_directories(kept);
  fs::copy_file(png, kept / (GetParam() + ".png"), fs::copy_options::overwrite_existing);
  // The old folder is removed first because a recursive copy without an overwrite option fails on
  // files that already exist, and files from an earlier run would otherwise stay behind.
  fs::remove_all(kept / GetParam());
  fs::copy(dir.path() / "out", kept / GetParam(), fs::copy_options::recursive);
}

// A run repeated at a second L is a second run of the results file, and the
// report's second half agrees with it as the first half with the first.
TEST(RepeatedRun, IsASecondRunThatAgreesWithTheReport) {
  testing::ScratchDir dir("example-repeated");
  testing::copy_all_examples(dir);
  std::string answers = dir.read("small-activity.answers");
  // The last occurrence is the one wanted, as the same answers could appear earlier. Everything
  // from there to the end is replaced, so that 0.06 is entered as a second L before the closing
  // answers.
  const std::size_t closing = answers.rfind("0.05\nY\nN\n");
  ASSERT_NE(closing, std::string::npos) << answers;
  answers.replace(closing, std::string::npos, "0.05\nN\n0.06\nY\nN\n");
  const testing::BinaryRun out = testing::run_orvantis(dir, answers, {"--results", "results.json"});
  ASSERT_EQ(out.status, 0) << out.err;
  const json j = json::parse(dir.read("results.json"));
  ASSERT_EQ(j["runs"].size(), 2u);
  EXPECT_EQ(j["runs"][0]["L"].get<double>(), 0.05);
  EXPECT_EQ(j["runs"][1]["L"].get<double>(), 0.06);
  // Guards against a second run that is only a copy of the first, which would still have the right
  // number of runs.
  EXPECT_NE(j["runs"][0]["solution"]["activity"], j["runs"][1]["solution"]["activity"]);
  Comparison c;
  compare_report(testing::lines_of(testing::lf(out.report)), j, c);
  EXPECT_TRUE(c.problems().empty()) << testing::joined(c.problems());
}

std::vector<std::string> example_names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(ORVANTIS_SOURCE_DIR) / "examples"))
    if (e.path().extension() == ".answers") names.push_back(e.path().stem().string());
  // Directory order is unspecified, so sorting keeps the order of the tests the same from one
  // machine to another.
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Shipped, EveryExample, ::testing::ValuesIn(example_names()),
                         [](const auto& info) {
                           std::string name = info.param;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so small-activity becomes small_activity. Names must also be
                           // unique, so two examples may not differ only in a hyphen against an
                           // underscore.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace orv
