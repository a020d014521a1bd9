// Many measurement files at once, and the comparison of earlier results
// through the built program: each file of a batch gives what it gives alone,
// a failing one stops none of the others, and a comparison's outputs are
// those of its table.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "command.h"
#include "errors_page.h"
#include "run_binary.h"
#include "text_lines.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

// Starts the built program in scratch folders and judges it by its exit status, its two output
// streams and the files it leaves. The batch tests set a batch beside single runs of the same
// files, or give it folders and arguments it must refuse. The compare tests feed it small results
// files made here by results_file, and at the end the results of a real batch, whose statistics
// are worked out again in the test. Each test has scratch folders of its own, so none depends on
// another having run.
const fs::path kExamples = fs::path(ORVANTIS_SOURCE_DIR) / "examples";

// The shipped measurement files, each in a folder of its own with every
// file of examples/ (they all write CALC.RES beside themselves).
std::vector<std::string> lay_out_examples(const ScratchDir& dir, std::vector<std::string>& names) {
  std::vector<std::string> files;
  // A directory iterator gives entries in no fixed order. Sorting makes two calls agree, so that
  // one index names the same example in both layouts; names must come in empty for that to hold.
  for (const auto& entry : fs::directory_iterator(kExamples))
    if (entry.path().extension() == ".toml") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    fs::create_directory(dir.path() / name);
    // The recursive option takes subfolders such as h3-week along with all they hold.
    for (const auto& f : fs::directory_iterator(kExamples))
      fs::copy(f.path(), dir.path() / name / f.path().filename(), fs::copy_options::recursive);
    files.push_back((dir.path() / name / (name + ".toml")).string());
  }
  return files;
}

TEST(BatchRun, EachFileGivesTheReportOfItsSingleRunAndAFailingOneStopsNoOther) {
  // Two folders keep the single runs and the batch from writing over each other's CALC.RES.
  ScratchDir alone("alone"), together("together");
  std::vector<std::string> names, together_names;
  const std::vector<std::string> singles = lay_out_examples(alone, names);
  std::vector<std::string> batch = lay_out_examples(together, together_names);
  // An examples folder that was empty or misread would let the loops below pass without comparing
  // anything. The insertion at position 2 also needs at least two entries.
  ASSERT_GE(names.size(), 5u);
  // A file that cannot be read, in the middle of the batch.
  const std::string broken = together.write("broken.toml", "job = \"activity\"\nnuclide = \n");
  // The broken file becomes batch[2], with good files on both sides, so stopping at it would leave
  // later reports unwritten. From there on batch[i + 1] goes with names[i], which is why the
  // reports are looked up by name and the summary by batch.
  batch.insert(batch.begin() + 2, broken);

  std::vector<BinaryRun> runs;
  for (const std::string& f : singles) runs.push_back(run_orvantis(alone, "", {"run", f}));
  std::vector<std::string> args = {"run"};
  args.insert(args.end(), batch.begin(), batch.end());
  args.insert(args.end(), {"--summary", together.at("summary.csv")});
  const BinaryRun all = run_orvantis(together, "", args);

  // One failing file is enough to make the status of the whole batch 1, though the other files
  // succeed.
  EXPECT_EQ(all.status, 1) << all.err;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(runs[i].status, 0) << names[i] << ": " << runs[i].err;
    const std::string single = file_bytes(alone.path() / names[i] / "CALC.RES");
    EXPECT_FALSE(single.empty()) << names[i];
    EXPECT_TRUE(file_bytes(together.path() / names[i] / "CALC.RES") == single) << names[i] << ": the reports differ";
    // The batch's screen holds each run's screen whole, in order.
    EXPECT_NE(all.out.find(runs[i].out), std::string::npos) << names[i];
  }
  EXPECT_NE(all.err.find("broken.toml"), std::string::npos) << all.err;

  // The summary: a line a file, in batch order, with its status.
  const std::vector<std::string> csv = lines_of(together.read("summary.csv"));
  // One heading and a line for each file, the broken one included: five examples make six files
  // and seven lines.
  ASSERT_EQ(csv.size(), batch.size() + 1);
  EXPECT_EQ(csv[0], "file,nuclide,reference_time,activity_kBq_per_g,expanded_uncertainty_kBq_per_g,coverage_factor,"
                    "method,status,warnings\r");
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // line begins with the file's path as it was given.
    EXPECT_EQ(csv[i + 1].rfind(batch[i] + ",", 0), 0u) << csv[i + 1];
    // The status is the last column but one, so it stands between two commas: 1 for the broken
    // file, 0 for the others.
    EXPECT_NE(csv[i + 1].find(batch[i] == broken ? ",1," : ",0,"), std::string::npos) << csv[i + 1];
  }
  // The last " file " on the screen is taken as the table's heading. Counting the lines from there
  // to the end also shows that nothing follows the table.
  const std::size_t table = all.out.rfind(" file ");
  ASSERT_NE(table, std::string::npos);
  EXPECT_EQ(lines_of(all.out.substr(table)).size(), batch.size() + 1);
}

