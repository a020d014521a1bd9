// The shipped example sets: every simulated file is what the command in
// examples/README.md writes, and every answers file runs its set through the
// built program to the solution activity that the page quotes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "run_binary.h"
#include "sim_fixture.h"

namespace orv::sim {
namespace {

namespace fs = std::filesystem;
using orv::testing::repository_file;

// The tool as the pages call it from their own folder.
const char* const TOOLS[] = {"../build/orvantis-sim ", "../../build/orvantis-sim "};

// The arguments of every command of the page: a line starting with the
// tool's path, continued over lines that end in a backslash; words are
// separated by blanks, and a double-quoted text is one word.
std::vector<std::vector<std::string>> commands(const std::string& page) {
  std::vector<std::vector<std::string>> all;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    std::size_t tool = 0;
    for (const char* t : TOOLS)
      if (line.rfind(t, 0) == 0) tool = std::string(t).size();
    if (tool == 0) continue;
    std::string text = line.substr(tool);
    while (!text.empty() && text.back() == '\\' && std::getline(in, line)) text.back() = ' ', text += line;
    std::vector<std::string> args;
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] == ' ') {
        ++i;
      } else if (text[i] == '"') {
        const std::size_t end = text.find('"', i + 1);
        args.push_back(text.substr(i + 1, end - i - 1));
        i = end + 1;
      } else {
        const std::size_t end = std::min(text.find(' ', i), text.size());
        args.push_back(text.substr(i, end - i));
        i = end;
      }
    }
    all.push_back(args);
  }
  return all;
}

class ShippedSets : public testing::InScratchDir {};

// The commands of a page, run in `folder` of the scratch directory (a
// subfolder of it names the table "../DONNE.TAB" as its page does).
void check_page(const std::string& page, const std::string& folder) {
  const auto cmds = commands(repository_file(page + "README.md"));
  ASSERT_GE(cmds.size(), 3u) << page;
  if (!folder.empty()) fs::create_directory(folder);
  orv::testing::WorkingDirectory here(folder.empty() ? fs::current_path() : fs::current_path() / folder);
  for (const auto& args : cmds) {
    ASSERT_EQ(testing::simulate(args).status, 0);
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] != "--sources" && args[i] != "--background-file") continue;
      const std::string& name = args[i + 1];
      EXPECT_LE(name.size(), 14u) << name << ": the program takes 14 characters of a typed name";
      EXPECT_EQ(orv::testing::file_bytes(name), repository_file(page + name)) << page << name;
    }
  }
}

TEST_F(ShippedSets, EveryFileIsWhatItsCommandOnTheExamplesPageWrites) { check_page("examples/", ""); }

TEST_F(ShippedSets, EveryFileOfTheTritiumWeekIsWhatItsCommandWrites) { check_page("examples/h3-week/", "h3-week"); }

TEST(ShippedAnswers, EveryActivityAnswersFileEndsWithTheSolutionActivityTheExamplesPageQuotes) {
  const fs::path examples = fs::path(ORVANTIS_SOURCE_DIR) / "examples";
  const std::string page = repository_file("examples/README.md");
  int runs = 0;
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() != ".answers") continue;
    const std::string name = entry.path().filename().string();
    orv::testing::ScratchDir dir("examples");
    for (const auto& f : fs::directory_iterator(examples)) dir.copy_example(f.path().filename().string());
    const std::string answers = repository_file("examples/" + name);
    const auto run = orv::testing::run_orvantis(dir, answers);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_NE(page.find("`" + name + "`"), std::string::npos) << name << " is not described";
    // The second answer chooses the job: 2 is the theoretical table, without an activity.
    if (answers.rfind("2\n2\n", 0) == 0) continue;
    const std::string report = orv::testing::lf(run.report);
    const std::size_t at = report.find("MEAN SOLUTION ACTIVITY =");
    ASSERT_NE(at, std::string::npos) << name;
    const std::string result = report.substr(at, report.find('\n', at) - at);
    EXPECT_NE(page.find(result), std::string::npos) << name << " ends with\n" << result;
    ++runs;
  }
  EXPECT_GE(runs, 4);
}

}  // namespace
}  // namespace orv::sim
