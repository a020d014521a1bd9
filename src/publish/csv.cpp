// The CSV tables: one header row, then one row per item; CR LF line ends and
// "." decimals whatever the locale (RFC 4180).
#include <cmath>
#include <filesystem>
#include <string>

#include "publish/publish.h"
#include "publish/text.h"

namespace orv {

namespace {

using publish_detail::shortest;
using publish_detail::widen;

// Collects a whole table as text. Cells are appended in the order of the calls and nothing checks
// them against the header, so a column added or moved in a header must be changed in the row code
// as well.
class Table {
 public:
  // Header names go through field() like any cell, and ending the row here lets the caller start
  // at once with the first data row.
  explicit Table(std::initializer_list<const char*> header) {
    for (const char* h : header) field(std::string(h));
    end_row();
  }
  // The comma goes before each cell except the first of a row, so no row ends in a stray one.
  // Returning the table lets calls be chained.
  Table& field(const std::string& text) {
    if (!first_) text_ += ',';
    first_ = false;
    // A cell is quoted when it holds a comma, a quote or a line break, and quotes inside are
    // doubled: 5" vial, old becomes "5"" vial, old". Other text, the empty string included, goes
    // in as it is.
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
      text_ += text;
    } else {
      text_ += '"';
      for (const char c : text) text_ += c == '"' ? std::string("\"\"") : std::string(1, c);
      text_ += '"';
    }
    return *this;
  }
  Table& num(double v) { return field(shortest(v)); }
  // Without this overload a float would be promoted to double unnoticed, and 0.1f would then be
  // written as 0.10000000149011612.
  Table& num(float v) { return field(shortest(widen(v))); }
  Table& num(std::int32_t v) { return field(std::to_string(v)); }
  Table& num(std::size_t v) { return field(std::to_string(v)); }
  // Has a name of its own because a bool passed to num() would be promoted to an integer and
  // written as 1 or 0.
  Table& flag(bool v) { return field(v ? "true" : "false"); }
  // Must close every row: it also resets first_, without which the next row would begin with a
  // comma.
  void end_row() {
    text_ += "\r\n";
    first_ = true;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool first_ = true;
};

// The classic run, or its converged analysis (null when it has none).
const ActivityRun* analysis_of(const ActivityRun& run, bool converged) {
  // Both results point into the run, which keeps ownership, so they are valid as long as the
  // Results they came from.
  if (!converged) return &run;
  return run.converged ? run.converged.get() : nullptr;
}

// One row per counting point, under run, source and slot. Runs without the wanted analysis are
// skipped but the numbering is kept: if only the second of three runs converged, its rows still
// say run 2 and can be matched with the classic table.
std::string points_table(const Results& results, bool converged) {
  Table t({"run", "L", "source", "slot", "kB", "point", "tdcr", "eta_A", "eta_B", "eta_C", "eff_AB",
           "eff_BC", "eff_AC", "eff_T", "eff_D", "photoelectrons", "activity",
           "activity_uncertainty", "diff", "iterations", "iteration_limit_reached"});
  for (std::size_t r = 0; r < results.runs.size(); ++r) {
    const ActivityRun* a = analysis_of(results.runs[r], converged);
    if (!a) continue;
    const ActivityRun& run = *a;
    for (const SourceResult& s : run.sources)
      for (const SlotResult& k : s.slots)
        for (const PointResult& p : k.points) {
          t.num(r + 1).num(run.L).num(s.number).num(k.slot).num(k.kB).num(p.point).num(p.tdcr);
          t.num(p.eta[0]).num(p.eta[1]).num(p.eta[2]);
          t.num(p.eff_ab).num(p.eff_bc).num(p.eff_ac).num(p.eff_t).num(p.eff_d);
          t.num(p.photoelectrons).num(p.activity).num(p.activity_uncertainty).num(p.diff);
          t.num(p.iterations).flag(p.iteration_limit_reached);
          t.end_row();
        }
  }
  return t.text();
}

// One row per slot, with the regression over its points. The last column is the number of points,
// and run, source and slot together lead to those rows in the points table.
std::string slots_table(const Results& results, bool converged) {
  Table t({"run", "L", "source", "slot", "kB", "activity", "sigma", "regression_slope",
           "regression_intercept", "slope_percent", "slope_uncertainty_percent", "points"});
  for (std::size_t r = 0; r < results.runs.size(); ++r) {
    const ActivityRun* a = analysis_of(results.runs[r], converged);
    if (!a) continue;
    const ActivityRun& run = *a;
    for (const SourceResult& s : run.sources)
      for (const SlotResult& k : s.slots) {
        t.num(r + 1).num(run.L).num(s.number).num(k.slot).num(k.kB).num(k.activity).num(k.sigma);
        t.num(k.regression_slope).num(k.regression_intercept).num(k.slope_percent);
        t.num(k.slope_uncertainty_percent).num(k.points.size());
        t.end_row();
      }
  }
  return t.text();
}

std::string sources_table(const Results& results, bool converged) {
  Table t({"run", "L", "source", "mass_mg", "counting_time_s", "repetitions", "max_tdcr",
           "zero_slope_kB", "kB_uncertainty", "activity", "activity_uncertainty"});
  for (std::size_t r = 0; r < results.runs.size(); ++r) {
    const ActivityRun* a = analysis_of(results.runs[r], converged);
    if (!a) continue;
    const ActivityRun& run = *a;
    for (const SourceResult& s : run.sources) {
      t.num(r + 1).num(run.L).num(s.number).num(s.mass_mg).num(s.counting_time_s);
      t.num(s.repetitions).num(s.max_tdcr).num(s.zero_slope_kB).num(s.kB_uncertainty);
      t.num(s.activity).num(s.activity_uncertainty);
      t.end_row();
    }
  }
  return t.text();
}

}  // namespace

// These six differ in the flag alone: false takes the classic run, true its converged analysis.
// Without any converged analysis the latter three give just a header row.
std::string points_csv(const Results& results) { return points_table(results, false); }
std::string slots_csv(const Results& results) { return slots_table(results, false); }
std::string sources_csv(const Results& results) { return sources_table(results, false); }
std::string points_converged_csv(const Results& results) { return points_table(results, true); }
std::string slots_converged_csv(const Results& results) { return slots_table(results, true); }
std::string sources_converged_csv(const Results& results) { return sources_table(results, true); }

// One converged run is enough for write_csv to write the separate converged files.
bool has_converged(const Results& results) {
  for (const ActivityRun& run : results.runs)
    if (run.converged) return true;
  return false;
}

// Up to two rows per run, classic first and then converged if there is one, told apart by the
// analysis column.
std::string solutions_csv(const Results& results) {
  Table t({"run", "L", "analysis", "complete", "activity", "uncertainty", "relative_uncertainty_percent",
           "mean_kB"});
  for (std::size_t r = 0; r < results.runs.size(); ++r)
    for (const bool converged : {false, true}) {
      const ActivityRun* run = analysis_of(results.runs[r], converged);
      if (!run) continue;
      t.num(r + 1).num(run->L).field(converged ? "converged" : "classic").flag(run->complete);
      if (run->complete) {
        t.num(run->solution.activity).num(run->solution.uncertainty);
        t.num(run->solution.relative_uncertainty_percent).num(run->solution.mean_kB);
      } else {
        // Four empty cells keep the row at eight columns, so an incomplete analysis is not taken
        // for an activity of zero.
        t.field("").field("").field("").field("");
      }
      t.end_row();
    }
  return t.text();
}

// These tables belong to no run, so rows are numbered by table, from 1.
std::string theoretical_csv(const Results& results) {
  Table t({"table", "kB", "eta0", "tdcr", "photoelectrons", "eff_AB", "eff_T", "eff_D"});
  for (std::size_t i = 0; i < results.theoretical.size(); ++i)
    for (const TheoreticalRow& row : results.theoretical[i].rows) {
      t.num(i + 1).num(row.kB).num(row.eta0).num(row.tdcr).num(row.photoelectrons);
      t.num(row.eff_ab).num(row.eff_t).num(row.eff_d);
      t.end_row();
    }
  return t.text();
}

// The folder is made before the first write. The first four files are written even when there is
// nothing to list, with a header row alone; solutions.csv needs at least one run.
void write_csv(const Results& results, const std::string& dir) {
  publish_detail::make_folder(dir);
  const std::filesystem::path d(dir);
  publish_detail::write_file((d / "points.csv").string(), points_csv(results));
  publish_detail::write_file((d / "slots.csv").string(), slots_csv(results));
  publish_detail::write_file((d / "sources.csv").string(), sources_csv(results));
  publish_detail::write_file((d / "theoretical.csv").string(), theoretical_csv(results));
  // The converged analysis beside the classic figures, in files of their own
  // so that a reader of the classic tables finds them as they were.
  if (has_converged(results)) {
    publish_detail::write_file((d / "points_converged.csv").string(), points_converged_csv(results));
    publish_detail::write_file((d / "slots_converged.csv").string(), slots_converged_csv(results));
    publish_detail::write_file((d / "sources_converged.csv").string(), sources_converged_csv(results));
  }
  if (!results.runs.empty())
    publish_detail::write_file((d / "solutions.csv").string(), solutions_csv(results));
}

}  // namespace orv
