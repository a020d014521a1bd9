// Fuzz target: the data table reader and the nuclide and scintillator
// choice. The first line of the input holds the keyboard answers, one
// character per answer (Y takes an entry or stops); the rest is DONNE.TAB.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "core/ending.h"
#include "settings/settings.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::MemoryFile table("DONNE.TAB");
  const auto [answers_line, content] =
      testing::first_line(std::string_view(reinterpret_cast<const char*>(data), size));
  table.set(content);
  std::string answers;
  for (char c : answers_line) (answers += c) += '\n';

  testing::Dialogue dialogue(answers);
  Settings s;
  try {
    choose_from_table(dialogue.io, s, table.path());
  } catch (const InputError&) {
    return 0;
  } catch (const UserStop&) {
    return 0;
  }
  // What the spectrum and quenching models rely on from a chosen entry.
  if (!(s.EMAX > 0 && std::isfinite(s.EMAX))) testing::broken("EMAX positive and finite");
  if (!(s.NM >= 1 && std::isfinite(s.NM))) testing::broken("A at least 1 and finite");
  if (!(s.NA >= 0 && std::isfinite(s.NA))) testing::broken("Z not negative and finite");
  if (s.ISIGNE != 1 && s.ISIGNE != -1) testing::broken("ISIGNE is +1 or -1");
  if (s.IFORBN < 0) testing::broken("IFORBN not negative");
  for (float v : {s.R, s.H, s.RO, s.ZA, s.EJ})
    if (!(v > 0 && std::isfinite(v))) testing::broken("scintillator values positive and finite");
  return 0;
}
