#include "run/program.h"

#include <memory>

#include "core/ending.h"
#include "run/jobs.h"

namespace orv {

namespace {

const char* const STOP_TEXT = "Stop - Program terminated.";

const char* const USAGE =
    "Usage: orvantis\n"
    "       orvantis < answers.txt\n"
    "\n"
    "ORVANTIS turns the counts of a three-photomultiplier liquid scintillation\n"
    "counter into the activity concentration of a solution by the TDCR method,\n"
    "or prints theoretical counting efficiencies. It takes no arguments: every\n"
    "choice is made in the dialogue, answered at the keyboard or, line by line,\n"
    "from a file given as standard input.\n"
    "\n"
    "Reads, from the current directory: DONNE.TAB (nuclides and scintillators)\n"
    "and the background and sources counting files named in the dialogue.\n"
    "Writes the report to CALC.RES in the current directory (replaced at every\n"
    "run) or to the printer through the print spooler lp.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int run_program(const std::vector<std::string>& args, ProgramStreams streams,
                const ReportOpener& opener, unsigned threads, Results* results) {
  if (!args.empty()) {
    if (args.size() == 1 && args[0] == "--help") {
      streams.out << USAGE;
      return EXIT_NORMAL;
    }
    if (args.size() == 1 && args[0] == "--version") {
      streams.out << "orvantis " << ORVANTIS_VERSION << '\n';
      return EXIT_NORMAL;
    }
    streams.err << "orvantis: unexpected argument \"" << args[0]
                << "\"; the program takes no arguments (see orvantis --help)\n";
    return EXIT_USAGE;
  }

  Screen screen(streams.out, streams.input_echoed);
  Keyboard keyboard(streams.in, screen);
  auto ws = std::make_unique<Workspace>();
  Results own;
  Results& res = results ? *results : own;
  std::unique_ptr<Report> report;
  int status = EXIT_NORMAL;
  const auto fail = [&](const std::string& text) {
    screen.finish();
    streams.err << " *** " << text << '\n';
    streams.err.flush();
    status = EXIT_FAILURE_INPUT;
  };
  try {
    report = start_up(screen, keyboard, ws->settings, opener);
    Io io{screen, keyboard, *report, &streams.err};
    run_job(*ws, io, res, threads);
    screen.message(STOP_TEXT);
  } catch (const UserStop&) {
    screen.message(STOP_TEXT);
  } catch (const StopWithMessage& stop) {
    screen.put(Record().lit(stop.message));
    screen.finish();
    status = stop.status;
  } catch (const InputError& e) {
    fail(std::string("Input error: ") + e.what() + ".");
  } catch (const RunFailure& e) {
    fail(std::string(e.what()) + ".");
  }
  if (report) {
    try {
      report->close();
    } catch (const RunFailure& e) {
      fail(std::string(e.what()) + ".");
    }
  }
  return status;
}

}  // namespace orv
