// The program as a function of its arguments and streams, so that whole
// dialogues can be driven in-process.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/results.h"
#include "run/startup.h"

namespace orv {

struct ProgramStreams {
  std::istream& in;    // the keyboard
  std::ostream& out;   // the screen
  std::ostream& err;   // messages about input errors and failures
  bool input_echoed;   // the keyboard is a terminal that echoes the answers
};

// Runs the program: `args` are the command-line arguments without the
// program name. Without arguments: the whole dialogue. "--help" and
// "--version" print and return 0; any other argument is refused with status
// EXIT_USAGE. Returns the exit status (see ending.h).
// `opener` replaces the report stream of the command line (tests keep the
// report in memory); empty: the printer, or the file of --report or the
// measurement file (CALC.RES by default).
// `threads` sizes the pool of the activity run's fits when --threads is not
// given (0: one per hardware thread); nothing printed depends on it.
// `results`, when given, receives what the run computed, also when it ends
// early (a refused source, an interrupted dialogue). The outputs beside the
// report that the options ask for (results file, CSV, figures, HTML) are
// written from it when the run ends, whatever its ending.
int run_program(const std::vector<std::string>& args, ProgramStreams streams,
                const ReportOpener& opener = {}, unsigned threads = 0, Results* results = nullptr);

}  // namespace orv
