/*
 * Compares the text of the CSV tables with the Results they were made from. Each test takes
 * fixture results, often changes a copy so that neighbouring rows differ, and passes it to the
 * table functions or to write_csv. The text comes back through rows_of, which splits it into
 * fields, and mostly through Keyed, which finds a field by its header name. expect_columns joins
 * the two sides: a list of Column entries gives the expected value for a row, and the kind of
 * column decides how the text must match it. Expected rows hold pointers into the results, so a
 * test finishes its changes to those results first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "publish/publish.h"
#include "publish/text.h"
#include "run_binary.h"
#include "text_lines.h"

namespace orv {
namespace {

using testing::fixture_results;

// RFC 4180 rows of a table without quoted fields: the fields of each line.
std::vector<std::vector<std::string>> rows_of(const std::string& csv) {
  // Splits at CR LF and then at commas, with no notion of quotes, so a quoted field holding a
  // comma would come out as two. As an example, "a,b\r\n1,\r\n" gives {"a","b"} and {"1",""}.
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < csv.size()) {
    const std::size_t end = csv.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    // Without this break the loop would not end: npos + 2 wraps round to 1, and the same
    // unfinished text would be searched again. The failure is already recorded, and the unfinished
    // line is left out of the rows.
    if (end == std::string::npos) break;
    std::vector<std::string> fields;
    std::string line = csv.substr(at, end - at), field;
    std::size_t from = 0;
    // `from` is declared outside the loop because its last value, the place after the final comma,
    // is needed for the field that follows. For "1,,3" the loop adds "1" and "" and leaves `from`
    // at 3.
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
      fields.push_back(line.substr(from, comma - from));
    // The last field has no comma behind it. It is added even when empty, so a line ending in a
    // comma keeps its full number of columns.
    fields.push_back(line.substr(from));
    rows.push_back(fields);
    at = end + 2;
  }
  return rows;
}

// Text that doesn't parse leaves v as NaN, which compares unequal to everything. An empty field
// can therefore not pass an EXPECT_EQ as if it were zero.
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
  // The leading 1 in each row count is the header. The fixture has one run of 2 sources, 8 slots
  // per source and 3 points per slot, so points has 1 + 48 = 49 rows and slots has 17.
  const Case cases[] = {
      {"points", points_csv(r), 1 + 2 * 8 * 3, 21},
      {"slots", slots_csv(r), 1 + 2 * 8, 12},
      {"sources", sources_csv(r), 1 + 2, 11},
      {"theoretical", theoretical_csv(r), 1 + 6, 8},
  };
  for (const Case& c : cases) {
    const auto rows = rows_of(c.text);
    // Fatal, so the test stops at the first table with a wrong number of rows; the name in the
    // message says which one.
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
  // Equality without a tolerance: the text has to carry enough digits to read back as the very
  // same double.
  EXPECT_EQ(number(points[1][6]), r.runs[0].sources[0].slots[0].points[0].tdcr);
  // Printed as the float it is. Widened to double first, it would show further digits that come
  // from the conversion and not from the result.
  EXPECT_EQ(points[1][15], "3.217");  // a single-precision photoelectron number
  const auto sources = rows_of(sources_csv(r));
  EXPECT_EQ(sources[1][3], "18.734");
  EXPECT_EQ(number(sources[2][9]), r.runs[0].sources[1].activity);
  const auto theory = rows_of(theoretical_csv(r));
  EXPECT_EQ(theory[3][3], "");  // the row where the model is undefined
  // The point that stopped at the iteration limit.
  const auto& limited = points[1 + 8 * 3 + 2 * 3 + 1];
  // The index is 1 + 24 + 6 + 1 = 32: past the header, the 24 points of source 1, and slots 1 and
  // 2 of source 2, then one point further. That is source 2, slot 3, point 2, and the source and
  // slot columns confirm it before the flag is read.
  EXPECT_EQ(limited[2], "2");
  EXPECT_EQ(limited[3], "3");
  EXPECT_EQ(limited[20], "true");
}

// A table's fields by the names of its header: a reader finds a column by
// its name, so every column is checked that way against the value it holds.
class Keyed {
 public:
  explicit Keyed(const std::string& csv) : rows_(rows_of(csv)) {}
  // Counts data rows, without the header. The text must have at least its header line, since the
  // subtraction is unsigned and would wrap round to a huge number for no rows at all.
  std::size_t size() const { return rows_.size() - 1; }
  std::vector<std::string> names() const {
    // Sorts a copy, so rows_ keeps the column order that at() relies on. A name that occurs twice
    // stays twice and shows up in a comparison.
    std::vector<std::string> n = rows_.front();
    std::sort(n.begin(), n.end());
    return n;
  }
  // The field of column `name` in data row `row` (0 the first after the header).
  std::string at(std::size_t row, const std::string& name) const {
    const auto& h = rows_.front();
    const auto c = std::find(h.begin(), h.end(), name);
    if (c == h.end()) {
      // A failure that doesn't end the test: the caller gets an empty field and the remaining
      // columns are still checked.
      ADD_FAILURE() << "no column " << name;
      return "";
    }
    // The header sits at index 0, hence row + 1. The row isn't checked against the table, so
    // callers compare size() first.
    return rows_[row + 1][std::size_t(c - h.begin())];
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

// How a column writes what it holds: a double read back exactly (empty for
// NaN), a single-precision value read back as the float, a count, a flag.
struct Column {
  std::string name;
  // Chooses the comparison in expect_columns.
  enum { real, single, whole, flag } kind;
  // Gives the expected value of a data row, counted from 0. Counts and flags travel as double too,
  // so that one signature serves the four kinds; whole numbers survive this exactly up to 2^53.
  std::function<double(std::size_t row)> value;
};

void expect_columns(const std::string& table, const std::string& csv, std::size_t rows,
                    const std::vector<Column>& columns) {
  SCOPED_TRACE(table);
  const Keyed k(csv);
  // Must come before the loop: it ends the function when the row count is wrong, and at() would
  // otherwise read past the last row.
  ASSERT_EQ(k.size(), rows);
  std::vector<std::string> names;
  for (const Column& c : columns) names.push_back(c.name);
  std::sort(names.begin(), names.end());
  // Both lists are sorted, so a column that is missing, extra or renamed fails here, while the
  // order of the columns is left free.
  EXPECT_EQ(k.names(), names);
  for (std::size_t row = 0; row < rows; ++row)
    for (const Column& c : columns) {
      SCOPED_TRACE("row " + std::to_string(row + 1) + ", " + c.name);
      const std::string field = k.at(row, c.name);
      const double v = c.value(row);
      switch (c.kind) {
        case Column::real:
          // NaN needs its own branch because it isn't equal to itself; an undefined value is
          // expected as an empty field.
          if (std::isnan(v))
            EXPECT_EQ(field, "");
          else
            EXPECT_EQ(number(field), v) << field;
          break;
        case Column::single: {
          // Parsed straight to float, so the text is rounded once. float(v) gives back the
          // original value, since going from float to double and back loses nothing.
          float f = NAN;
          std::from_chars(field.data(), field.data() + field.size(), f);
          EXPECT_EQ(f, float(v)) << field;
          break;
        }
        // Compares the text and not the number: for 3, a field "3.0" fails.
        case Column::whole: EXPECT_EQ(field, std::to_string(std::int64_t(v))); break;
        case Column::flag: EXPECT_EQ(field, v != 0 ? "true" : "false"); break;
      }
    }
}

TEST(Csv, EveryColumnHoldsWhatItsHeaderNames) {
  Results r = fixture_results();
  // A second run, so that the run number and L of a row are its own.
  r.runs.push_back(r.runs[0]);
  r.runs[1].L = 0.045;
  // Run 2 is left with one source. The tables should then hold 3 sources, 24 slots and 72 points,
  // which a writer that repeated the sources of run 1 would miss.
  r.runs[1].sources.pop_back();

  struct Point {
    // Held as a number counted from 1, because the expected run is the position in r.runs.
    std::size_t run;
    const ActivityRun* a;
    const SourceResult* s;
    const SlotResult* k;
    const PointResult* p;
  };
  std::vector<Point> points;
  // The nesting sets the row order the table must have: run, source, slot, point. The pointers
  // reach into the vectors of r, so runs may not be added or removed from here on.
  for (std::size_t i = 0; i < r.runs.size(); ++i)
    for (const SourceResult& s : r.runs[i].sources)
      for (const SlotResult& k : s.slots)
        for (const PointResult& p : k.points) points.push_back({i + 1, &r.runs[i], &s, &k, &p});
  // at() throws for a row outside the list instead of reading beyond it.
  const auto P = [&](std::size_t row) -> const Point& { return points.at(row); };
  expect_columns("points", points_csv(r), points.size(),
                 {{"run", Column::whole, [&](std::size_t i) { return double(P(i).run); }},
                  {"L", Column::real, [&](std::size_t i) { return P(i).a->L; }},
                  {"source", Column::whole, [&](std::size_t i) { return double(P(i).s->number); }},
                  {"slot", Column::whole, [&](std::size_t i) { return double(P(i).k->slot); }},
                  {"kB", Column::real, [&](std::size_t i) { return P(i).k->kB; }},
                  {"point", Column::whole, [&](std::size_t i) { return double(P(i).p->point); }},
                  {"tdcr", Column::real, [&](std::size_t i) { return P(i).p->tdcr; }},
                  {"eta_A", Column::real, [&](std::size_t i) { return P(i).p->eta[0]; }},
                  {"eta_B", Column::real, [&](std::size_t i) { return P(i).p->eta[1]; }},
                  {"eta_C", Column::real, [&](std::size_t i) { return P(i).p->eta[2]; }},
                  {"eff_AB", Column::real, [&](std::size_t i) { return P(i).p->eff_ab; }},
                  {"eff_BC", Column::real, [&](std::size_t i) { return P(i).p->eff_bc; }},
                  {"eff_AC", Column::real, [&](std::size_t i) { return P(i).p->eff_ac; }},
                  {"eff_T", Column::real, [&](std::size_t i) { return P(i).p->eff_t; }},
                  {"eff_D", Column::real, [&](std::size_t i) { return P(i).p->eff_d; }},
                  {"photoelectrons", Column::single, [&](std::size_t i) { return double(P(i).p->photoelectrons); }},
                  {"activity", Column::real, [&](std::size_t i) { return P(i).p->activity; }},
                  {"activity_uncertainty", Column::real, [&](std::size_t i) { return P(i).p->activity_uncertainty; }},
                  {"diff", Column::real, [&](std::size_t i) { return P(i).p->diff; }},
                  {"iterations", Column::whole, [&](std::size_t i) { return double(P(i).p->iterations); }},
                  {"iteration_limit_reached", Column::flag,
                   [&](std::size_t i) { return P(i).p->iteration_limit_reached ? 1.0 : 0.0; }}});

  // Reuses Point with a null p, as a row of this table stands for a whole slot. The getters below
  // use K and leave p alone.
  std::vector<Point> slots;
  for (std::size_t i = 0; i < r.runs.size(); ++i)
    for (const SourceResult& s : r.runs[i].sources)
      for (const SlotResult& k : s.slots) slots.push_back({i + 1, &r.runs[i], &s, &k, nullptr});
  const auto K = [&](std::size_t row) -> const Point& { return slots.at(row); };
  expect_columns("slots", slots_csv(r), slots.size(),
                 {{"run", Column::whole, [&](std::size_t i) { return double(K(i).run); }},
                  {"L", Column::real, [&](std::size_t i) { return K(i).a->L; }},
                  {"source", Column::whole, [&](std::size_t i) { return double(K(i).s->number); }},
                  {"slot", Column::whole, [&](std::size_t i) { return double(K(i).k->slot); }},
                  {"kB", Column::real, [&](std::size_t i) { return K(i).k->kB; }},
                  {"activity", Column::real, [&](std::size_t i) { return K(i).k->activity; }},
                  {"sigma", Column::real, [&](std::size_t i) { return K(i).k->sigma; }},
                  {"regression_slope", Column::real, [&](std::size_t i) { return K(i).k->regression_slope; }},
                  {"regression_intercept", Column::real, [&](std::size_t i) { return K(i).k->regression_intercept; }},
                  {"slope_percent", Column::real, [&](std::size_t i) { return K(i).k->slope_percent; }},
                  {"slope_uncertainty_percent", Column::real,
                   [&](std::size_t i) { return K(i).k->slope_uncertainty_percent; }},
                  {"points", Column::whole, [&](std::size_t i) { return double(K(i).k->points.size()); }}});

  // Here both k and p are null, so the getters may go no deeper than the source.
  std::vector<Point> sources;
  for (std::size_t i = 0; i < r.runs.size(); ++i)
    for (const SourceResult& s : r.runs[i].sources) sources.push_back({i + 1, &r.runs[i], &s, nullptr, nullptr});
  const auto S = [&](std::size_t row) -> const Point& { return sources.at(row); };
  expect_columns("sources", sources_csv(r), sources.size(),
                 {{"run", Column::whole, [&](std::size_t i) { return double(S(i).run); }},
                  {"L", Column::real, [&](std::size_t i) { return S(i).a->L; }},
                  {"source", Column::whole, [&](std::size_t i) { return double(S(i).s->number); }},
                  {"mass_mg", Column::single, [&](std::size_t i) { return double(S(i).s->mass_mg); }},
                  {"counting_time_s", Column::single, [&](std::size_t i) { return double(S(i).s->counting_time_s); }},
                  {"repetitions", Column::whole, [&](std::size_t i) { return double(S(i).s->repetitions); }},
                  {"max_tdcr", Column::real, [&](std::size_t i) { return S(i).s->max_tdcr; }},
                  {"zero_slope_kB", Column::real, [&](std::size_t i) { return S(i).s->zero_slope_kB; }},
                  {"kB_uncertainty", Column::real, [&](std::size_t i) { return S(i).s->kB_uncertainty; }},
                  {"activity", Column::real, [&](std::size_t i) { return S(i).s->activity; }},
                  {"activity_uncertainty", Column::real, [&](std::size_t i) { return S(i).s->activity_uncertainty; }}});

  // A second table, so that the table number of a row is its own.
  r.theoretical.push_back(r.theoretical[0]);
  // The fixture's table has 6 rows, so with the shortened copy 8 are expected, the last two
  // numbered table 2. The row pointers are taken after this, since resizing the vector could
  // invalidate them.
  r.theoretical[1].rows.resize(2);
  std::vector<std::pair<std::size_t, const TheoreticalRow*>> rows;
  for (std::size_t i = 0; i < r.theoretical.size(); ++i)
    for (const TheoreticalRow& row : r.theoretical[i].rows) rows.push_back({i + 1, &row});
  const auto T = [&](std::size_t row) -> const TheoreticalRow& { return *rows.at(row).second; };
  expect_columns("theoretical", theoretical_csv(r), rows.size(),
                 {{"table", Column::whole, [&](std::size_t i) { return double(rows.at(i).first); }},
                  {"kB", Column::real, [&](std::size_t i) { return T(i).kB; }},
                  {"eta0", Column::real, [&](std::size_t i) { return T(i).eta0; }},
                  {"tdcr", Column::real, [&](std::size_t i) { return T(i).tdcr; }},
                  {"photoelectrons", Column::single, [&](std::size_t i) { return double(T(i).photoelectrons); }},
                  {"eff_AB", Column::real, [&](std::size_t i) { return T(i).eff_ab; }},
                  {"eff_T", Column::real, [&](std::size_t i) { return T(i).eff_t; }},
                  {"eff_D", Column::real, [&](std::size_t i) { return T(i).eff_d; }}});
}

TEST(Csv, WritesTheFourFilesAndATheoreticalJobHasEmptyMeasuredTables) {
  testing::ScratchDir dir("csv");
  const std::string folder = (dir.path() / "tables" / "run").string();  // made when missing
  write_csv(testing::fixture_theoretical(), folder);
  for (const char* name : {"points.csv", "slots.csv", "sources.csv"})
    EXPECT_EQ(testing::count(dir.read(std::string("tables/run/") + name), "\r\n"), 1u) << name;
  // The header and the fixture's 6 theoretical rows; the three measured tables above hold their
  // header line alone.
  EXPECT_EQ(rows_of(dir.read("tables/run/theoretical.csv")).size(), 7u);
  // Nothing converged, no solution: those files are not made.
  for (const char* name : {"points_converged.csv", "slots_converged.csv", "sources_converged.csv", "solutions.csv"})
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tables" / "run" / name)) << name;
}

TEST(Csv, TheConvergedAnalysisHasTablesOfItsOwnAndTheSolutionsSideBySide) {
  Results r = fixture_results();
  // Run 1 with a converged analysis whose first point and source differ
  // from the classic ones; run 2 without one; run 3 incomplete.
  auto converged = std::make_shared<ActivityRun>(r.runs[0]);
  // The offsets differ from one another, so a value taken from the wrong level, point, source or
  // solution, can't match by chance. Later checks repeat the same addition on the classic value,
  // so exact equality holds.
  converged->sources[0].slots[0].points[0].activity += 0.125;
  converged->sources[0].activity -= 0.5;
  converged->solution.activity -= 0.25;
  converged->solution.uncertainty = 0.0625;
  r.runs[0].converged = converged;
  r.runs.push_back(r.runs[0]);
  r.runs[1].L = 0.045;
  // Run 2 was copied after the pointer was set and would share the converged analysis of run 1.
  // Clearing it before run 3 is copied leaves run 3 without one too.
  r.runs[1].converged = nullptr;
  r.runs.push_back(r.runs[1]);
  r.runs[2].complete = false;

  // The classic layout of the converged run, rows of run 1 only.
  const Keyed points(points_converged_csv(r)), classic(points_csv(r));
  // 48 rows: runs 2 and 3 have no converged analysis and add nothing.
  ASSERT_EQ(points.size(), 2u * 8 * 3);
  EXPECT_EQ(rows_of(points_converged_csv(r))[0], rows_of(points_csv(r))[0]);
  EXPECT_EQ(number(points.at(0, "activity")), r.runs[0].sources[0].slots[0].points[0].activity + 0.125);
  // Point 2 was left unchanged in the converged copy, so both tables must agree on it.
  EXPECT_EQ(points.at(1, "activity"), classic.at(1, "activity"));
  EXPECT_EQ(Keyed(slots_converged_csv(r)).size(), 2u * 8);
  const Keyed sources(sources_converged_csv(r));
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources.at(0, "run"), "1");
  EXPECT_EQ(number(sources.at(0, "activity")), r.runs[0].sources[0].activity - 0.5);

  const Keyed solutions(solutions_csv(r));
  ASSERT_EQ(solutions.size(), 4u);  // run 1 twice, runs 2 and 3 classic only
  // One line per expected row: run, analysis, complete, activity. The activity goes through
  // publish_detail::shortest to give the text for comparison. Run 3 is incomplete, so its activity
  // is empty although the copied run still holds a number.
  const std::string expected[][4] = {{"1", "classic", "true", publish_detail::shortest(r.runs[0].solution.activity)},
                                     {"1", "converged", "true", publish_detail::shortest(r.runs[0].solution.activity - 0.25)},
                                     {"2", "classic", "true", publish_detail::shortest(r.runs[0].solution.activity)},
                                     {"3", "classic", "false", ""}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(solutions.at(i, "run"), expected[i][0]);
    EXPECT_EQ(solutions.at(i, "analysis"), expected[i][1]);
    EXPECT_EQ(solutions.at(i, "complete"), expected[i][2]);
    EXPECT_EQ(solutions.at(i, "activity"), expected[i][3]);
  }
  EXPECT_EQ(number(solutions.at(1, "uncertainty")), 0.0625);
  EXPECT_EQ(number(solutions.at(0, "L")), r.runs[0].L);
  // The mean kB of the incomplete run is left empty as well, like its activity.
  EXPECT_EQ(solutions.at(3, "mean_kB"), "");

  testing::ScratchDir dir("csv-converged");
  write_csv(r, dir.path().string());
  for (const std::string_view name : CSV_FILES)
    EXPECT_TRUE(std::filesystem::exists(dir.path() / std::string(name))) << name;
  // The file must hold the same text that the function returns, CR LF included.
  EXPECT_EQ(dir.read("solutions.csv"), solutions_csv(r));
}

}  // namespace
}  // namespace orv
