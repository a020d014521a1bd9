// The printed report of an activity run: for every source and kB value the
// point tables and the diagram of activity against TDCR, and at the end the
// results per source, the solution activity and the conclusions.
//
// These routines only lay out what the analysis computed; the few values
// they derive (ETA0, the computed ratios, the diagram scale, the spreads) are
// named below. A value that is not a finite number prints as asterisks in its
// field, never as nan or inf. ClassicLayout lays a run out as the analysis
// goes; the theoretical tables are laid out row by row as they are computed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "core/fixed.h"
#include "core/input.h"
#include "core/output.h"
#include "core/results.h"
#include "core/workspace.h"

namespace orv {

// Point symbols: point IP is marked PKT(IP) in the tables and the diagram,
// "1".."9", then "A".."P", then "R".."V": Q is skipped.
inline constexpr char PKT[MAXPOINT + 1] = "123456789ABCDEFGHIJKLMNOPRSTUV";
char point_symbol(std::int32_t IP);  // PKT(IP) for 1 <= IP <= 30, else "?"

// Everything about source IS at the kB value of `slot` [cm/MeV].
//
// Report: the kB heading when IPRINT != 3 or NOPRINT = 1; the three point
// tables when IPRINT != 2 and NOPRINT = 1; the diagram when NOPRINT = 1.
// Screen: the diagram, always. IPRINT other than 1, 2, 3 acts as 1.
//
// The points of `slot`, in order, are used: their activity and its
// uncertainty, TDCR, figures of merit, DIFF, efficiencies and PHEL, with the
// net rates cd.COUNT(c, IP, IS) of their source. The slot's mean activity
// [kBq/g] and its standard deviation are marked in the diagram's last column.
//
// A computed ratio (TDCRt, DIFFt, the T/AB, T/BC, T/AC pairs) whose divisor is
// 0 prints as asterisks. In the diagram, when no point has a TDCR below 1.0
// every point is drawn in the last TDCR column, and so is a point whose TDCR
// lies a column width or more above 1.0.
//
// The caller guarantees at most 30 points.
void DESSIN(Report& report, Screen& screen, Printing IPRINT, std::int32_t NOPRINT,
            const CountingData& cd, std::int32_t IS, const SlotResult& slot);

// The two warning records of a point the interpolation of a derived kB slot
// dropped, printed on the report right before that slot.
void put_dropped_point(Report& report, const DroppedPoint& point);

// The closing part of the report of a complete activity run, to the report
// stream only: a fitting table per source (kB, activity and relative slope at
// slots 1..NKB2-2, the last row at the source's own zero-slope kB), the
// summary per source, the mean over the sources, the solution activity and
// the conclusions, laid out from run.solution and run.conclusions.
//
// Slot NKB2-2 of each source is its zero-slope slot. The relative slopes of
// the tables are tabulated_slope_percent of their slots.
//
// Of the conclusions, a list of sources is printed only when it is not empty,
// and a spread that is not a number prints as asterisks with no warning.
//
// The caller guarantees 1 to 12 sources, 3 <= NKB2 <= 8 and at least NKB2
// slots in each source.
void RESULT(Report& report, const ActivityRun& run, std::int32_t NKB2);

// The screen record of one figure-of-merit fit: " ITER =" and the iteration
// count ITER, or, when the search stopped at its iteration limit, the count,
// the iteration-limit message and the fitted ETA1M.
Record fit_record(std::int32_t ITER, bool limit_reached, double ETA1M);

// The notice of a fit that stopped at its iteration limit ITER, for standard
// error and the results: the source IS, the counting point IP, the slot and
// its kB value XKB, which the screen line does not name; PARL is the run's L.
Warning iteration_limit_notice(std::int32_t IS, std::int32_t IP, std::int32_t slot, double XKB, double PARL,
                               std::int32_t ITER);

// The classic layout of an activity run, as the analysis takes its slots:
// before a source's first slot its heading; slot by slot the interpolation
// warnings on the report, the notice of a kB held in the kB range, the fit
// lines on the screen (with the notice of a fit at its iteration limit), and
// DESSIN for a complete slot; nothing after a slot that failed. Once a source
// is worked out, what a reader of the results should see of it goes to
// `warnings`: every fit at its iteration limit, every point an interpolation
// dropped, every kB held in the kB range. `s` is the run's settings (IPRINT,
// NKB, PARL, the kB range), `cd` its counting data.
class ClassicLayout final : public AnalysisObserver {
 public:
  ClassicLayout(const Io& io, const Settings& s, const CountingData& cd, std::vector<Warning>& warnings);
  void slots_taken(const SourceResult& r, std::size_t first, std::size_t last) override;
  void source_done(const SourceResult& r, const std::string& failure) override;

 private:
  Io io_;
  const Settings& s_;
  const CountingData& cd_;
  std::vector<Warning>& warnings_;
};

// The program's banner: on the screen after a blank line, at the head of the
// report.
void put_banner(Screen& screen);
void put_banner(Report& report);

// The echo of the scintillation efficiency L on the report.
void put_parl(Report& report, double PARL);

// The theoretical tables. The heading of the first table on the report; the
// heading of a table of typed figures of merit, after a blank line on the
// screen; the rows of one kB value on the report and the screen, each as it
// is formed, and a blank record on the report after a series; the column key
// on the screen after each table.
void put_theoretical_heading(Report& report);
void put_typed_heading(Report& report, Screen& screen);
void put_theoretical_rows(Report& report, Screen& screen, std::span<const TheoreticalRow> rows, bool series);
void put_theoretical_key(Screen& screen);

}  // namespace orv
