// Records built from fields, the only way text leaves the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// A layout in the field notation: fields are appended left to right to the
// current record, slash() ends it and starts the next ("/"). A layout that
// starts or ends with slash() yields an empty record there. The first
// character of every record is its carriage-control character.
//
//   Record r;
//   r.slash().lit(" SOURCE No.").I(2, IS).X(4).lit("MASS=").F(9, 4, MASS);
class Record {
 public:
  Record& lit(std::string_view s);             // "text"
  Record& X(int n);                            // nX
  Record& rep(int n, std::string_view s);      // n("s")
  Record& I(int w, std::int64_t v);            // Iw
  Record& F(int w, int d, double v);           // Fw.d
  Record& A(int w, std::string_view s);        // Aw
  Record& A(std::string_view s);               // A
  Record& slash();                             // "/"

  // The records of the layout, in order; at least one.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::string& cur() { return lines_.back(); }
  std::vector<std::string> lines_{std::string()};
};

}  // namespace orv
