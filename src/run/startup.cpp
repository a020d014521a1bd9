#include "run/startup.h"

#include "core/ending.h"
#include "report/report.h"

namespace orv {

ReportOpener report_opener(const ProgramOptions& options) {
  return [printer = options.printer, file = options.report](ReportSink sink) -> Fallible<std::unique_ptr<Report>> {
    std::string error;
    std::unique_ptr<Report> report;
    if (sink == ReportSink::printer)
      report = PrinterReport::create(error, printer);
    else
      report = FileReport::create(file, error);
    if (!report) return Fault(std::move(error));
    return report;
  };
}

std::unique_ptr<Report> start_up(Screen& screen, Decisions& decisions, Settings& settings,
                                 const ReportOpener& opener) {
  put_banner(screen);
  std::unique_ptr<Report> report;
  for (;;) {
    const ReportSink sink = decisions.report_sink();
    Fallible<std::unique_ptr<Report>> opened = opener(sink);
    if (opened.ok()) {
      report = std::move(*opened);
      break;
    }
    // Without a spooler the user may still save the report. A report file
    // that cannot be written ends the run at once: asking again would let a
    // scripted job answer "1" send the report to the printer.
    if (sink == ReportSink::file) throw RunFailure(opened.fault().message());
    decisions.sink_refused(opened.fault().message());
  }
  put_banner(*report);
  settings.IEFF = decisions.job();
  return report;
}

}  // namespace orv
