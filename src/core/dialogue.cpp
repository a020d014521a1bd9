/*
 * Turns what is typed at the keyboard into the decisions a run needs. Most questions go to
 * keyboard_ with their prompt and a text naming the expected answer, while headings, refusals and
 * the stop question after a missing file go to screen_. Some questions are repeated until the
 * answer fits; others accept any reply and let one letter decide. Nothing is remembered from one
 * call to the next, so the caller keeps the results and the order of the questions.
 */
#include "core/dialogue.h"

namespace orv {

namespace {

// The numbers printed in this text are the ones report_sink accepts and casts, so text, test and
// ReportSink must change together.
const Record OUTPUT_QUESTION = Record()
                                   .slash()
                                   .X(1)
                                   .lit("==>  Print the results of calculation   (1)")
                                   .slash()
                                   .X(6)
                                   .lit("or save them in a file CALC.RES ?  (2) ");

// As with the output question, (1) and (2) here become the values of Job without any translation
// between them.
const Record JOB_QUESTION = Record()
                                .slash()
                                .X(1)
                                .lit("==>  Calculation of the solution radioactive concentration  (1)")
                                .slash()
                                .X(6)
                                .lit("or the theoretical counting efficiency only?")
                                .X(11)
                                .lit("(2) ");

}  // namespace

ReportSink DialogueDecisions::report_sink() {
  for (;;) {
    // The range test comes before the cast: a 3 goes round the loop again and never becomes a
    // ReportSink.
    const std::int32_t choice = keyboard_.ask_int32(OUTPUT_QUESTION, "the answer to the output question (1 or 2)");
    if (choice == 1 || choice == 2) return ReportSink(choice);
  }
}

void DialogueDecisions::sink_refused(const std::string& error) { screen_.put(Record().lit(" *** ").lit(error)); }

Job DialogueDecisions::job() {
  for (;;) {
    const std::int32_t choice = keyboard_.ask_int32(JOB_QUESTION, "the answer to the job question (1 or 2)");
    if (choice == 1 || choice == 2) return Job(choice);
  }
}

bool DialogueDecisions::reads_background() {
  // The default is the reverse of the one in takes: a stray letter such as X reads the background
  // file here, but leaves a list entry untaken there.
  return !is_no(keyboard_.ask_answer(
      Record().slash().lit(" ==>  Do you want to read the file with a background counts ? (Y/N) "),
      "the answer to the background question (Y/N)"));
}

// The two prompts differ so that the user knows which file is wanted. The name is returned without
// a look at the disk; a file that is not there is dealt with by file_missing.
std::string DialogueDecisions::file_name(CountingFile which) {
  if (which == CountingFile::background)
    return keyboard_.ask_file_name(
        Record().slash().lit(" ==>  Name of the input data set file with a background counts: "),
        "the name of the background file");
  return keyboard_.ask_file_name(
      Record().slash().lit(" ==>  Name of the input data set file with a set of sources counts: "),
      "the name of the sources file");
}

void DialogueDecisions::file_missing() {
  screen_.put(Record().slash().lit(" ==>  Do you want to STOP the program ? (Y/N)"));
  // The question is already on the screen, so the answer is read without a prompt. Any reply but Y
  // or y returns normally, and the caller goes on.
  stop_if_yes(keyboard_.answer("the answer to the stop question (Y/N)"), EXIT_FAILURE_INPUT);
}

void DialogueDecisions::offering(TableList list) {
  // Asks nothing itself: the entries and their answers follow through takes.
  screen_.put(list == TableList::nuclides
                  ? Record().slash().X(1).lit("==>  Select the radionuclide for calculation (by \"Y\")").slash()
                  : Record().slash().X(1).lit("==>  Select the scintillator (by \"Y\"):").slash());
}

bool DialogueDecisions::takes(TableList list, std::int32_t I, std::string_view name) {
  if (list == TableList::nuclides)
    return is_yes(keyboard_.ask_answer(Record().X(10).I(2, I).lit(")").A(10, name).lit("  "),
                                       "the answer to the nuclide selection"));
  return is_yes(
      keyboard_.ask_answer(Record().X(1).I(2, I).lit(")").A(70, name), "the answer to the scintillator selection"));
}

void DialogueDecisions::none_taken(TableList list) {
  // The two questions differ by a trailing blank, as they always have.
  const char* question = list == TableList::nuclides ? "==>  Do you want to STOP the program ? (Y/N) "
                                                     : "==>  Do you want to STOP the program ? (Y/N)";
  // No status is passed here, unlike in file_missing, so the default of stop_if_yes applies.
  stop_if_yes(keyboard_.ask_answer(Record().slash().X(1).lit(question), "the answer to the stop question"));
}

Statistics DialogueDecisions::statistics() {
  const char answer = keyboard_.ask_answer(Record().slash().lit(" Distribution binomial or Polya? (B/P) "),
                                           "the answer to the statistics question (B or P)");
  // There is no second try: a mistyped V selects Polya just as P does.
  return answer == 'B' || answer == 'b' ? Statistics::binomial : Statistics::polya;
}

std::array<double, 5> DialogueDecisions::kb_list(const std::array<double, 5>& offered) {
  // A working copy, kept over the rounds of the outer loop: a second N starts from the values
  // typed in the first round, not from those offered.
  std::array<double, 5> KB = offered;
  for (;;) {
    // Built anew in each round so that the question shows the present contents of KB.
    Record list;
    list.slash().lit(" Following values of the kB parameter are chosen for interpolation:").slash().X(1);
    for (const double v : KB) list.F(8, 4, v);
    list.slash().X(1).lit("==>  Do you accept above values ? (Y/N) ");
    if (!is_no(keyboard_.ask_answer(list, "the answer to the kB list question (Y or N)"))) return KB;
    // K1 counts from 1 for the prompt and is lowered by one for the array. After an N, a -0.01
    // typed for kB(2) is refused and kB(2) is asked again; a 0.01 then goes into KB[1] and the
    // loop moves on to kB(3).
    for (std::int32_t K1 = 1; K1 <= 5; ++K1) {
      // The prompt has no leading blank: its "=" is consumed as carriage control.
      const Record prompt = Record().lit("==>  A new value of kB(").I(1, K1).lit(") = ");
      // Birks's law divides by 1 + kB dE/dx: a negative kB has no physical
      // meaning and can make that vanish.
      for (;;) {
        const double v = keyboard_.ask_real64(prompt, "a kB value [cm/MeV]");
        // Zero is accepted. Written this way round, the test also refuses a NaN, which v < 0 would
        // let through.
        if (v >= 0) {
          KB[std::size_t(K1 - 1)] = v;
          // Leaves the inner loop only, so the next value is asked; the whole list is shown again
          // after the fifth.
          break;
        }
        screen_.put(
            Record().lit(" *** A kB value cannot be negative: a value of zero or more [cm/MeV] is expected."));
      }
    }
  }
}

Printing DialogueDecisions::printing() {
  const Record prompt = Record()
                            .slash().lit(" ==>  Select the printing option:")
                            .slash().X(6).lit("- tables and diagrams for all kB values            (1) ")
                            .slash().X(6).lit("- diagrams but not tables for all kB values        (2) ")
                            .slash().X(6).lit("- table and diagram only for interpolated kB value (3) ");
  return Printing(keyboard_.ask_int32(prompt, "the printing option (1, 2 or 3)"));
}

double DialogueDecisions::scintillation_efficiency() {
  // L scales the photoelectrons of every energy: at zero or below there is
  // no light and every efficiency, TDCR and activity is undefined.
  const Record prompt = Record().slash().lit(" Select the scintillation efficiency (more or less 0.05) L=");
  for (;;) {
    const double L = keyboard_.ask_real64(prompt, "the scintillation efficiency L");
    // Zero is refused here, unlike for kB. A NaN fails the comparison too and is asked again.
    if (L > 0) return L;
    screen_.put(Record().lit(
        " *** The scintillation efficiency L cannot be zero or negative: a value above zero is expected."));
  }
}

Closing DialogueDecisions::closing() {
  const char REP = keyboard_.ask_answer(Record()
                                            .slash()
                                            .X(1)
                                            .lit("==>  Calculation of the theoretical counting efficiency table")
                                            .slash()
                                            .X(6)
                                            .lit("for the mean value of the interpolated kB parameter ? (Y/N) "),
                                        "the answer Y or N");
  // A plain Enter or any stray letter leads to the final table; going back for another L takes an
  // explicit N.
  return REP == 'N' || REP == 'n' ? Closing::another_L : Closing::final_table;
}

std::optional<double> DialogueDecisions::another_eta0() {
  const char REP = keyboard_.ask_answer(
      Record().slash().X(1).lit("==>  Calculation for another ETA0 value ? (Y/N) "), "the answer Y or N");
  // An empty result means that no further value is wanted. A typed 0 is still a value, so the
  // caller must test whether the result is there, not whether it is zero.
  if (REP == 'N' || REP == 'n') return std::nullopt;
  return keyboard_.ask_real64(Record().X(1).lit("==>  Give a new value of ETA0 = "), "a new value of ETA0");
}

}  // namespace orv
