// The kB range at its edges, through the built program on one tritium
// source: a derived kB value equal to an end of the range is inside it and
// is not held; one a single step of the double beyond an end is held there.
// A range of one value holds every derived slot at that value.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "run_binary.h"

namespace orv::testing {
namespace {

using json = nlohmann::json;

// The first source of the small set, alone (its background is the set's).
const char* const ONE_SOURCE =
    "H3SOL-0312\nH-3      12.03.2024\nTritiated water, 1 source, 4 defocusing points\n1 4\n20.0\n"
    "0.0 0.5 1.0 1.5\n100.0 2\n"
    "  25540   24908   25414   19859   36147\n  25364   24736   25238   19741   35859\n"
    "  20868   20352   20765   15172   31639\n  21099   20577   20995   15356   31957\n"
    "  16955   16535   16871   11339   27687\n  16868   16450   16785   11293   27521\n"
    "  13176   12850   13111    7916   23305\n  13294   12965   13228    7996   23493\n";

std::string shortest(double v) {
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

struct Slot {
  double kB;
  bool held;
};
struct Source {
  Slot zero, plus, minus;  // slots 6, 7, 8
  double kB_uncertainty;
  std::string notices;
};

// The source's derived slots, the run made with the kB range given (none
// when empty), its figures read back from the results file.
Source run_with(const std::optional<std::pair<double, double>>& range) {
  ScratchDir dir("kb-range");
  dir.copy_example("DONNE.TAB");
  dir.copy_example("small-bkg.dat");
  dir.write("one.dat", ONE_SOURCE);
  std::string m =
      "job = \"activity\"\nnuclide = 1\nscintillator = 1\nstatistics = \"binomial\"\nL = 0.05\n"
      "[counting]\nbackground = \"small-bkg.dat\"\nsources = \"one.dat\"\n[report]\nprinting = 3\n[closing]\nfinal_table = false\n"
      "[output]\nresults = \"r.json\"\n";
  if (range) m += "[model]\nkB_range = [" + shortest(range->first) + ", " + shortest(range->second) + "]\n";
  dir.write("m.toml", m);
  const BinaryRun r = run_orvantis(dir, "", {"run", "m.toml"});
  EXPECT_EQ(r.status, 0) << r.err;
  const json j = json::parse(dir.read("r.json"));
  const json& s = j["runs"][0]["sources"][0];
  const auto slot = [&](int k) { return Slot{s["slots"][k - 1]["kB"].get<double>(), s["slots"][k - 1]["kB_held"].get<bool>()}; };
  return {slot(6), slot(7), slot(8), s["kB_uncertainty"].get<double>(), r.err};
}

TEST(KbRange, AtItsEdgesAndOfOneValue) {
  // Unbounded, the source's slopes put its zero-slope kB X below both
  // bounds: X < Q (slot 8) < P (slot 7).
  const Source free = run_with(std::nullopt);
  const double X = free.zero.kB, P = free.plus.kB, Q = free.minus.kB;
  ASSERT_FALSE(free.zero.held || free.plus.held || free.minus.held);
  ASSERT_GT(X, 0);
  ASSERT_LT(X, Q);
  ASSERT_LT(Q, P);
  const double above = std::nextafter(X, 1.0), below = std::nextafter(X, 0.0);

  struct Expected {
    double kB;
    bool held;
  };
  struct Case {
    const char* what;
    double low, high;
    Expected zero, plus, minus;
  };
  // A derived kB beyond the range is held at its nearer end; when the
  // zero-slope kB is held, the bounds are the range's two ends.
  const Case cases[] = {
      {"the band, from X to P", X, P, {X, false}, {P, false}, {Q, false}},
      {"X at the low end, Q at the high end", X, Q, {X, false}, {Q, true}, {Q, false}},
      {"one value, X", X, X, {X, false}, {X, true}, {X, true}},
      {"one value, just above X", above, above, {above, true}, {above, true}, {above, true}},
      {"X just above the range", X / 2, below, {below, true}, {X / 2, true}, {below, true}},
      {"X just below the range", above, 2 * P, {above, true}, {above, true}, {2 * P, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": [" + shortest(c.low) + ", " + shortest(c.high) + "]");
    const Source s = run_with(std::make_pair(c.low, c.high));
    EXPECT_EQ(s.zero.kB, c.zero.kB);
    EXPECT_EQ(s.zero.held, c.zero.held);
    EXPECT_EQ(s.plus.kB, c.plus.kB);
    EXPECT_EQ(s.plus.held, c.plus.held);
    EXPECT_EQ(s.minus.kB, c.minus.kB);
    EXPECT_EQ(s.minus.held, c.minus.held);
    EXPECT_EQ(s.kB_uncertainty, std::fabs(c.minus.kB - c.plus.kB) / 2);
    const bool any = c.zero.held || c.plus.held || c.minus.held;
    EXPECT_EQ(s.notices.find("kB range") != std::string::npos, any) << s.notices;
  }
}

}  // namespace
}  // namespace orv::testing
