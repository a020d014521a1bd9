// Free-format input from files and the keyboard.
#include "core/input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ending.h"
#include "memory_dialogue.h"
#include "scratch.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// EXPECT_EQ compares the doubles exactly, so an accepted text must give the same double as the
// literal beside it. The letter d counts as e, and "2.25-2" means 2.25e-2, which is 0.0225.
TEST(ParseNumbers, AcceptsFreeFormatSyntaxOnly) {
  struct Case {
    const char* text;
    bool real_ok;
    // Compared only when real_ok is true; the refused rows hold 0 as a filler.
    double real;
  } cases[] = {
      {"1", true, 1.0},        {"-2.5", true, -2.5},   {"+.5", true, 0.5},
      {"3.", true, 3.0},       {"1.0E-8", true, 1e-8}, {"1.0d-8", true, 1e-8},
      {"2e3", true, 2000.0},   {"", false, 0},         {".", false, 0},
      {"1e", false, 0},        {"abc", false, 0},      {"1.2.3", false, 0},
      {"inf", false, 0},       {"nan", false, 0},      {"0x10", false, 0},
      {"1,5", false, 0},       {"1e999", false, 0},
      // A signed exponent without its letter, as wide-exponent output writes it.
      {"2.25-2", true, 0.0225}, {"1.5+3", true, 1500.0}, {"-.5-1", true, -0.05},
      {"7-0", true, 7.0},      {"+-8", false, 0},      {"-", false, 0},
      {"+", false, 0},         {"1-", false, 0},       {".-2", false, 0},
      {"1e+-2", false, 0},     {"1-2-3", false, 0},    {"1-2.5", false, 0},
  };
  for (const auto& c : cases) {
    const auto v = parse_real64(c.text);
    EXPECT_EQ(v.has_value(), c.real_ok) << c.text;
    // An empty result must not be dereferenced. The check above has already recorded the mismatch
    // without ending the loop, so the remaining rows still run.
    if (v && c.real_ok) {
      EXPECT_EQ(*v, c.real) << c.text;
    }
  }
}

// The result is an optional, and an empty one equals no number, so a wrong refusal fails the
// comparison instead of crashing. The last text is refused for its size: int32 ends at 2147483647.
TEST(ParseNumbers, IntegersMustBeIntegerLiterals) {
  EXPECT_EQ(parse_int32("12"), 12);
  EXPECT_EQ(parse_int32("+3"), 3);
  EXPECT_EQ(parse_int32("-3"), -3);
  EXPECT_FALSE(parse_int32("2.0"));
  EXPECT_FALSE(parse_int32("1e2"));
  EXPECT_FALSE(parse_int32("-"));
  EXPECT_FALSE(parse_int32("+-8"));  // found by fuzzing: a second sign after "+"
  EXPECT_FALSE(parse_int32("-+8"));
  EXPECT_FALSE(parse_int32("99999999999"));
}

TEST(ParseNumbers, SingleIsRoundedOnceFromTheText) {
  // Rounding through double first would give the neighbouring float here.
  const char* text = "1.00000005960464477539062500000001";
  // The text lies 1e-32 above 1 + 2^-24, the midpoint between the floats 1 and 1 + 2^-23. A double
  // cannot hold that excess, so it would land on the midpoint and then round to even, giving 1.
  // Rounded directly, the text gives the upper float.
  EXPECT_EQ(*parse_real32(text), 1.00000011920928955078125f);
  EXPECT_EQ(*parse_real32("0.1"), 0.1f);
}

class FileFixture : public ::testing::Test {
 protected:
  // Keeps the path in path_, because the expected error messages begin with it. A later call in
  // the same test uses the same file name again.
  std::unique_ptr<TextFile> file(const std::string& content) {
    path_ = dir_.write("data.txt", content);
    auto f = TextFile::open(path_);
    EXPECT_TRUE(f);
    return f;
  }
  testing::ScratchDir dir_{"input"};
  std::string path_;
};

