// Fuzz target: the counting-data reader. Without a line "=====" the input is
// the sources file and no background is read; with one, the text before it
// is the background file and the text after it the sources file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "counting/counting.h"
#include "fuzz_support.h"
#include "core/ending.h"

using namespace orv;

namespace {

void check(const CountingData& cd) {
  if (cd.NS < 1 || cd.NS > MAXSOURCE) testing::broken("NS within 1..12");
  if (cd.NP < 1 || cd.NP > MAXPOINT) testing::broken("NP within 1..30");
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    if (cd.NR(IS) < 1 || cd.NR(IS) > MAXREP) testing::broken("NR within 1..15");
    if (!(cd.MASS(IS) > 0 && std::isfinite(cd.MASS(IS)))) testing::broken("MASS positive and finite");
    if (!(cd.T(IS) > 0 && std::isfinite(cd.T(IS)))) testing::broken("T positive and finite");
    for (std::int32_t L = 1; L <= cd.NP; ++L)
      for (std::int32_t J = 1; J <= NCHANNEL; ++J) {
        if (!std::isfinite(cd.COUNT(J, L, IS))) testing::broken("COUNT finite");
        if (!(cd.ERRC(J, L, IS) >= 0 && std::isfinite(cd.ERRC(J, L, IS))))
          testing::broken("ERRC not negative and finite");
        if (cd.NR(IS) == 1 && cd.ERRC(J, L, IS) != 0) testing::broken("ERRC 0 for one repetition");
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::MemoryFile background("background");
  static testing::MemoryFile sources("sources");
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string answers;
  const std::size_t split = input.find("\n=====\n");
  if (split == std::string_view::npos) {
    sources.set(input);
    answers = "N\n" + sources.path() + "\n";
  } else {
    background.set(input.substr(0, split + 1));
    sources.set(input.substr(split + 7));
    answers = "Y\n" + background.path() + "\n" + sources.path() + "\n";
  }

  testing::Dialogue dialogue(answers);
  CountingData cd;
  try {
    DATAEXP(dialogue.io, cd);
  } catch (const InputError&) {
    // A refused file leaves the caller's data as they were.
    if (cd.NS != 0 || cd.NP != 0) testing::broken("a refused file leaves the data untouched");
    return 0;
  }
  check(cd);
  return 0;
}