TEST(BatchRun, AFolderTakesItsMeasurementFilesInNameOrderAndNoTwoWriteOneReport) {
  ScratchDir dir("folder");
  const std::string small = file_bytes(kExamples / "small-activity.toml");
  fs::create_directory(dir.path() / "week");
  for (const char* f : {"DONNE.TAB", "small-bkg.dat", "small-src.dat"})
    fs::copy_file(kExamples / f, dir.path() / "week" / f);
  // b and a name their own reports; c takes a's.
  for (const auto& [name, report] : {std::pair{"b.toml", "b.res"}, std::pair{"a.toml", "a.res"}, std::pair{"c.toml", "a.res"}}) {
    std::string text = small;
    // "[report]" is eight characters and its line end one more, so at + 9 is the start of the next
    // line and the new key falls inside that table.
    const std::size_t at = text.find("[report]");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 9, std::string("file = \"") + report + "\"\n");
    dir.write(std::string("week/") + name, text);
  }
  const BinaryRun r = run_orvantis(dir, "", {"run", "week"});
  // Refusing c gives status 1, yet a and b must still have written their reports.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(file_bytes(dir.path() / "week" / "a.res").empty());
  EXPECT_FALSE(file_bytes(dir.path() / "week" / "b.res").empty());
  EXPECT_NE(r.err.find("week/c.toml: its report"), std::string::npos) << r.err;
  // b.toml is written to the folder before a.toml, so finding a first on the screen shows name
  // order and not the order of creation.
  const std::size_t a = r.out.find("week/a.toml"), b = r.out.find("week/b.toml"), c = r.out.find("week/c.toml");
  EXPECT_TRUE(a < b && b < c) << r.out;
  EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "");
}

TEST(BatchRun, RefusesWhatCannotBeABatch) {
  ScratchDir dir("refused");
  dir.copy_example("small-activity.toml");
  fs::create_directory(dir.path() / "empty");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  };
  // Status 2 goes with arguments that contradict each other, here one results file for two
  // measurements; status 1 with a folder that turns out to be empty.
  const Case cases[] = {
      {{"run", "empty"}, 1, "empty: the folder holds no measurement file (*.toml)"},
      {{"--results", "r.json", "run", "small-activity.toml", "small-activity.toml"}, 2,
       "--results: with several measurement files each names its own outputs"},
      {{"check", "empty"}, 1, "the folder holds no measurement file"},
  };
  for (const Case& c : cases) {
    const BinaryRun r = run_orvantis(dir, "", c.args);
    EXPECT_EQ(r.status, c.status) << c.said;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "") << c.said;
  }
}

// ---- compare ---------------------------------------------------------------------

std::string results_file(const char* nuclide, double value, double u, const char* reference, const char* job = "activity") {
  // The quotes belong to the value, so that a missing date becomes a bare JSON null and not the
  // string "null".
  const std::string when = reference ? std::string("\"") + reference + "\"" : "null";
  // The half-life is the same whatever the nuclide's name, so files made for H-3 and C-14 differ
  // in the name alone. std::to_string writes six decimals, 0.25 as 0.250000, so a much smaller
  // uncertainty would be lost.
  return std::string(R"({"program": {"name": "orvantis", "version": "0"}, "format": 1, "job": ")") + job +
         R"(", "inputs": {"nuclide": {"name": ")" + nuclide + R"("}},
      "decay": {"half_life_s": 388789632, "half_life_uncertainty_s": 689472, "reference": )" + when + R"(},
      "result": {"value": )" + std::to_string(value) + R"(, "standard_uncertainty": )" + std::to_string(u) +
         R"(, "coverage_factor": 2, "coverage_probability": 0.95, "method": "GUM", "estimate": "converged",
      "valid": true, "reference_time": )" + when + R"(}, "uncertainty": {}})";
}