TEST_F(FileFixture, AReadRunsOverLinesAndIgnoresTheRestOfItsLastLine) {
  auto f = file("3, 4 extra words\n1.5\n\n 2.5 , 3.5 9 9\n7\n");
  auto r1 = f->read();
  EXPECT_EQ(r1.int32("a"), 3);
  EXPECT_EQ(r1.int32("b"), 4);
  auto r2 = f->read();  // the rest of line 1 is dropped
  EXPECT_EQ(r2.real32("c"), 1.5f);
  EXPECT_EQ(r2.real32("d"), 2.5f);  // over an empty line
  // The comma with blanks on both sides is one separator, so 3.5 follows 2.5 with no empty value
  // between them.
  EXPECT_EQ(r2.real64("e"), 3.5);
  EXPECT_EQ(f->read().int32("f"), 7);
}

TEST_F(FileFixture, TextRecordsArePaddedOrCutAndCrLfFilesReadTheSame) {
  auto f = file("H-3\r\nabcdefghijklmnop\r\n 12\r\n");
  // Three characters and six blanks. A carriage return kept from the line end would show up as the
  // fourth character.
  EXPECT_EQ(f->text(9, "name"), "H-3      ");
  EXPECT_EQ(f->text(9, "name"), "abcdefghi");
  EXPECT_EQ(f->read().int32("n"), 12);
}

TEST_F(FileFixture, ErrorsNameTheFileTheLineAndWhatWasExpected) {
  auto f = file("2\nH-3\n3 1 x1 18.6\n");
  f->read().int32("the number of entries");
  f->text(9, "the name");
  auto r = f->read();
  r.real32("A");
  r.real32("Z");
  try {
    r.int32("the code INTER");
    FAIL();
  } catch (const InputError& e) {
    // The place is line:column, both counted from 1: in "3 1 x1 18.6" the x stands in column 5.
    EXPECT_EQ(std::string(e.what()), path_ + ":3:5: expected the code INTER (a whole number), found \"x1\"");
  }
}

TEST_F(FileFixture, ANumberBeyondWhatItsTypeHoldsIsSaidToBeOutOfRange) {
  // "expected a number, found 1e39" would deny that 1e39 is a number.
  struct Case {
    const char* text;
    // Picks the reader for the row, since the range depends on the type: 1e39 is too large for a
    // float (about 3.4e38 at most) and 1e-50 is below its smallest nonzero value, though a double
    // holds both.
    char kind;  // i int32, f real32, d real64
    const char* message;
  } cases[] = {
      {"99999999999", 'i', "found \"99999999999\", which is out of range"},
      {"1e39", 'f', "found \"1e39\", which is out of range"},
      {"1e-50", 'f', "found \"1e-50\", which is out of range"},
      {"1e999", 'd', "found \"1e999\", which is out of range"},
      {"2.5", 'i', "found \"2.5\""},
      {"1x", 'd', "found \"1x\""},
  };
  for (const auto& c : cases) {
    // A new file for each row keeps the expected place at 1:1.
    auto f = file(std::string(c.text) + "\n");
    auto r = f->read();
    try {
      if (c.kind == 'i') r.int32("v");
      if (c.kind == 'f') r.real32("v");
      if (c.kind == 'd') r.real64("v");
      // Unlike FAIL(), this does not return from the test, so the rows after a failing one are
      // still tried.
      ADD_FAILURE() << c.text << " accepted";
    } catch (const InputError& e) {
      const std::string kind = c.kind == 'i' ? "(a whole number)" : "(a number)";
      EXPECT_EQ(std::string(e.what()), path_ + ":1:1: expected v " + kind + ", " + c.message);
    }
  }
}

TEST_F(FileFixture, AFileThatEndsEarlySaysWhereAndWhat) {
  auto f = file("2\n");
  f->read().int32("n");
  try {
    f->read().real32("the mass");
    FAIL();
  } catch (const InputError& e) {
    // Only the last line that exists is named, with no column, because there is no found text to
    // point at.
    EXPECT_EQ(std::string(e.what()), path_ + ":1: the file ends after this line: expected the mass (a number)");
  }
  EXPECT_THROW(f->text(3, "a line"), InputError);
  // Nothing read at all: "ends after line 0" would say it less plainly.
  auto empty = file("");
  try {
    empty->text(14, "the identification");
    FAIL();
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), path_ + ": the file is empty: expected the identification (a line of text)");
  }
}

