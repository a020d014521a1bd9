// The closing choices of a measurement file (more runs with other
// scintillation efficiencies, more figures of merit in the theoretical
// table) through the built program, against the same choices typed in the
// dialogue: the same CALC.RES byte for byte, and the same screen but for the
// questions, which a measurement file does not show.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "run_binary.h"
#include "text_lines.h"

namespace orv::testing {
namespace {

// A line the dialogue shows to ask, and a measurement file leaves out: a
// question, the lists of entries and kB values it offers, the blank lines
// around them.
bool is_question(const std::string& line) {
  static const std::regex question(
      "\\s*|==>.*|     (or |- |for the mean ).*|Select the .*|Distribution .*|Following values .*|"
      " +[0-9]+\\).*|( +\\.[0-9]{4})+");
  return std::regex_match(line, question);
}

// "" when `shown` is `typed` with questions left out, line for line; else the
// first line where they part.
std::string without_questions(const std::string& typed, const std::string& shown) {
  const std::vector<std::string> t = lines_of(typed), s = lines_of(shown);
  std::size_t j = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (j < s.size() && t[i] == s[j]) {
      ++j;
    } else if (!is_question(t[i])) {
      return "typed line " + std::to_string(i + 1) + " \"" + t[i] + "\" is not shown";
    }
  }
  if (j < s.size()) return "shown line " + std::to_string(j + 1) + " \"" + s[j] + "\" was not typed";
  return "";
}

TEST(ClosingChoices, AMeasurementFileGivesWhatTheTypedAnswersGive) {
  const std::string activity =
      "job = \"activity\"\nnuclide = 1\nscintillator = 1\nstatistics = \"binomial\"\nL = 0.05\n"
      "[counting]\nbackground = \"small-bkg.dat\"\nsources = \"small-src.dat\"\n[report]\nprinting = 3\n";
  // Printer no (2), activity job (1), background file, sources file, the
  // nuclide and scintillator listed first (Y Y), binomial, the kB values
  // accepted, printing option 3, L.
  const std::string typed_activity = "2\n1\nY\nsmall-bkg.dat\nsmall-src.dat\nY\nY\nB\nY\n3\n0.05\n";
  const std::string theoretical =
      "job = \"theoretical\"\nnuclide = 1\nscintillator = 1\nstatistics = \"polya\"\nL = 0.05\n";
  const std::string typed_theoretical = "2\n2\nY\nY\nP\nY\n0.05\n";
  struct Case {
    const char* what;
    std::string file, typed;
  };
  const Case cases[] = {
      // Each L is one more run on the same data: N at the closing question
      // and the value; then the final table (Y) and its figures of merit.
      {"two more runs, two more figures of merit",
       activity + "[closing]\nrepeat_with_L = [0.045, 0.055]\neta0 = [0.6, 0.3]\n",
       typed_activity + "N\n0.045\nN\n0.055\nY\nY\n0.6\nY\n0.3\nN\n"},
      {"one more run, no more figures of merit", activity + "[closing]\nrepeat_with_L = [0.06]\n",
       typed_activity + "N\n0.06\nY\nN\n"},
      {"the theoretical job with three more figures of merit",
       theoretical + "[closing]\neta0 = [0.6, 2.5, 0.3]\n", typed_theoretical + "Y\n0.6\nY\n2.5\nY\n0.3\nN\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir typed("typed"), written("written");
    for (const ScratchDir* d : {&typed, &written})
      for (const char* f : {"DONNE.TAB", "small-bkg.dat", "small-src.dat"}) d->copy_example(f);
    written.write("m.toml", c.file);
    const BinaryRun dialogue = run_orvantis(typed, c.typed);
    const BinaryRun run = run_orvantis(written, "", {"run", "m.toml"});
    ASSERT_EQ(dialogue.status, 0) << dialogue.err;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(dialogue.report.empty());
    EXPECT_TRUE(run.report == dialogue.report) << "the reports differ";
    EXPECT_EQ(without_questions(dialogue.out, run.out), "");
    // A measurement run adds, after the notices, why its result should not be signed.
    EXPECT_EQ(without_reasons(run.err), dialogue.err);
  }
}

}  // namespace
}  // namespace orv::testing
