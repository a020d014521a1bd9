// Start-up: the banner, the choice of the report stream and of the job.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/fault.h"
#include "core/input.h"
#include "core/output.h"
#include "core/workspace.h"
#include "run/options.h"

namespace orv {

// Opens the report stream where the report goes, or says why it cannot.
using ReportOpener = std::function<Fallible<std::unique_ptr<Report>>(ReportSink sink)>;

// The opener of the real program: the print spooler with the printer
// destination, or the report file, that the options name.
ReportOpener report_opener(const ProgramOptions& options);

// Shows the banner, takes where the report goes (taken again, when the print
// spooler cannot be started, if the decisions say so), writes the banner as
// the report's first record and takes the job into IEFF; returns the open
// report stream. Throws RunFailure with the opener's error when the report
// file cannot be opened.
std::unique_ptr<Report> start_up(Screen& screen, Decisions& decisions, Settings& settings,
                                 const ReportOpener& opener);

}  // namespace orv
