#include "run/startup.h"

#include "core/ending.h"
#include "report/report.h"

namespace orv {

ReportOpener report_opener(const ProgramOptions& options) {
  return [printer = options.printer, file = options.report](ReportSink sink,
                                                            std::string& error) -> std::unique_ptr<Report> {
    if (sink == ReportSink::printer) return PrinterReport::create(error, printer);
    return FileReport::create(file, error);
  };
}

std::unique_ptr<Report> start_up(Screen& screen, Decisions& decisions, Settings& settings,
                                 const ReportOpener& opener) {
  put_banner(screen);
  std::unique_ptr<Report> report;
  while (!report) {
    const ReportSink sink = decisions.report_sink();
    std::string error;
    report = opener(sink, error);
    if (report) break;
    // Without a spooler the user may still save the report. A report file
    // that cannot be written ends the run at once: asking again would let a
    // scripted job answer "1" send the report to the printer.
    if (sink == ReportSink::file) throw RunFailure(error);
    decisions.sink_refused(error);
  }
  put_banner(*report);
  settings.IEFF = decisions.job();
  return report;
}

}  // namespace orv
