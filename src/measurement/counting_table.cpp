// [counting]: the background and sources counting files.
#include "measurement/tables.h"

namespace orv::measurement {

void read_counting(Section& t, Measurement& m) {
  if (const auto b = t.text("background", "the background counting file")) m.background = beside(m, *b);
  const auto s = t.text("sources", "the sources counting file");
  if (!s) t.missing("sources", "the sources counting file");
  m.sources = beside(m, *s);
  read_counting_clock(t, m);
}

}  // namespace orv::measurement
