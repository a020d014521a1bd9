// [output]: the new outputs beside the report.
#include "measurement/tables.h"

namespace orv::measurement {

void read_output(Section& t, Measurement& m) {
  const struct {
    const char* key;
    const char* what;
    // A pointer to member lets one loop fill four different fields of the Measurement.
    std::string Measurement::*field;
  } outputs[] = {
      {"results", "the results file (JSON)", &Measurement::results},
      {"csv", "the folder of the CSV tables", &Measurement::csv},
      {"figures", "the folder of the figures", &Measurement::figures},
      {"html", "the HTML report", &Measurement::html},
  };
  for (const auto& o : outputs) {
    const auto v = t.text(o.key, o.what);
    if (!v) continue;
    if (v->empty()) t.refuse(o.key, "expected " + std::string(o.what) + ", found \"\"");
    m.*o.field = beside(m, *v);
    // The key is present, since text returned a value, so its node can be dereferenced for the
    // place. A key left out adds no entry to `written`.
    m.written.push_back({t.key_name(o.key), m.*o.field, place(t.file(), t.table().get(o.key)->source())});
  }
}

}  // namespace orv::measurement
