// What editors and other programs leave in input files: a byte-order mark at
// the start is skipped and said once; control characters from a file are
// shown as escapes on the terminal, never sent to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors_page.h"
#include "program_fixture.h"

namespace orv::testing {
namespace {

const std::string MARK = "\xEF\xBB\xBF";

TEST(InputMarks, AByteOrderMarkIsSkippedAndSaidOnce) {
  struct Case {
    const char* file;  // the file given a mark; "" for the answers
    std::vector<std::string> args;
    const char* named;  // as the note names it
  };
  const std::string toml =
      "job = \"activity\"\nnuclide = 1\nscintillator = 1\nstatistics = \"binomial\"\nL = 0.05\n[counting]\n"
      "background = \"small-bkg.dat\"\nsources = \"small-src.dat\"\n[report]\nprinting = 3\n";
  for (const Case& c : {Case{"", {}, "the answers (standard input)"}, Case{"DONNE.TAB", {}, "DONNE.TAB"},
                        Case{"small-src.dat", {}, "small-src.dat"}, Case{"m.toml", {"run", "m.toml"}, "m.toml"},
                        Case{"DONNE.TAB", {"run", "m.toml"}, "DONNE.TAB"},
                        Case{"small-bkg.dat", {"run", "m.toml"}, "small-bkg.dat"}}) {
    SCOPED_TRACE(std::string(c.file) + (c.args.empty() ? " (dialogue)" : " (measurement file)"));
    ScratchDir plain("marks-plain"), marked("marks");
    for (const ScratchDir* d : {&plain, &marked}) {
      copy_examples(*d);
      d->write("m.toml", toml);
    }
    std::string answers = repository_file("examples/small-activity.answers");
    if (std::string(c.file).empty()) {
      answers = MARK + answers;
    } else {
      std::string bytes = repository_file(std::string("examples/") + c.file);
      if (std::string(c.file) == "m.toml") bytes = toml;
      marked.write(c.file, MARK + bytes);
    }
    const std::string typed = c.args.empty() ? repository_file("examples/small-activity.answers") : "";
    const BinaryRun without = run_orvantis(plain, typed, c.args);
    const BinaryRun with = run_orvantis(marked, c.args.empty() ? answers : "", c.args);
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.report, without.report);
    EXPECT_EQ(with.out, without.out);
    // Said once, before anything else the run says (the reasons a result
    // should not be signed may follow it).
    const std::string note = " *** Note: " + std::string(c.named) + " begins with a byte-order mark, which is skipped.\n";
    EXPECT_EQ(with.err.rfind(note, 0), 0u) << with.err;
    EXPECT_EQ(count(with.err, "byte-order mark"), 1u) << with.err;
    EXPECT_EQ(with.err.substr(note.size()), without.err) << with.err;
    EXPECT_EQ(unlisted(program_messages(with.err, with.out), with.status), "");
  }
}

// A nuclide name and a scintillator description holding terminal controls:
// the dialogue's lists and `orvantis check` show them as \x1b-style text.
TEST(InputMarks, ControlCharactersFromAFileAreShownAsEscapes) {
  ScratchDir dir("controls");
  copy_examples(dir);
  std::string table = repository_file("examples/DONNE.TAB");
  table.replace(table.find("H-3"), 3, "H\x1b[2J3");
  const std::size_t first_description = table.find("Toluene");
  table.insert(first_description, "\x07\x1b]0;owned\x07");
  dir.write("DONNE.TAB", table);

  const BinaryRun dialogue = run_orvantis(dir, repository_file("examples/small-activity.answers"));
  EXPECT_EQ(dialogue.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(dialogue.out.find('\x07'), std::string::npos);
  EXPECT_NE(dialogue.out.find("H\\x1b[2J"), std::string::npos) << dialogue.out;
  EXPECT_NE(dialogue.out.find("\\x07\\x1b]0;owned\\x07Toluene"), std::string::npos);

  dir.write("m.toml", "job = \"activity\"\nnuclide = 1\nscintillator = 1\nstatistics = \"binomial\"\nL = 0.05\n"
                      "[counting]\nsources = \"small-src.dat\"\n");
  const BinaryRun check = run_orvantis(dir, "", {"check", "m.toml"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out.find('\x1b'), std::string::npos);
  EXPECT_NE(check.out.find("H\\x1b[2J3"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace orv::testing
