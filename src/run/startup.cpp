#include "run/startup.h"

#include "core/ending.h"
#include "report/report.h"

namespace orv {

std::unique_ptr<Report> open_report(int choice, std::string& error) { return report_opener({})(choice, error); }

ReportOpener report_opener(const ProgramOptions& options) {
  return [printer = options.printer, file = options.report](int choice, std::string& error) -> std::unique_ptr<Report> {
    if (choice == 1) return PrinterReport::create(error, printer);
    return FileReport::create(file, error);
  };
}

std::unique_ptr<Report> start_up(Screen& screen, Answers& keyboard, Settings& settings,
                                 const ReportOpener& opener) {
  put_banner(screen);

  const Record output_question = Record()
                                     .slash()
                                     .X(1)
                                     .lit("==>  Print the results of calculation   (1)")
                                     .slash()
                                     .X(6)
                                     .lit("or save them in a file CALC.RES ?  (2) ");
  std::unique_ptr<Report> report;
  while (!report) {
    const std::int32_t choice = keyboard.ask_int32(output_question, "the answer to the output question (1 or 2)");
    if (choice != 1 && choice != 2) continue;
    std::string error;
    report = opener(choice, error);
    if (!report) {
      // Without a spooler the user may still save the report: say so and
      // ask again. A CALC.RES that cannot be written ends the run at once:
      // asking again would let a scripted job answer "1" send the report to
      // the printer.
      if (choice != 1) throw RunFailure(error);
      screen.put(Record().lit(" *** ").lit(error));
    }
    settings.NOUT = choice == 1 ? 7 : 8;
  }

  put_banner(*report);

  const Record job_question = Record()
                                  .slash()
                                  .X(1)
                                  .lit("==>  Calculation of the solution radioactive concentration  (1)")
                                  .slash()
                                  .X(6)
                                  .lit("or the theoretical counting efficiency only?")
                                  .X(11)
                                  .lit("(2) ");
  do {
    settings.IEFF = keyboard.ask_int32(job_question, "the answer to the job question (1 or 2)");
  } while (settings.IEFF != 1 && settings.IEFF != 2);
  return report;
}

}  // namespace orv
