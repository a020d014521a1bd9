// The data table shipped in examples/: every entry can be chosen and holds
// physically sane values, and the nuclides the laboratories ask for are there.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "memory_dialogue.h"
#include "scratch.h"
#include "text_lines.h"
#include "core/ending.h"
#include "quenching/quenching.h"
#include "settings/settings.h"

namespace orv {
namespace {

using testing::Dialogue;

const std::string SHIPPED = std::string(ORVANTIS_SOURCE_DIR) + "/examples/DONNE.TAB";

struct Counts {
  std::int32_t JB = 0, JS = 0;
};

// The two entry counts, read by walking the table's records in order.
Counts entry_counts() {
  auto f = TextFile::open(SHIPPED);
  if (!f) throw std::runtime_error("cannot open " + SHIPPED);
  Counts c;
  c.JB = f->read().int32("JB");
  for (std::int32_t I = 1; I <= c.JB; ++I) {
    f->text(0, "name");
    TextFile::Read r = f->read();
    for (int k = 0; k < 4; ++k) r.real32("nuclide value");
  }
  f->text(0, "heading");
  c.JS = f->read().int32("JS");
  return c;
}

std::string answers(std::int32_t refused, std::string then) {
  std::string s;
  for (std::int32_t k = 0; k < refused; ++k) s += "N\n";
  return s + then;
}

// The name as boxed on the report, blanks trimmed.
std::string boxed_name(const std::string& report) {
  const std::size_t at = report.find("\r\n *", report.find(" *            *\r\n") + 1);
  std::string name = report.substr(at + 4, 12);
  name.erase(0, name.find_first_not_of(' '));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

TEST(ShippedTable, EveryNuclideCanBeChosenAndIsSane) {
  const Counts c = entry_counts();
  EXPECT_GE(c.JB, 15);
  std::map<std::string, Settings> chosen;
  for (std::int32_t I = 1; I <= c.JB; ++I) {
    Dialogue d(answers(I - 1, "Y\nY\n"));
    Settings s;
    ASSERT_NO_THROW(choose_from_table(d.io, s, SHIPPED)) << "nuclide entry " << I;
    const std::string name = boxed_name(d.report.bytes());
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.empty());
    EXPECT_GT(s.EMAX, 0.0f);
    EXPECT_GE(s.NA, 1.0f);
    EXPECT_GE(s.NM, s.NA);
    EXPECT_EQ(s.NM, std::floor(s.NM));
    EXPECT_EQ(s.NA, std::floor(s.NA));
    EXPECT_TRUE(s.IFORBN >= 1 && s.IFORBN <= 4) << s.IFORBN;
    EXPECT_TRUE(chosen.emplace(name, s).second) << "listed twice";
  }

  for (const char* name : {"H-3", "C-14", "Ni-63", "S-35", "Ca-45", "P-32", "P-33", "Pm-147", "Tc-99", "Cl-36",
                           "Sr-89", "Sr-90", "Y-90", "Tl-204"})
    EXPECT_EQ(chosen.count(name), 1u) << name;
  // The unique first-forbidden shape of the strontium-yttrium pair.
  for (const char* name : {"Sr-90", "Y-90"}) {
    ASSERT_EQ(chosen.count(name), 1u);
    EXPECT_EQ(chosen.at(name).IFORBN, 2) << name;
    EXPECT_EQ(chosen.at(name).ISIGNE, -1) << name;
  }
  bool positron = false;
  for (const auto& [name, s] : chosen) positron = positron || s.ISIGNE == 1;
  EXPECT_TRUE(positron) << "no beta-plus emitter";
}

TEST(ShippedTable, EveryScintillatorCanBeChosenAndIsSane) {
  const Counts c = entry_counts();
  EXPECT_GE(c.JS, 3);
  for (std::int32_t J = 1; J <= c.JS; ++J) {
    SCOPED_TRACE("scintillator entry " + std::to_string(J));
    Dialogue d("Y\n" + answers(J - 1, "Y\n"));
    Settings s;
    ASSERT_NO_THROW(choose_from_table(d.io, s, SHIPPED));
    EXPECT_GT(s.R, 0.0f);
    EXPECT_GT(s.H, 0.0f);
    EXPECT_GT(s.RO, 0.0f);
    EXPECT_TRUE(s.ZA > 0.0f && s.ZA < 1.0f) << s.ZA;
    EXPECT_GT(s.EJ, 0.0f);
    // The cocktail fits a 20 mL vial [cm3 = mL].
    const double volume = 3.141592653589793 * double(s.R) * s.R * s.H;
    EXPECT_TRUE(volume > 1 && volume <= 20) << volume;
    // The quenching model needs a positive stopping power at 0.1 keV, below
    // which it is held constant (it then stays positive at every energy).
    EXPECT_GT(stopping_power(0.1, stopping_medium(s.RO, s.ZA, s.EJ)), 0.0);
  }
}

}  // namespace
}  // namespace orv
