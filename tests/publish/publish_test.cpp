/*
 * Runs publish() on hand-made results inside a scratch folder, then reads back the files and the
 * notices it left. Every test fills an Outputs with just the paths it wants; a path left empty
 * asks for nothing. The return value tells whether publishing succeeded: a missing gnuplot still
 * counts as success with one notice, while a target that cannot be written counts as failure, and
 * in both cases the other outputs must appear.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "../run/errors_page.h"
#include "fixture.h"
#include "publish/publish.h"
#include "run_binary.h"
#include "text_lines.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::fixture_results;

// PATH set for the life of a test, so that gnuplot can be made to vanish.
class ScopedPath {
 public:
  // The old value is copied before setenv replaces it, because the pointer from getenv may not
  // survive the change. An unset PATH gives a null pointer, which std::string cannot take, so it
  // is kept as an empty string.
  explicit ScopedPath(const std::string& value) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(Publish, WritesWhatTheOptionsAskAndNothingElse) {
  testing::ScratchDir dir("publish");
  Outputs o;
  o.results = (dir.path() / "out" / "results.json").string();
  // Only the parent of results.json is made here; the csv folder is left for publish to create.
  fs::create_directories(dir.path() / "out");
  o.csv = (dir.path() / "csv").string();
  std::ostringstream notices;
  EXPECT_TRUE(publish(fixture_results(), o, notices));
  EXPECT_EQ(notices.str(), "");
  EXPECT_EQ(nlohmann::json::parse(dir.read("out/results.json"))["job"], "activity");
  EXPECT_TRUE(fs::exists(dir.path() / "csv" / "points.csv"));
  EXPECT_FALSE(fs::exists(dir.path() / "figures"));
  // No temporary files are left beside the outputs.
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST(Publish, WithoutGnuplotOneMessageSaysHowToInstallItAndTheRestIsWritten) {
  testing::ScratchDir dir("publish-no-gnuplot");
  Outputs o;
  o.figures = (dir.path() / "fig").string();
  o.html = (dir.path() / "page.html").string();
  std::ostringstream notices;
  {
    // The inner block restores PATH before the checks run.
    const ScopedPath empty("/nonexistent");
    EXPECT_TRUE(publish(fixture_results(), o, notices));
  }
  const auto lines = testing::lines_of(notices.str());
  // An assertion, since lines[0] is read next.
  ASSERT_EQ(lines.size(), 1u) << notices.str();
  EXPECT_NE(lines[0].find("gnuplot was not found"), std::string::npos);
  EXPECT_NE(lines[0].find("sudo apt-get install gnuplot-nox"), std::string::npos);
  EXPECT_EQ(testing::unlisted(lines, 0), "");
  EXPECT_TRUE(fs::exists(dir.path() / "fig" / "run1-solution.gp"));
  EXPECT_NE(dir.read("page.html").find("No figures: gnuplot was not found"), std::string::npos);
}

TEST(Publish, FileThatCannotBeWrittenIsReportedAndTheOthersAreStillWritten) {
  testing::ScratchDir dir("publish-unwritable");
  // A plain file under this name makes it impossible to create a folder there.
  dir.write("taken", "a file where a folder is asked for");
  Outputs o;
  o.csv = (dir.path() / "taken").string();
  o.results = (dir.path() / "results.json").string();
  std::ostringstream notices;
  EXPECT_FALSE(publish(fixture_results(), o, notices));
  EXPECT_NE(notices.str().find((dir.path() / "taken").string()), std::string::npos) << notices.str();
  EXPECT_EQ(testing::unlisted(testing::lines_of(notices.str()), 1), "");
  EXPECT_TRUE(fs::exists(dir.path() / "results.json"));
}

TEST(Publish, PageInlinesEveryFigureWithIdsOfItsOwn) {
  if (find_gnuplot().empty()) GTEST_SKIP() << "gnuplot is not installed (tools/install-deps test)";
  testing::ScratchDir dir("publish-html");
  Outputs o;
  o.html = (dir.path() / "page.html").string();
  std::ostringstream notices;
  ASSERT_TRUE(publish(fixture_results(), o, notices)) << notices.str();
  EXPECT_EQ(notices.str(), "");
  const std::string page = dir.read("page.html");
  const std::size_t figures = figures_of(fixture_results()).size();
  EXPECT_EQ(testing::count(page, "<svg"), figures);
  // An XML declaration is legal only at the very start of a document, so it has to go when an SVG
  // is placed inside a page.
  EXPECT_EQ(page.find("<?xml"), std::string::npos);
  // gnuplot names its point symbols alike in every figure.
  EXPECT_EQ(testing::count(page, "id='gpPt1'"), 0u);
  // Ids must be unique within a page, or a reference would resolve to the first figure's symbol.
  // Prefixing the figure name turns gpPt1 into run1-solution-gpPt1, and the references have to
  // change with it.
  EXPECT_EQ(testing::count(page, "id='run1-solution-gpPt1'"), 1u);
  EXPECT_EQ(testing::count(page, "href='#gpPt"), 0u);
}

}  // namespace
}  // namespace orv
