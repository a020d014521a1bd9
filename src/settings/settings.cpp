// The calculation settings dialogue, and the settings routine as a whole.

#include "settings/settings.h"

#include <array>

namespace orv {

namespace {

// Not constexpr: the settings hold the data table's path as a string.
const Settings DEFAULTS{};

void echo_fixed_values(Io& io, Settings& s) {
  s.DEL = DEFAULTS.DEL;
  // Eight decimals are the fewest that show 1.0E-8 as nonzero. X(20) starts the second line under
  // "the": 1 blank, 6 for the label, 9 for the number, 4 for the dash with its blanks.
  io.report.put(Record()
                    .X(1).lit("DEL = ").F(9, 8, s.DEL).lit("  - the admissible difference between calculated and")
                    .slash().X(20).lit("experimental TDCR value"));
  s.NCAN = s.model.bins;  // 500 in the classic model
  // Five digits for 10,000 bins take one blank of the gap, so the text stays
  // where the classic four-digit field puts it.
  const std::int32_t width = s.NCAN > 9999 ? 5 : 4;
  // Number and gap share ten columns: 500 takes 4 + 6, 10000 takes 5 + 5.
  io.report.put(Record().X(1).lit("NCAN = ").I(width, s.NCAN).X(10 - width).lit("- the number of intervals in beta spectrum"));
}

void ask_statistics(Io& io, Settings& s) {
  s.model.statistics = io.decisions.statistics();
  io.report.put(Record().X(1).lit("*** Distribution ").lit(statistics_label(s.model.statistics)));
}

// NKB is one above the last slot filled here: with NKB = 6, the loop in theoretical_mode, which
// stops before NKB, visits slots 1 to 5.
void ask_kb_list(Io& io, Settings& s) {
  s.NKB = DEFAULTS.NKB;
  std::array<double, 5> offered{};
  for (std::int32_t K = 1; K <= 5; ++K) offered[std::size_t(K - 1)] = DEFAULTS.KB(K);
  const std::array<double, 5> KB = io.decisions.kb_list(offered);
  for (std::int32_t K = 1; K <= 5; ++K) s.KB(K) = KB[std::size_t(K - 1)];
}

void legend_T(Io& io) {
  io.report.put(Record()
                    .slash().lit(" kB     - ionization quenching kB parameter [cm/MeV]")
                    .slash().lit(" TDCR   - given (experimental) TDCR parameter")
                    .slash().lit(" ETA0   - figure of merit [photoelectrons/keV]")
                    .slash().lit(" PHEL   - number of photoelectrons in total in the detector")
                    .slash().lit(" effAB, effBC, effAC, effT, effD - counting efficiencies of counting channels")
                    .slash());
}

// Continuation lines start under the text after the dash: 4 blanks, 16 for the channel names and 3
// for the dash give X(23); the efficiency line gives 4 + 31 + 3 = 38.
void legend_A(Io& io) {
  io.report.put(Record()
                    .slash().X(4).lit("A      - counting point activity [kBq/g]")
                    .slash().X(4).lit("SIGMA  - counting point activity uncertainty (standard deviation)")
                    .slash().X(4).lit("ETA0   - figure of merit [photoelectrons/keV]")
                    .slash().X(4).lit("PHEL   - number of photoelectrons in the detector")
                    .slash().X(4).lit("DIFF   - test of mutual relation of the counting channels")
                    .slash().X(4).lit("TDCR   - experimental TDCR parameter")
                    .slash().X(4).lit("AB, BC, CA, T, D - mean counting rate in a given counting channel")
                    .slash().X(23).lit("per source mass [cps/mg]")
                    .slash().X(4).lit("effAB, effBC, effAC, effT, effD - counting efficiencies of")
                    .slash().X(38).lit("counting channels"));
}

// An integer that matches no named option still gets the legend.
void ask_printing_option(Io& io, Settings& s) {
  s.IPRINT = io.decisions.printing();
  if (s.IPRINT != Printing::diagrams) legend_A(io);
}

}  // namespace

// IEFF must already hold the job. The theoretical job returns before the printing option, so
// IPRINT keeps its earlier value.
void ask_calculation_settings(Io& io, Settings& s) {
  echo_fixed_values(io, s);
  ask_statistics(io, s);
  ask_kb_list(io, s);
  if (s.IEFF == Job::theoretical) {
    legend_T(io);
    return;
  }
  ask_printing_option(io, s);
}

// The path passed on refers to s.table itself, so that member must not change during the choice,
// which reopens the table by it on each pass.
void PARAM(Io& io, Settings& s) { PARAM(io, s, s.table); }

void PARAM(Io& io, Settings& s, const std::string& table_path) {
  choose_from_table(io, s, table_path);
  ask_calculation_settings(io, s);
}

}  // namespace orv
