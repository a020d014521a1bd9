// The calculation settings dialogue, and the settings routine as a whole.

#include "settings/settings.h"

namespace orv {

namespace {

// Not constexpr: the settings hold the data table's path as a string.
const Settings DEFAULTS{};

// Takes the settings that are not asked for and writes them to the report: DEL comes from the
// defaults, NCAN from the model already held in s.
void echo_fixed_values(Io& io, Settings& s) {
  s.DEL = DEFAULTS.DEL;
  io.report.put(Record()
                    .X(1).lit("DEL = ").F(9, 8, s.DEL).lit("  - the admissible difference between calculated and")
                    .slash().X(20).lit("experimental TDCR value"));
  s.NCAN = s.model.bins;  // 500 in the classic model
  // Five digits for 10,000 bins take one blank of the gap, so the text stays
  // where the classic four-digit field puts it.
  const std::int32_t width = s.NCAN > 9999 ? 5 : 4;
  io.report.put(Record().X(1).lit("NCAN = ").I(width, s.NCAN).X(10 - width).lit("- the number of intervals in beta spectrum"));
}

// Sets PAR3, which carries the chosen distribution. The question is put before the model is looked
// at, so a run with model.poisson uses up one answer as well and then ignores it. Any answer but B
// or b means Polya, a blank included.
void ask_statistics(Io& io, Settings& s) {
  const char answer = io.keyboard.ask_answer(Record().slash().lit(" Distribution binomial or Polya? (B/P) "),
                                             "the answer to the statistics question (B or P)");
  if (s.model.poisson) {
    io.report.put(Record().X(1).lit("*** Distribution Poisson"));
    s.PAR3 = PAR3_POISSON;
  } else if (answer == 'B' || answer == 'b') {
    io.report.put(Record().X(1).lit("*** Distribution binomial"));
    s.PAR3 = 1.0f;
  } else {
    io.report.put(Record().X(1).lit("*** Distribution Polya"));
    s.PAR3 = -1.0f;
  }
}

// Birks's law divides by 1 + kB dE/dx: a negative kB has no physical meaning
// and can make that vanish, so it is asked again.
double ask_kb(Io& io, std::int32_t K1) {
  // The prompt has no leading blank: its "=" is consumed as carriage control.
  const Record prompt = Record().lit("==>  A new value of kB(").I(1, K1).lit(") = ");
  for (;;) {
    const double v = io.keyboard.ask_real64(prompt, "a kB value [cm/MeV]");
    // Zero is accepted, since the divisor is then exactly 1. A NaN fails this comparison too and
    // is asked for again.
    if (v >= 0) return v;
    io.screen.put(Record().lit(" *** A kB value cannot be negative: a value of zero or more [cm/MeV] is expected."));
  }
}

// The defaults are loaded once, before the loop, so a list typed after N is what the next round
// shows and asks about. Only slots 1 to 5 are set here, although NKB comes from the defaults as
// well.
void ask_kb_list(Io& io, Settings& s) {
  s.NKB = DEFAULTS.NKB;
  for (std::int32_t K = 1; K <= 5; ++K) s.KB(K) = DEFAULTS.KB(K);
  for (;;) {
    Record list;
    list.slash().lit(" Following values of the kB parameter are chosen for interpolation:").slash().X(1);
    for (std::int32_t K = 1; K <= 5; ++K) list.F(8, 4, s.KB(K));
    list.slash().X(1).lit("==>  Do you accept above values ? (Y/N) ");
    const char answer = io.keyboard.ask_answer(list, "the answer to the kB list question (Y or N)");
    // Only a no rejects the list; every other answer accepts it as shown.
    if (!is_no(answer)) return;
    // A rejected list is typed again in full, even if a single value was wrong.
    for (std::int32_t K1 = 1; K1 <= 5; ++K1) s.KB(K1) = ask_kb(io, K1);
  }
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

// The integer is stored without a range check: 7, for example, is kept in IPRINT and gets the
// legend like 1 and 3.
void ask_printing_option(Io& io, Settings& s) {
  const Record prompt = Record()
                            .slash().lit(" ==>  Select the printing option:")
                            .slash().X(6).lit("- tables and diagrams for all kB values            (1) ")
                            .slash().X(6).lit("- diagrams but not tables for all kB values        (2) ")
                            .slash().X(6).lit("- table and diagram only for interpolated kB value (3) ");
  s.IPRINT = io.keyboard.ask_int32(prompt, "the printing option (1, 2 or 3)");
  // Option 2 prints no tables, so the legend of their columns is left out.
  if (s.IPRINT != 2) legend_A(io);
}

}  // namespace

// The order of these calls is the order in which the answers are read: statistics, kB list,
// printing option. Prepared answers have to follow it.
void ask_calculation_settings(Io& io, Settings& s) {
  echo_fixed_values(io, s);
  ask_statistics(io, s);
  ask_kb_list(io, s);
  if (s.IEFF == 2) {
    legend_T(io);
    // IPRINT keeps whatever value it had, because this job is never asked for it.
    return;
  }
  ask_printing_option(io, s);
}

// The path is passed as a reference into s itself, and choose_from_table opens it anew on every
// pass. Nothing called on the way may therefore assign s.table, or a later pass would read another
// file.
void PARAM(Io& io, Settings& s) { PARAM(io, s, s.table); }

// The table comes first: if it cannot be used or the user stops there, the exception leaves before
// any calculation setting is echoed or asked.
void PARAM(Io& io, Settings& s, const std::string& table_path) {
  choose_from_table(io, s, table_path);
  ask_calculation_settings(io, s);
}

}  // namespace orv
