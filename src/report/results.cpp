/*
 * Lays out the closing part of the report from a finished ActivityRun: a fitting table per source,
 * a summary row per source, the mean solution activity and the conclusions. RESULT checks the
 * sizes first and then calls the put_ functions in page order; they index slots through slot_of
 * without checks of their own. Values are formatted, not judged: the flags and lists in
 * Conclusions already say which warnings to print. The solution sentence is built in one place and
 * shared by the report and solution_line.
 */
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "core/record.h"

namespace orv {

namespace {

// Extends the caller's record and returns that same record, so it can wrap r.slash() in the middle
// of a chain.
Record& rule(Record& r) { return r.X(1).rep(74, "="); }

// K counts from 1 and the vector from 0. The range is not checked: K = 0 would wrap to a huge
// index, which RESULT rules out by its checks on NKB2 and on the slots of each source.
const SlotResult& slot_of(const SourceResult& r, std::int32_t K) { return r.slots[static_cast<std::size_t>(K - 1)]; }

void put_title(Report& report) {
  Record r;
  rule(r.slash()).slash().lit(" * FITTING OF A THEORETICAL ")
      .lit("COUNTING EFFICIENCY TO THE COUNTING POINTS").slash()
      .lit(" * BY CHANGING kB PARAMETER VALUE");
  report.put(r);
}

// Activity and relative slope at every listed kB value and, in the last row,
// at the source's zero-slope kB.
void put_fitting_tables(Report& report, const ActivityRun& run, std::int32_t NKB) {
  for (const SourceResult& src : run.sources) {
    Record h;
    h.slash().lit(" * Source no.").I(2, src.number).X(4).lit("kB [cm/MeV]").X(10).lit("ACT [kBq/g]")
        .X(13).lit("SLOPE [%]").slash();
    report.put(h);
    for (std::int32_t K = 1; K <= NKB; ++K) {
      const SlotResult& slot = slot_of(src, K);
      Record r;
      // The slope comes through tabulated_slope_percent, as in the summary, so both tables show
      // the same figure for the zero-slope slot; its uncertainty is read straight from the slot.
      r.lit(" *").X(19).F(7, 5, slot.kB).X(5).F(11, 5, slot.activity).lit(" +-")
          .F(8, 5, slot.sigma).X(3).F(6, 2, tabulated_slope_percent(slot)).lit(" +-")
          .F(7, 2, slot.slope_uncertainty_percent);
      report.put(r);
    }
  }
}

// One line per source at its zero-slope kB.
void put_summary(Report& report, const ActivityRun& run, std::int32_t NKB) {
  Record h;
  rule(h.slash()).slash().lit(" Source  Mass       Activity").X(15).lit("kB       ")
      .lit("        Slope  TDCRm").slash().lit(" no.     [mg]       [kBq/g]").X(16)
      .lit("[cm/MeV]").slash();
  report.put(h);
  for (const SourceResult& src : run.sources) {
    Record r;
    // Activity, kB and their uncertainties are the source's own results; only the slope is looked
    // up, in slot NKB, the zero-slope slot.
    r.X(1).I(2, src.number).F(10, 3, src.mass_mg).F(11, 4, src.activity).lit(" +-")
        .F(7, 4, src.activity_uncertainty).X(3).F(7, 4, src.zero_slope_kB).lit(" +-")
        .F(8, 4, src.kB_uncertainty).X(2).F(6, 2, tabulated_slope_percent(slot_of(src, NKB)))
        .lit(" %").F(7, 4, src.max_tdcr);
    report.put(r);
  }
}

// Appends to the record it is given, so put_solution can set a rule above the sentence while
// solution_line takes it bare. The percentage is narrowed to single precision before it is
// formatted.
Record& solution_record(Record& r, const Solution& sol) {
  const float ERR1 = static_cast<float>(sol.relative_uncertainty_percent);
  return r.X(10).lit("MEAN SOLUTION ACTIVITY").lit(" = ").F(9, 3, sol.activity).lit(" +-").F(6, 3, sol.uncertainty)
      .lit(" kBq/g   ( +-").F(5, 2, ERR1).lit(" % )");
}

void put_solution(Report& report, const Solution& sol) {
  const float ERR1 = static_cast<float>(sol.relative_uncertainty_percent);
  Record m;
  // This row continues the summary table and lines up with it: 5 + 8 columns precede the activity,
  // as 1 + 2 + 10 do there, and X(4) with F7.5 keeps the decimal point of kB in the column where
  // X(3) with F7.4 puts it.
  m.slash().lit(" MEAN").X(8).F(11, 4, sol.activity).lit(" +-").F(7, 4, sol.uncertainty).X(4)
      .F(7, 5, sol.mean_kB).slash().X(23).lit(" (+-").F(5, 2, ERR1).lit(" %)");
  report.put(m);

  Record s;
  solution_record(rule(s.slash()).slash().slash(), sol);
  report.put(s);
}

// A list of sources under its heading, printed only when not empty; every
// number is followed by ", ".
void put_list(Report& report, std::string_view heading, const std::vector<std::int32_t>& sources) {
  if (sources.empty()) return;
  Record r;
  r.slash().lit(heading).slash().lit(" * for the source No.");
  // Sources 3 and 12 print as " 3, 12, ".
  for (const std::int32_t IS : sources) r.I(2, IS).lit(", ");
  report.put(r);
}

void put_conclusions(Report& report, const Conclusions& c) {
  Record h;
  rule(h.slash()).slash().slash().X(10).lit("CONCLUSIONS  which may be")
      .lit(" drawn from the results :").slash();
  report.put(h);

  Record a;
  a.lit(" * Difference between a source activity ").lit("No.").I(2, c.activity_lowest).lit(" and No.")
      .I(2, c.activity_highest).lit(" is ").F(6, 2, c.activity_spread_percent).lit(" %");
  report.put(a);
  // The difference itself is printed in either case; the flag only adds the warning line below it.
  if (c.activity_spread_too_high) {
    Record w;
    w.lit(" * SPREAD OF THE ").lit("RESULTS SEEMS TO BE TOO HIGH");
    report.put(w);
  }

  Record k;
  k.slash().lit(" * Difference between kB values for ").lit("a source No.").I(2, c.kB_lowest)
      .lit(" and No.").I(2, c.kB_highest).lit(" is ").F(6, 2, c.kB_spread_percent).lit(" %");
  report.put(k);
  if (c.kB_spread_too_high) {
    Record w;
    w.lit(" * THE DIFFERENCE ").lit("SEEMS TO BE TOO HIGH");
    report.put(w);
  }

  // The three lists are tested separately, so none, some or all of them may appear.
  put_list(report, " * kB VALUE SEEMS TO BE TOO LOW", c.kB_too_low);
  put_list(report, " * kB VALUE SEEMS TO BE TOO HIGH", c.kB_too_high);
  put_list(report, " * A REGRESSION LINE SEEMS TO BE TOO MUCH INCLINED", c.too_inclined);
}

}  // namespace

void put_dropped_point(Report& report, const DroppedPoint& point) {
  // X is the slope and F the kB value, since the interpolation takes kB as a function of the
  // slope.
  report.put(Record()
                 .lit(" ***  WARNING !!!   point (X,F)=(")
                 .F(9, 5, point.slope_percent)
                 .F(9, 5, point.kB)
                 .lit(" )")
                 .slash()
                 .lit(" ***  have been omitted in an ")
                 .lit("interpolation procedure"));
}

std::string solution_line(const Solution& sol) {
  Record r;
  // The record starts without a slash, so its first line is the whole sentence. It is returned as
  // a string of its own and outlives r.
  return solution_record(r, sol).lines().front();
}

void RESULT(Report& report, const ActivityRun& run, std::int32_t NKB2) {
  const std::size_t NS = run.sources.size();
  ORVANTIS_EXPECTS(NS >= 1 && NS <= static_cast<std::size_t>(MAXSOURCE));
  // At least 3 keeps NKB at 1 or more: with NKB2 = 3 the fitting table has the zero-slope row
  // alone, with 8 it has six rows.
  ORVANTIS_EXPECTS(NKB2 >= 3 && NKB2 <= MAXSLOT);
  for (const SourceResult& src : run.sources) ORVANTIS_EXPECTS(src.slots.size() >= static_cast<std::size_t>(NKB2));
  // The zero-slope slot comes after the listed kB values and before the two
  // that bound its uncertainty.
  const std::int32_t NKB = NKB2 - 2;
  put_title(report);
  put_fitting_tables(report, run, NKB);
  put_summary(report, run, NKB);
  // Must follow put_summary directly, because its MEAN row closes that table.
  put_solution(report, run.solution);
  put_conclusions(report, run.conclusions);
}

}  // namespace orv
