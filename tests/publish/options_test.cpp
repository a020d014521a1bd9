// The outputs beside the report as a user asks for them: options of the
// command line, with the dialogue and with a measurement file, or the
// measurement file's [output] table. The report and the screen never change.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../run/errors_page.h"
#include "core/sha256.h"
#include "example_run.h"
#include "publish/publish.h"
#include "run_binary.h"
#include "text_lines.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::BinaryRun;
using testing::ScratchDir;

const std::vector<std::string> EVERY_OUTPUT = {"--results", "out/results.json", "--csv",  "out/csv",
                                               "--figures", "out/figures",      "--html", "out/report.html"};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The same run twice, each in a folder of its own holding the examples: as it
// is, and with `extra` options. `answers`: an answers file of the examples as
// standard input; "" for none.
struct TwoRuns {
  ScratchDir plain_dir{"options-plain"}, dir{"options-with"};
  BinaryRun plain, with;
};

std::unique_ptr<TwoRuns> run_twice(const std::string& answers, const std::vector<std::string>& args,
                                   const std::vector<std::string>& extra) {
  auto t = std::make_unique<TwoRuns>();
  testing::copy_all_examples(t->plain_dir);
  testing::copy_all_examples(t->dir);
  const std::string input = answers.empty() ? "" : t->dir.read(answers);
  t->plain = testing::run_orvantis(t->plain_dir, input, args);
  t->with = testing::run_orvantis(t->dir, input, plus(args, extra));
  return t;
}

struct Way {
  const char* name;
  std::string answers;            // examples/NAME.answers as standard input; "" for none
  std::vector<std::string> args;  // besides the output options
};

class EveryOutputOption : public ::testing::TestWithParam<Way> {};

