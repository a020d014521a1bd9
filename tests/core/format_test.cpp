// Field formatting: every output rule of the record layer, case by case.
#include "core/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv {
namespace {

struct FCase {
  int w, d;
  double v;
  const char* expected;
};

class FormatF : public ::testing::TestWithParam<FCase> {};

TEST_P(FormatF, MatchesFieldRules) {
  const FCase& c = GetParam();
  EXPECT_EQ(format_F(c.w, c.d, c.v), c.expected) << "F" << c.w << "." << c.d << " of " << c.v;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatF,
    ::testing::Values(
        FCase{10, 4, 0.05, "     .0500"},       // no zero before the point
        FCase{9, 8, 1.0e-8, ".00000001"},       // fills all nine columns
        FCase{6, 4, -0.25, "-.2500"},
        FCase{7, 4, 12.5, "12.5000"},
        FCase{5, 0, 100.0, " 100."},            // Fw.0 keeps the point
        FCase{5, 0, 0.0, "   0."},              // Fw.0 of zero prints "0."
        FCase{5, 0, 0.4, "   0."},
        FCase{5, 0, -0.4, "  -0."},
        FCase{7, 4, -0.00001, " -.0000"},       // a negative rounding to zero keeps its sign
        FCase{7, 4, -0.0, "  .0000"},          // -0.0 prints as zero
        FCase{5, 2, 0.125, "  .12"},            // exact tie rounds to even
        FCase{5, 2, 0.375, "  .38"},
        FCase{4, 2, 0.999, "1.00"},             // rounding up to 1 gets its leading digit
        FCase{4, 2, 10.0, "****"},              // too wide
        FCase{3, 2, -0.5, "***"},               // the sign counts in the width
        FCase{8, 3, kInf, "********"},          // not a finite number
        FCase{8, 3, -kInf, "********"},
        FCase{6, 2, kNan, "******"},
        FCase{8, 4, 0.1f, "   .1000"}));        // a float widened exactly

struct ICase {
  int w;
  long v;
  const char* expected;
};

class FormatI : public ::testing::TestWithParam<ICase> {};

TEST_P(FormatI, MatchesFieldRules) {
  const ICase& c = GetParam();
  EXPECT_EQ(format_I(c.w, c.v), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatI,
                         ::testing::Values(ICase{4, 500, " 500"}, ICase{2, 7, " 7"}, ICase{2, -7, "-7"},
                                           ICase{2, 100, "**"}, ICase{2, -10, "**"}, ICase{3, 0, "  0"}));

TEST(FormatA, RightJustifiesShortAndCutsLongText) {
  EXPECT_EQ(format_A(12, "H-3"), "         H-3");
  EXPECT_EQ(format_A(3, "abcdef"), "abc");
  EXPECT_EQ(format_A(3, "abc"), "abc");
  EXPECT_EQ(format_A(2, ""), "  ");
}

// Unlike Aw, a table's field beside the report never cuts what it holds.
TEST(FormatField, PadsOnEitherSideAndNeverCuts) {
  EXPECT_EQ(format_field(6, "dof"), "   dof");
  EXPECT_EQ(format_field(6, "dof", true), "dof   ");
  EXPECT_EQ(format_field(3, "weighing"), "weighing");
  EXPECT_EQ(format_field(8, format_decimals(1, 20)), "    20.0");
  EXPECT_EQ(format_decimals(4, 0.05), "0.0500");  // the zero before the point stays
}

TEST(Shown, WorkedOutFiguresToTheirDigitsAndValuesReadInFull) {
  EXPECT_EQ(shown(0.1 + 0.2), "0.30000000000000004");  // reads back as the same double
  EXPECT_EQ(shown(0.1 + 0.2, 6), "0.3");
  EXPECT_EQ(shown(3.3 / 3, 6), "1.1");
  EXPECT_EQ(shown(19367237688314252.0, 6), "1.93672e+16");
  EXPECT_EQ(shown(74.887561, 6), "74.8876");
}

}  // namespace
}  // namespace orv
