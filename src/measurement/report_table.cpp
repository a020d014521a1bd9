// [report]: where the report goes and what it prints.
#include "measurement/tables.h"

namespace orv::measurement {

void read_report(Section& t, Measurement& m) {
  // Read before `printer`, so that naming both a file and the printer can be refused. `printer =
  // false` beside a file is accepted.
  const auto file = t.text("file", "the report file");
  if (const auto printer = t.flag("printer", "whether the report goes to the printer")) {
    // `printer = false` selects the file sink even when no file is named.
    m.sink = *printer ? ReportSink::printer : ReportSink::file;
    if (*printer && file)
      t.refuse("printer", "the report goes to the printer or to a file, not both");
  }
  if (file) {
    if (file->empty()) t.refuse("file", "expected the report file (a file name), found \"\"");
    m.report = beside(m, *file);
  }
  if (const auto p = t.integer("printing", "the printing option")) {
    if (*p < 0 || *p > 4)
      t.refuse("printing",
               "expected the printing option: 1 tables and diagrams for every kB value, 2 diagrams only, "
               "3 tables and diagrams at the interpolated kB only (0 and 4 act as 1), found " +
                   std::to_string(*p));
    // The test above admits 0 to 4 only, which bounds the cast.
    m.printing = Printing(*p);
  }
}

}  // namespace orv::measurement
