// The built program gives the same report and screen with the plain
// exponential forced as with the vector one it picks by itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "run_binary.h"

namespace orv {
namespace {

using orv::testing::BinaryRun;
using orv::testing::repository_file;
using orv::testing::ScratchDir;

BinaryRun shipped_example(const std::string& stem, bool plain) {
  ScratchDir dir("exp-path");
  for (const std::string& name : {std::string("DONNE.TAB"), stem + "-src.dat", stem + "-bkg.dat"})
    if (!repository_file("examples/" + name).empty()) dir.copy_example(name);
  // The child inherits the variable.
  if (plain)
    ::setenv("ORVANTIS_PLAIN_EXP", "1", 1);
  else
    ::unsetenv("ORVANTIS_PLAIN_EXP");
  BinaryRun r = orv::testing::run_orvantis(dir, repository_file("examples/" + stem + "-activity.answers"));
  ::unsetenv("ORVANTIS_PLAIN_EXP");
  return r;
}

TEST(ExpPath, ForcedPlainGivesTheSameReport) {
  // Tritium (every exponent in the main range) and chlorine-36 (high
  // energies: exponents below -512 and bins past the cut-off).
  for (const std::string stem : {"h3", "cl36"}) {
    const BinaryRun vec = shipped_example(stem, false);
    const BinaryRun plain = shipped_example(stem, true);
    ASSERT_EQ(vec.status, 0) << stem << ": " << vec.err;
    ASSERT_EQ(plain.status, 0) << stem << ": " << plain.err;
    ASSERT_FALSE(vec.report.empty()) << stem;
    EXPECT_TRUE(vec.report == plain.report) << stem << ": CALC.RES differs";
    EXPECT_TRUE(vec.out == plain.out) << stem << ": the screen differs";
    EXPECT_EQ(plain.err, vec.err) << stem;
  }
}

}  // namespace
}  // namespace orv
