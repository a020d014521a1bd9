/*
 * Builds text records by appending each field to the last string and returning the object, so
 * calls chain.
 */
#include "core/record.h"

#include "core/format.h"

namespace orv {

Record& Record::lit(std::string_view s) {
  cur().append(s);
  return *this;
}

Record& Record::X(int n) {
  // n must not be negative: the cast would make it a huge count.
  cur().append(static_cast<std::size_t>(n), ' ');
  return *this;
}

Record& Record::rep(int n, std::string_view s) {
  for (int i = 0; i < n; ++i) cur().append(s);
  return *this;
}

Record& Record::I(int w, std::int64_t v) {
  cur() += format_I(w, v);
  return *this;
}

Record& Record::F(int w, int d, double v) {
  cur() += format_F(w, d, v);
  return *this;
}

Record& Record::A(int w, std::string_view s) {
  cur() += format_A(w, s);
  return *this;
}

Record& Record::A(std::string_view s) { return lit(s); }

Record& Record::slash() {
  // Later fields go to this new string; two calls running leave one empty record between.
  lines_.emplace_back();
  return *this;
}

}  // namespace orv
