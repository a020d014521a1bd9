/*
 * Lays out the program's banner, the echo of PARL and the tables of theoretical counting
 * efficiencies as records for the report, the screen or both. One string of column heads serves
 * the report headings and the screen key, and put_theoretical_rows sets its fields to match it. No
 * state is kept here, so the lines come out in the order of the calls.
 */
#include "core/record.h"
#include "report/report.h"

namespace orv {

namespace {

const char* const BANNER = " >>>>   PROGRAM ORVANTIS   <<<<";

// Each head ends at the column where its field in put_theoretical_rows ends, given the 8 blanks
// put before the string: kB at 10 (2 + 8), ETA0 at 19 (10 + 1 + 8), TDCR at 28. A changed field
// width must be matched here.
const char* const COLUMN_HEADS = "kB     ETA0     TDCR     PHEL    effAB     effT     effD";

void heading(Report& report, int indent) {
  report.put(Record()
                 .slash()
                 .X(indent)
                 .lit("THEORETICAL COUNTING EFFICIENCY FOR A GIVEN kB AND ETA0 PARAMETER VALUES")
                 .slash()
                 .slash()
                 .X(8)
                 .lit(COLUMN_HEADS)
                 .slash());
}

}  // namespace

void put_banner(Screen& screen) { screen.put(Record().slash().lit(BANNER)); }

void put_banner(Report& report) { report.put(Record().lit(BANNER)); }

void put_parl(Report& report, double PARL) { report.put(Record().slash().lit(" *** PARL = ").F(10, 4, PARL)); }

void put_theoretical_heading(Report& report) { heading(report, 1); }

void put_typed_heading(Report& report, Screen& screen) {
  screen.put(Record());
  heading(report, 4);
}

void put_theoretical_rows(Report& report, Screen& screen, std::span<const TheoreticalRow> rows, bool series) {
  for (const TheoreticalRow& t : rows) {
    const Record row = Record()
                           .X(2)
                           .F(8, 4, t.kB)
                           .X(1)
                           .F(8, 3, t.eta0)
                           .X(1)
                           .F(8, 4, t.tdcr)
                           .X(1)
                           .F(8, 2, t.photoelectrons)
                           .F(9, 4, t.eff_ab)
                           .F(9, 4, t.eff_t)
                           .F(9, 4, t.eff_d);
    report.put(row);
    screen.put(row);
  }
  if (series) report.put(Record());
}

void put_theoretical_key(Screen& screen) {
  // The 1 and 7 blanks make up the 8 that heading() puts before the same heads; the backslash then
  // falls under PHEL.
  screen.put(Record()
                 .slash()
                 .X(1)
                 .lit("       ")
                 .lit(COLUMN_HEADS)
                 .slash()
                 .X(4)
                 .lit("[cm/MeV]")
                 .lit("  [el/keV]")
                 .X(13)
                 .lit("\\__expected number of photoelectrons in total"));
}

}  // namespace orv
