#include "run/program.h"

#include <memory>

#include "core/ending.h"
#include "run/jobs.h"

namespace orv {

namespace {

const char* const STOP_TEXT = "Stop - Program terminated.";

const char* const USAGE =
    "Usage: orvantis [--printer NAME]\n"
    "       orvantis < answers.txt\n"
    "\n"
    "ORVANTIS turns the counts of a three-photomultiplier liquid scintillation\n"
    "counter into the activity concentration of a solution by the TDCR method,\n"
    "or prints theoretical counting efficiencies. Every choice is made in the\n"
    "dialogue, answered at the keyboard or, line by line, from a file given as\n"
    "standard input.\n"
    "\n"
    "Reads, from the current directory: DONNE.TAB (nuclides and scintillators)\n"
    "and the background and sources counting files named in the dialogue.\n"
    "Writes the report to CALC.RES in the current directory (replaced at every\n"
    "run, the previous one kept as CALC.RES~) or to the printer through the\n"
    "print spooler lp.\n"
    "\n"
    "  --printer NAME  send a printed report to the printer NAME (lp -d NAME)\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

}  // namespace

int run_program(const std::vector<std::string>& args, ProgramStreams streams,
                const ReportOpener& opener, unsigned threads, Results* results) {
  ProgramOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (args.size() == 1 && a == "--help") {
      streams.out << USAGE;
      return EXIT_NORMAL;
    }
    if (args.size() == 1 && a == "--version") {
      streams.out << "orvantis " << ORVANTIS_VERSION << '\n';
      return EXIT_NORMAL;
    }
    if (a == "--printer" && i + 1 < args.size()) {
      options.printer = args[++i];
    } else if (a.rfind("--printer=", 0) == 0) {
      options.printer = a.substr(10);
    } else if (a == "--printer") {
      streams.err << "orvantis: --printer needs the name of a printer (see orvantis --help)\n";
      return EXIT_USAGE;
    } else {
      streams.err << "orvantis: unexpected argument \"" << a << "\" (see orvantis --help)\n";
      return EXIT_USAGE;
    }
  }

  Screen screen(streams.out, streams.input_echoed);
  Keyboard keyboard(streams.in, screen);
  auto ws = std::make_unique<Workspace>();
  Results own;
  Results& res = results ? *results : own;
  Notices notices(screen, streams.err, res.warnings);
  std::unique_ptr<Report> report;
  int status = EXIT_NORMAL;
  const auto fail = [&](const std::string& text) {
    screen.finish();
    streams.err << " *** " << text << '\n';
    streams.err.flush();
    status = EXIT_FAILURE_INPUT;
  };
  try {
    report = start_up(screen, keyboard, ws->settings, opener ? opener : report_opener(options));
    Io io{screen, keyboard, *report, &notices};
    run_job(*ws, io, res, threads);
    screen.message(STOP_TEXT);
  } catch (const UserStop& stop) {
    screen.message(STOP_TEXT);
    status = stop.status;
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