TEST_P(EveryOutputOption, LeavesTheReportAndTheScreenAsTheyAre) {
  const Way& w = GetParam();
  const auto runs = run_twice(w.answers, w.args, EVERY_OUTPUT);
  const BinaryRun& plain = runs->plain;
  const BinaryRun& all = runs->with;
  const ScratchDir& dir = runs->dir;
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.report, plain.report);
  EXPECT_EQ(all.out, plain.out);
  // Without gnuplot one line says how to install it; otherwise nothing.
  if (!find_gnuplot().empty()) {
    EXPECT_EQ(all.err, plain.err);
  }

  EXPECT_EQ(json::parse(dir.read("out/results.json"))["runs"][0]["complete"], true);
  EXPECT_NE(dir.read("out/csv/points.csv").find("run,L,source,slot,kB,point,tdcr"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path() / "out/figures/run1-solution.gp"));
  if (!find_gnuplot().empty()) {
    EXPECT_TRUE(fs::exists(dir.path() / "out/figures/run1-solution.svg"));
  }
  EXPECT_NE(dir.read("out/report.html").find("Activity concentration of the solution"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ways, EveryOutputOption,
                         ::testing::Values(Way{"dialogue", "h3-activity.answers", {}},
                                           Way{"measurement_file", "", {"run", "h3-activity.toml"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A measurement file's [output] paths are taken from its own folder; an
// option of the command line wins over the file's.
TEST(MeasurementFileOutputs, AreBesideTheFileAndTheCommandLineWins) {
  ScratchDir dir("options-toml");
  testing::copy_all_examples(dir);
  fs::create_directories(dir.path() / "lab");
  dir.write("lab/h3.toml",
            "job = \"activity\"\ntable = \"../DONNE.TAB\"\nnuclide = \"H-3\"\nscintillator = \"Toluene\"\n"
            "statistics = \"binomial\"\nL = 0.05\n"
            "[counting]\nbackground = \"../h3-bkg.dat\"\nsources = \"../h3-src.dat\"\n"
            "[report]\nfile = \"CALC.RES\"\nprinting = 1\n"
            "[closing]\nfinal_table = true\n"
            "[output]\nresults = \"out/results.json\"\ncsv = \"tables\"\nhtml = \"page.html\"\n");
  const BinaryRun r = testing::run_orvantis(dir, "", {"run", "lab/h3.toml", "--html", "mine.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.path() / "lab/out/results.json"));
  EXPECT_TRUE(fs::exists(dir.path() / "lab/tables/sources.csv"));
  EXPECT_TRUE(fs::exists(dir.path() / "mine.html"));
  EXPECT_FALSE(fs::exists(dir.path() / "lab/page.html"));
  const json j = json::parse(dir.read("lab/out/results.json"));
  // The counting file the measurement file names, found from its folder.
  EXPECT_EQ(j["inputs"]["sources"]["sha256"], sha256_file((dir.path() / "h3-src.dat").string()).value());
}

// An output that cannot be written is said, naming it; the others and the
// report are written all the same, and the run does not end as a success.
TEST(OutputThatCannotBeWritten, IsSaidAndTheRunEndsWithStatusOne) {
  const auto runs = run_twice("h3-activity.answers", {}, {"--results", "h3-src.dat/results.json", "--csv", "csv"});
  const BinaryRun& plain = runs->plain;
  const BinaryRun& r = runs->with;
  const ScratchDir& dir = runs->dir;
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("h3-src.dat/results.json"), std::string::npos) << r.err;
  EXPECT_EQ(testing::lines_of(r.err).size(), 1u) << r.err;
  EXPECT_EQ(testing::unlisted(testing::program_messages(r.err, r.out), r.status), "");
  EXPECT_EQ(r.report, plain.report);
  EXPECT_TRUE(fs::exists(dir.path() / "csv/points.csv"));
}

// An output named like the report or a file the run read would replace it:
// it is refused and the file is left as it was.
struct Kept {
  const char* name;
  std::vector<std::string> run;     // the measurement file's run; none: the dialogue
  std::vector<std::string> output;  // the output option
  std::string file;  // the file that must not change
  std::string what;  // as the message names it
  // Found when the dialogue names it, not before the run: said as the
  // dialogue's input errors are.
  bool in_dialogue = false;
};

class OutputOverAKeptFile : public ::testing::TestWithParam<Kept> {};

TEST_P(OutputOverAKeptFile, IsRefusedAndTheFileKept) {
  const Kept& k = GetParam();
  const auto runs = run_twice(k.run.empty() ? "h3-activity.answers" : "", k.run, k.output);
  const BinaryRun& plain = runs->plain;
  const BinaryRun& r = runs->with;
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(r.status, 1);
  const std::string message = "cannot write \"" + k.file + "\": that file is " + k.what + " of this run";
  EXPECT_EQ(r.err, k.in_dialogue ? " *** Input error: " + message + ".\n" : "orvantis: " + message + "\n");
  EXPECT_EQ(testing::unlisted(testing::program_messages(r.err, r.out), r.status), "");
  // Refused before anything was computed or written: the folder is as the
  // examples left it.
  if (!k.in_dialogue) EXPECT_EQ(r.out, "");
  ScratchDir fresh("options-kept-fresh");
  testing::copy_all_examples(fresh);
  EXPECT_EQ(testing::folder_bytes(runs->dir.path()), testing::folder_bytes(fresh.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputOverAKeptFile,
    ::testing::Values(Kept{"report", {}, {"--results", "CALC.RES"}, "CALC.RES", "the report"},
                      Kept{"table", {}, {"--html", "DONNE.TAB"}, "DONNE.TAB", "the data table"},
                      Kept{"sources", {}, {"--results", "h3-src.dat"}, "h3-src.dat", "the sources counting file", true},
                      Kept{"sourcesOfAFile", {"run", "h3-activity.toml"}, {"--results", "h3-src.dat"}, "h3-src.dat", "the sources counting file"},
                      Kept{"measurement", {"run", "h3-activity.toml"}, {"--html", "h3-activity.toml"},
                           "h3-activity.toml", "the measurement file"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that stops keeps what it computed before, in the results file too.
TEST(RunThatStops, WritesWhatItComputedAndWhyItStopped) {
  ScratchDir dir("options-stopped");
  testing::copy_all_examples(dir);
  std::string answers = dir.read("small-activity.answers");
  const std::size_t L = answers.find("\n0.05\n");
  ASSERT_NE(L, std::string::npos) << answers;
  answers.replace(L, 6, "\n1e-30\n");  // next to no light: the first fit fails
  const BinaryRun r = testing::run_orvantis(dir, answers, {"--results", "results.json"});
  EXPECT_EQ(r.status, 1);
  const json j = json::parse(dir.read("results.json"));
  ASSERT_EQ(j["runs"].size(), 1u) << r.err;
  const json& run = j["runs"][0];
  EXPECT_EQ(run["complete"], false);
  EXPECT_NE(run["failure"].get<std::string>().find("figure-of-merit fit found no figures of merit"),
            std::string::npos);
  EXPECT_TRUE(run["solution"].is_null());
  ASSERT_EQ(run["sources"].size(), 1u);
  EXPECT_EQ(run["sources"][0]["slots"][0]["complete"], false);
  ASSERT_FALSE(j["warnings"].empty());
  EXPECT_EQ(j["warnings"].back()["kind"], "notice");
  EXPECT_NE(j["warnings"].back()["text"].get<std::string>().find("the activity run stops at source 1"),
            std::string::npos);
}

}  // namespace
}  // namespace orv
