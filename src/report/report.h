// The printed report of an activity run: for every source and kB value the
// point tables and the diagram of activity against TDCR, and at the end the
// results per source, the solution activity and the conclusions.
//
// These routines only lay out what the activity run computed; the few values
// they derive (ETA0, the computed ratios, the diagram scale, the spreads) are
// named below. A value that is not a finite number prints as asterisks in its
// field, never as nan or inf.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "core/output.h"
#include "core/results.h"
#include "core/workspace.h"

namespace orv {

// Point symbols: point IP is marked PKT(IP) in the tables and the diagram,
// "1".."9", then "A".."P", then "R".."V": Q is skipped.
inline constexpr char PKT[MAXPOINT + 1] = "123456789ABCDEFGHIJKLMNOPRSTUV";
char point_symbol(std::int32_t IP);  // PKT(IP) for 1 <= IP <= 30, else "?"

// Everything about source IS at the kB value XKB [cm/MeV].
//
// Report: the kB heading when IPRINT != 3 or NOPRINT = 1; the three point
// tables when IPRINT != 2 and NOPRINT = 1; the diagram when NOPRINT = 1.
// Screen: the diagram, always. IPRINT other than 1, 2, 3 acts as 1.
//
// Points 1..NP of `pts` are used: A, ERRK (the uncertainty of A), TDCR,
// ETA1M..ETA3M, SCOUNT, DIFF, EFFAB..EFFD and PHEL. ACT and SIGMA are the
// source's mean activity [kBq/g] at this kB value and its standard deviation;
// the diagram marks them in its last column.
//
// A computed ratio (TDCRt, DIFFt, the T/AB, T/BC, T/AC pairs) whose divisor is
// 0 prints as asterisks. In the diagram, when no point has a TDCR below 1.0
// every point is drawn in the last TDCR column, and so is a point whose TDCR
// lies a column width or more above 1.0.
//
// The caller guarantees 0 <= NP <= 30.
void DESSIN(Report& report, Screen& screen, std::int32_t IPRINT, std::int32_t NOPRINT,
            std::int32_t IS, std::int32_t NP, const PointArrays& pts, double XKB, double ACT,
            double SIGMA);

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
// The solution's line of the final results as the report prints it, its
// carriage-control blank first.
std::string solution_line(const Solution& sol);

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

}  // namespace orv