TEST_F(FileFixture, RefuseNamesTheLineOfTheValue) {
  auto f = file("\n\n  13\n");
  f->read().int32("NS");
  try {
    // Called on the file, not on the record, so the place of the last value must outlast the read
    // that took it: two empty lines and two blanks put 13 at 3:3.
    f->refuse("13 sources; at most 12");
    FAIL();
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), path_ + ":3:3: 13 sources; at most 12");
  }
}

TEST_F(FileFixture, OverlongLinesAndOddBytesAreInputErrorsNotCrashes) {
  auto f = file(std::string(MAX_LINE + 10, '1') + "\n");
  EXPECT_THROW(f->read().int32("n"), InputError);
  // The length 3 is needed to bring the NUL into the content; without it the string would end
  // before that byte.
  auto g = file(std::string("\x01\xff\0", 3) + "\n");
  EXPECT_THROW(g->read().real64("x"), InputError);
}

TEST_F(FileFixture, OnlyExistingRegularFilesOpen) {
  EXPECT_FALSE(TextFile::open(dir_.at("missing")));
  EXPECT_FALSE(TextFile::open(dir_.path().string()));
  EXPECT_FALSE(TextFile::open(""));
  // The system would stop the name at the NUL and open data.txt instead.
  file("2\n");
  // Shows that the plain name opens, so the refusal on the next line can only come from the NUL
  // and what follows it.
  EXPECT_TRUE(TextFile::open(path_));
  EXPECT_FALSE(TextFile::open(path_ + std::string("\0.bak", 5)));
}

using KeyboardFixture = testing::Dialogue;  // the keyboard alone is asked

TEST(Keyboard, ANonNumericAnswerIsRefusedAndTheQuestionAskedAgain) {
  // Five lines but four prompts: each of the three refusals asks again, while the empty line is
  // passed over silently because this screen is not a terminal. Text after the 7 is ignored.
  KeyboardFixture k("abc\n2.5\n99999999999\n\n 7 trailing\n");
  // The leading blank is carriage control and is not shown, so the screen has "N=".
  const Record prompt = Record().lit(" N=");
  EXPECT_EQ(k.keyboard.ask_int32(prompt, "N"), 7);
  k.screen.finish();
  EXPECT_EQ(k.out.str(),
            "N=\n*** \"abc\" is not accepted here: a whole number is expected.\n"
            "N=\n*** \"2.5\" is not accepted here: a whole number is expected.\n"
            "N=\n*** \"99999999999\" is not accepted here: the number is out of range.\n"
            "N=\n");
}