TEST(CompareCommand, WritesItsTableAsResultsCsvAndAPageThatLinksEachMeasurement) {
  ScratchDir dir("compare");
  dir.write("day1.json", results_file("H-3", 41.0, 0.2, "2026-03-01T00:00:00Z"));
  // Only the first day gets a page beside its results, which is what the two link checks below
  // tell apart.
  dir.write("day1.html", "<html></html>");
  dir.write("day2.json", results_file("H-3", 41.2, 0.25, "2026-03-02T00:00:00Z"));
  dir.write("day3.json", results_file("H-3", 40.1, 0.2, "2026-03-03T00:00:00Z"));
  const BinaryRun r = run_orvantis(
      dir, "", {"compare", "day1.json", "day2.json", "day3.json", "--results", "c.json", "--csv", "tables", "--html", "c.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With no date asked for, the common one is the latest of the three. At this half-life the two
  // days from the first measurement take about 0.03 % off its value.
  EXPECT_NE(r.out.find("at the common reference date 2026-03-03T00:00:00Z"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Weighted mean"), std::string::npos);
  const std::vector<std::string> csv = lines_of(dir.read("tables/comparison.csv"));
  ASSERT_GE(csv.size(), 5u);
  EXPECT_EQ(csv[1].rfind("1,day1.json,", 0), 0u) << csv[1];
  const std::string page = dir.read("c.html");
  EXPECT_NE(page.find("<a href=\"day1.html\">day1.json</a>"), std::string::npos);
  EXPECT_EQ(page.find("<a href=\"day2.html\">"), std::string::npos);

  // The results file checks against the schema shipped beside the run's.
  const std::string schema = (fs::path(ORVANTIS_SOURCE_DIR) / "docs" / "compare.schema.json").string();
  // validate raises an exception on a mismatch, which ends python3 with a status other than 0. The
  // first argument is the results file, the second the schema.
  const std::string command = "python3 -c 'import json,sys,jsonschema; jsonschema.validate(json.load(open(sys.argv[1])), "
                              "json.load(open(sys.argv[2])))' " + dir.at("c.json") + " " + schema + " 2>&1";
  // The skip leaves the test at once, so the schema check has to stay last; all that comes before
  // it has been checked by then.
  if (std::system("python3 -c 'import jsonschema' 2>/dev/null") != 0) GTEST_SKIP() << "install python3-jsonschema";
  EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("c.json");
}

TEST(CompareCommand, RefusesResultsThatCannotBeCompared) {
  ScratchDir dir("compare-refused");
  dir.write("a.json", results_file("H-3", 41.0, 0.2, nullptr));
  dir.write("b.json", results_file("C-14", 41.0, 0.2, nullptr));
  dir.write("t.json", results_file("H-3", 41.0, 0.2, nullptr, "theoretical"));
  dir.write("d.json", results_file("H-3", 41.0, 0.2, "2026-03-01T00:00:00Z"));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  };
  // a.json is sound by itself, with no reference date. Each file paired with it departs in one
  // respect, and the message must name that second file.
  const Case cases[] = {
      {{"compare", "a.json"}, 1, "at least two results files are needed, found 1"},
      {{"compare", "a.json", "b.json"}, 1, "b.json: names the nuclide C-14"},
      {{"compare", "a.json", "t.json"}, 1, "t.json: is not of an activity determination"},
      {{"compare", "a.json", "d.json"}, 1, "d.json: has a reference date"},
      {{"compare", "a.json", "missing.json"}, 1, "missing.json: the results file cannot be opened"},
      {{"compare", "a.json", "a.json", "--reference", "yesterday"}, 1, "--reference: expected a date"},
      {{"compare"}, 2, "compare: the results files are missing"},
  };
  for (const Case& c : cases) {
    const BinaryRun r = run_orvantis(dir, "", c.args);
    EXPECT_EQ(r.status, c.status) << c.said;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.said;
    EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "") << c.said;
  }
}


// The week of tritium measurements shipped in examples/h3-week: run as a
// batch, then compared. The weighted mean, the Birge ratio and the zeta
// scores are worked out here from the three results files by their
// definitions; the day biased by 1.5 % stands out.
TEST(CompareCommand, FindsTheBiasedDayOfTheShippedWeek) {
  ScratchDir dir("week");
  dir.copy_example("DONNE.TAB");
  dir.copy_example("h3-week");
  const BinaryRun batch = run_orvantis(dir, "", {"run", "h3-week"});
  // The comparison needs what this batch writes, so a failure here ends the test.
  ASSERT_EQ(batch.status, 0) << batch.err;
  const BinaryRun c = run_orvantis(dir, "", {"compare", "h3-week", "--results", "c.json", "--html", "c.html"});
  ASSERT_EQ(c.status, 0) << c.err;

  std::vector<double> x, u;
  for (const char* day : {"day1", "day2", "day3"}) {
    const auto r = nlohmann::json::parse(dir.read(std::string("h3-week/") + day + ".json"))["result"];
    // The three values share one reference time, so they can be averaged below without a decay
    // correction.
    EXPECT_EQ(r["reference_time"], "2026-03-01T12:00:00Z") << day;
    x.push_back(r["value"].get<double>());
    u.push_back(r["standard_uncertainty"].get<double>());
  }
  double sw = 0, swx = 0;
  // Each value weighs 1/u². For 41.0 with u = 0.2 and 41.2 with u = 0.25 the weights are 25 and
  // 16, the mean 1684.2 / 41 = 41.078 and its uncertainty 1 / sqrt(41) = 0.156.
  for (std::size_t i = 0; i < 3; ++i) sw += 1 / (u[i] * u[i]), swx += x[i] / (u[i] * u[i]);
  const double mean = swx / sw, u_mean = 1 / std::sqrt(sw);
  double chi2 = 0;
  for (std::size_t i = 0; i < 3; ++i) chi2 += std::pow((x[i] - mean) / u[i], 2);
  const auto got = nlohmann::json::parse(dir.read("c.json"));
  EXPECT_NEAR(got["weighted_mean"]["value"].get<double>(), mean, 1e-12 * mean);
  EXPECT_NEAR(got["weighted_mean"]["internal_standard_uncertainty"].get<double>(), u_mean, 1e-12 * u_mean);
  // Three values about their own mean leave two degrees of freedom, hence chi2 / 2; a chi2 of 8
  // would give a ratio of 2.
  EXPECT_NEAR(got["consistency"]["birge_ratio"].get<double>(), std::sqrt(chi2 / 2), 1e-10);
  std::vector<double> zeta;
  for (std::size_t i = 0; i < 3; ++i) {
    // Each value is part of the mean, so the variance of their difference is u² less u_mean², not
    // the sum. The root stays real because the mean of several values has a smaller uncertainty
    // than any one of them.
    zeta.push_back((x[i] - mean) / std::sqrt(u[i] * u[i] - u_mean * u_mean));
    EXPECT_NEAR(got["measurements"][i]["zeta"].get<double>(), zeta[i], 1e-9) << i;
  }
  // Index 2 is day3, the biased day. Its score must pass the limit of 2 and also exceed the other
  // two, whichever way the bias goes.
  EXPECT_GT(std::fabs(zeta[2]), 2);
  EXPECT_GT(std::fabs(zeta[2]), std::max(std::fabs(zeta[0]), std::fabs(zeta[1])));
  EXPECT_NE(c.out.find("|zeta| > 2 for measurement"), std::string::npos) << c.out;

  // The page links each day's own page and reads in a browser.
  const std::string page = dir.read("c.html");
  for (const char* day : {"day1", "day2", "day3"})
    EXPECT_NE(page.find(std::string("<a href=\"h3-week/") + day + ".html\">"), std::string::npos) << day;
  // Without a browser the test ends here, after the figures and links have been checked in the
  // file itself.
  if (testing::chromium().empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps test)";
  // The dump is the document as the browser built it, so a page that fails to load does not pass.
  const testing::CommandRun dom = testing::run_chromium({"--window-size=412,900", "--dump-dom"}, dir.path() / "c.html");
  EXPECT_NE(dom.output.find("Weighted mean"), std::string::npos) << dom.output.substr(0, 2000);
  EXPECT_NE(dom.output.find("<svg"), std::string::npos) << "no figure in the page";
}

}  // namespace
}  // namespace orv::testing
