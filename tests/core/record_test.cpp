// Records and the two sinks: what reaches the screen, the printer and CALC.RES.
#include <gtest/gtest.h>

#include <sstream>

#include "core/output.h"
#include "core/record.h"

namespace orv {
namespace {

TEST(Record, SlashStartsAndEndsRecords) {
  // A record begins with one open line, so the leading slash leaves it empty and the trailing
  // slash opens another: two slashes give three lines.
  const Record r = Record().slash().X(1).lit("abc").slash();
  ASSERT_EQ(r.lines().size(), 3u);
  EXPECT_EQ(r.lines()[0], "");
  EXPECT_EQ(r.lines()[1], " abc");
  EXPECT_EQ(r.lines()[2], "");
}

TEST(Record, FieldsGoLeftToRight) {
  const Record r = Record().lit(" SOURCE No.").I(2, 3).X(4).lit("MASS=").F(9, 4, 12.5).rep(3, "=");
  EXPECT_EQ(r.lines().front(), " SOURCE No. 3    MASS=  12.5000===");
}

struct CcCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::vector<std::string> records;
  const char* expected;
};

class CarriageControlCases : public ::testing::TestWithParam<CcCase> {};

// The first character is consumed; the advance comes before the record, so
// the cursor stays after the last text.
TEST_P(CarriageControlCases, TranslatesRecords) {
  // One translator serves all records of a case because the advance depends on what came before: "
  // one" gets no line feed, " two" does.
  CarriageControl cc;
  std::string out;
  for (const auto& r : GetParam().records) cc.record(r, out);
  EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CarriageControlCases,
    ::testing::Values(CcCase{"blank", {" one", " two"}, "one\ntwo"},
                      CcCase{"empty_record", {"", " x"}, "\nx"},
                      CcCase{"zero", {" a", "0b"}, "a\n\nb"},
                      CcCase{"plus", {" abc", "+x"}, "abc\rx"},
                      CcCase{"page", {" a", "1b"}, "a\n\fb"},
                      CcCase{"other", {" a", "==> x"}, "a\n=> x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, PromptKeepsTheCursorAndOtherReadsEndTheLine) {
  std::ostringstream out;
  {
    Screen screen(out);
    screen.prompt(Record().lit(" L="));
    screen.before_read();
    screen.after_read();
    screen.put(Record().lit(" question (Y/N)"));
    screen.before_read();  // a plain record before a read: the answer goes on the next line
    screen.after_read();
    // The text has no control character to consume, so its S is kept.
    screen.message("Stop - Program terminated.");
  }
  EXPECT_EQ(out.str(), "L=\nquestion (Y/N)\nStop - Program terminated.\n");
}

TEST(Screen, EchoedAnswerEndsThePromptLine) {
  std::ostringstream out;
  {
    // With echo on, the typed Enter has already moved the cursor, so the screen adds no line feed;
    // the echo itself does not pass through out, hence "next" directly after "L=".
    Screen screen(out, /*input_echoed=*/true);
    screen.prompt(Record().lit(" L="));
    screen.before_read();
    screen.after_read();
    screen.put(Record().lit(" next"));
  }
  EXPECT_EQ(out.str(), "L=next\n");
}

TEST(Report, FileBytesKeepTheControlCharacterAndEndInCrLf) {
  StringReport report;
  report.put(Record().lit(" >>>>   PROGRAM ORVANTIS   <<<<"));
  // The slash closes an empty line, giving the bare CR LF; F(10, 4, 0.05) drops the zero before
  // the point and pads .0500 with five blanks.
  report.put(Record().slash().lit(" *** PARL = ").F(10, 4, 0.05));
  EXPECT_EQ(report.bytes(), " >>>>   PROGRAM ORVANTIS   <<<<\r\n\r\n *** PARL =      .0500\r\n");
}

}  // namespace
}  // namespace orv
