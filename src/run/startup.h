// Start-up: the banner, the choice of the report stream and of the job.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/input.h"
#include "core/output.h"
#include "core/workspace.h"
#include "run/options.h"

namespace orv {

// Opens the report stream for the answer to the output question: 1 the
// printer, 2 the file "CALC.RES". Null with `error` set when it cannot.
using ReportOpener = std::function<std::unique_ptr<Report>(int choice, std::string& error)>;

// The opener of the real program: the print spooler, or CALC.RES in the
// current directory.
std::unique_ptr<Report> open_report(int choice, std::string& error);

// The same, with the printer destination and the report file the options name.
ReportOpener report_opener(const ProgramOptions& options);

// Shows the banner, asks where the report goes (asked again for any answer
// but 1 or 2, and, after the reason is shown, when the print spooler cannot
// be started), writes the banner as the report's first record and asks for
// the job (asked again for any answer but 1 or 2). Sets NOUT (7 printer,
// 8 file) and IEFF; returns the open report stream. Throws RunFailure with
// the opener's error when CALC.RES cannot be opened.
std::unique_ptr<Report> start_up(Screen& screen, Answers& keyboard, Settings& settings,
                                 const ReportOpener& opener);

}  // namespace orv