// A decimal comma would read as the integer part alone: refused, with the
// pointed form when there is one; a list's comma elsewhere is a separator.
TEST(Keyboard, ADecimalCommaAtARealPromptIsRefusedAndAskedAgain) {
  // Holds the refused answer and the one given when asked again; value belongs to the last one. A
  // corrected form is offered only if swapping the comma for a point gives a number: "0,05" does,
  // but "1,2x" and "0.05,1" would become "1.2x" and "0.05.1".
  struct Case {
    const char* typed;
    double value;
    const char* screen;
  } cases[] = {
      {"0,05\n0.05\n", 0.05, "L=\n*** \"0,05\" is not accepted here: write decimals with a point (0.05).\nL=\n"},
      {"-1,5e-2\n2\n", 2, "L=\n*** \"-1,5e-2\" is not accepted here: write decimals with a point (-1.5e-2).\nL=\n"},
      {"1,2x\n2\n", 2, "L=\n*** \"1,2x\" is not accepted here: write decimals with a point.\nL=\n"},
      // One number is asked for: a second value right after a comma is a slip too.
      {"0.05,1\n3\n", 3, "L=\n*** \"0.05,1\" is not accepted here: write decimals with a point.\nL=\n"},
      {"7, 8\n", 7, "L=\n"},        // a separator, then another value
      {"7,\n", 7, "L=\n"},
      {"2.25-2\n", 0.0225, "L=\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    KeyboardFixture k(c.typed);
    EXPECT_EQ(k.keyboard.ask_real64(Record().lit(" L="), "L"), c.value) << c.typed;
    k.screen.finish();
    EXPECT_EQ(k.out.str(), c.screen) << c.typed;
  }
  // Whole numbers keep reading up to the comma.
  KeyboardFixture k("1,2\n");
  EXPECT_EQ(k.keyboard.ask_int32(Record().lit(" N="), "N"), 1);
}

// A read runs on over empty lines; on a terminal the prompt is shown again
// for each, so that the program does not seem to hang.
TEST(Keyboard, AnEmptyLineShowsThePromptAgainOnATerminalOnly) {
  for (const bool terminal : {false, true}) {
    // Two lines without a value, one empty and one with a single blank, then the answer. That
    // makes three prompts on a terminal and one elsewhere.
    std::istringstream in("\n \n0.05\n");
    std::ostringstream out;
    Screen screen(out, terminal);
    Keyboard keyboard(in, screen);
    EXPECT_EQ(keyboard.ask_real64(Record().lit(" L="), "L"), 0.05);
    screen.finish();
    EXPECT_EQ(out.str(), terminal ? "L=L=L=" : "L=\n") << terminal;
  }
}

TEST(Keyboard, RealsAndOneCharacterAnswers) {
  KeyboardFixture k("0.05\n\nyes\n");
  EXPECT_EQ(k.keyboard.ask_real64(Record().lit(" L="), "L"), 0.05);
  // Here an empty line is itself an answer and gives a blank; the number prompts would read on
  // past it.
  EXPECT_EQ(k.keyboard.answer("blank"), ' ');
  EXPECT_EQ(k.keyboard.answer("y"), 'y');
}

TEST(Keyboard, TheEndOfTheInputIsAnInputError) {
  KeyboardFixture k("x\n");
  try {
    // The "x" is refused first, and the input ends at the second asking. The second argument is
    // the text the message names.
    k.keyboard.ask_real64(Record().lit(" L="), "the scintillation efficiency");
    FAIL();
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), "the keyboard input ended while waiting for the scintillation efficiency");
  }
  // The end of the input must throw here too: a returned blank would look like an empty line.
  EXPECT_THROW(k.keyboard.answer("an answer"), InputError);
}

TEST(YesNoAnswers, OneRuleForEveryQuestion) {
  struct Case {
    char answer;
    bool yes, no;
  };
  // is_no is not the opposite of is_yes: a blank, 'J' and '0' are neither, so a caller has to test
  // for both.
  const Case cases[] = {{'Y', true, false}, {'y', true, false}, {'N', false, true}, {'n', false, true},
                        {' ', false, false}, {'J', false, false}, {'0', false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_yes(c.answer), c.yes) << c.answer;
    EXPECT_EQ(is_no(c.answer), c.no) << c.answer;
    if (c.yes) {
      // stop_if_yes must agree with is_yes for each answer, throwing for 'Y' and 'y' alone.
      EXPECT_THROW(stop_if_yes(c.answer), UserStop) << c.answer;
    } else {
      EXPECT_NO_THROW(stop_if_yes(c.answer)) << c.answer;
    }
  }
}

TEST(Shown, TheShortestTextThatReadsBack) {
  EXPECT_EQ(shown(0.1f), "0.1");
  EXPECT_EQ(shown(0.1), "0.1");
  // The sign stays, since "0" would read back as positive zero.
  EXPECT_EQ(shown(-0.0f), "-0");
  EXPECT_EQ(shown(18.591f), "18.591");
  // Widening keeps the float's exact value, which is not the double nearest to 18.591, so more
  // digits are needed to read it back. The argument's type therefore decides the text.
  EXPECT_EQ(shown(static_cast<double>(18.591f)), "18.590999603271484");
  EXPECT_EQ(shown(3.4e38f), "3.4e+38");
}

}  // namespace
}  // namespace orv
