// Fuzz target: the measurement file reader. The input is the measurement
// file; the names are looked up in the shipped data table. A file is either
// refused with an InputError or resolved to a measurement the dialogue can
// be answered with.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/ending.h"
#include "fuzz_support.h"
#include "measurement/measurement.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::MemoryFile file("measurement");
  static const std::string table = std::string(ORVANTIS_SOURCE_DIR) + "/examples/DONNE.TAB";
  file.set(std::string_view(reinterpret_cast<const char*>(data), size));
  Measurement m;
  try {
    m = read_measurement(file.path(), table);
  } catch (const InputError&) {
    return 0;
  }
  if (m.job != Job::activity && m.job != Job::theoretical) testing::broken("the job is activity or theoretical");
  if (m.nuclide < 1 || m.nuclide > 21 || m.scintillator < 1 || m.scintillator > 5)
    testing::broken("the entries are in the table");
  if (!(m.L > 0 && std::isfinite(m.L))) testing::broken("L positive and finite");
  if (m.kB)
    for (const double kB : *m.kB)
      if (!(kB >= 0 && std::isfinite(kB))) testing::broken("kB not negative and finite");
  if (std::int32_t(m.printing) < 0 || std::int32_t(m.printing) > 4) testing::broken("printing option 0 to 4");
  if (m.job == Job::activity && m.sources.empty()) testing::broken("the activity job has its sources");
  for (const double v : m.repeat_with_L)
    if (!(v > 0 && std::isfinite(v))) testing::broken("repeated L positive and finite");
  for (const double v : m.eta0)
    if (!(v > 0 && std::isfinite(v))) testing::broken("ETA0 positive and finite");
  std::ostringstream shown;
  describe(m, shown);
  return 0;
}
