/*
 * Renders the points, slots, sources and theoretical tables from fixed results and checks their
 * text. The tests split each table with rows_of, then look at its shape, at single cells and at
 * the files write_csv leaves on disk. Row 0 is the header, so data starts at index 1. Cells are
 * addressed by position, so moving a column means changing the indices here too.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

#include "fixture.h"
#include "publish/publish.h"
#include "run_binary.h"
#include "text_lines.h"

namespace orv {
namespace {

using testing::fixture_results;

// RFC 4180 rows of a table without quoted fields: the fields of each line.
std::vector<std::vector<std::string>> rows_of(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < csv.size()) {
    const std::size_t end = csv.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    if (end == std::string::npos) break;
    std::vector<std::string> fields;
    std::string line = csv.substr(at, end - at), field;
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
      fields.push_back(line.substr(from, comma - from));
    fields.push_back(line.substr(from));
    rows.push_back(fields);
    at = end + 2;
  }
  return rows;
}

// An empty or unreadable field leaves v at NAN, which equals nothing, so an EXPECT_EQ on it fails
// instead of passing on a stray zero.
double number(const std::string& field) {
  double v = NAN;
  std::from_chars(field.data(), field.data() + field.size(), v);
  return v;
}

TEST(Csv, EveryTableHasItsHeaderAndOneRowPerItem) {
  const Results r = fixture_results();
  struct Case {
    const char* name;
    std::string text;
    std::size_t rows, columns;
  };
  // The leading 1 is the header line. For points, 2 sources of 8 slots with 3 points each give 48
  // rows, 49 with the header.
  const Case cases[] = {
      {"points", points_csv(r), 1 + 2 * 8 * 3, 21},
      {"slots", slots_csv(r), 1 + 2 * 8, 12},
      {"sources", sources_csv(r), 1 + 2, 11},
      {"theoretical", theoretical_csv(r), 1 + 6, 8},
  };
  for (const Case& c : cases) {
    const auto rows = rows_of(c.text);
    ASSERT_EQ(rows.size(), c.rows) << c.name;
    for (const auto& row : rows) EXPECT_EQ(row.size(), c.columns) << c.name;
  }
  EXPECT_EQ(rows_of(points_csv(r))[0][0], "run");
  EXPECT_EQ(rows_of(sources_csv(r))[0][9], "activity");
}

TEST(Csv, NumbersAtFullPrecisionAndUndefinedValuesEmpty) {
  const Results r = fixture_results();
  const auto points = rows_of(points_csv(r));
  // Row 1: run 1, source 1, slot 1, point 1; column 7 is the TDCR.
  EXPECT_EQ(points[1][6], "0.5281234567890123");
  EXPECT_EQ(number(points[1][6]), r.runs[0].sources[0].slots[0].points[0].tdcr);
  EXPECT_EQ(points[1][15], "3.217");  // a single-precision photoelectron number
  const auto sources = rows_of(sources_csv(r));
  EXPECT_EQ(sources[1][3], "18.734");
  EXPECT_EQ(number(sources[2][9]), r.runs[0].sources[1].activity);
  const auto theory = rows_of(theoretical_csv(r));
  EXPECT_EQ(theory[3][3], "");  // the row where the model is undefined
  // The point that stopped at the iteration limit.
  const auto& limited = points[1 + 8 * 3 + 2 * 3 + 1];
  // Index 32 passes the header, the 24 points of source 1, the 6 points of the first two slots of
  // source 2 and one more point, so this is slot 3, point 2.
  EXPECT_EQ(limited[2], "2");
  EXPECT_EQ(limited[3], "3");
  EXPECT_EQ(limited[20], "true");
}

TEST(Csv, WritesTheFourFilesAndATheoreticalJobHasEmptyMeasuredTables) {
  testing::ScratchDir dir("csv");
  const std::string folder = (dir.path() / "tables" / "run").string();  // made when missing
  write_csv(testing::fixture_theoretical(), folder);
  for (const char* name : {"points.csv", "slots.csv", "sources.csv"})
    EXPECT_EQ(testing::count(dir.read(std::string("tables/run/") + name), "\r\n"), 1u) << name;
  EXPECT_EQ(rows_of(dir.read("tables/run/theoretical.csv")).size(), 7u);
}

}  // namespace
}  // namespace orv
