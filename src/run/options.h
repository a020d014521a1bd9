// What the command line (and a measurement file) chooses beside the dialogue.
// The defaults are the classic program: DONNE.TAB and CALC.RES in the current
// folder, every core, the printer's default destination, no new outputs.
#pragma once

#include <string>

namespace orv {

struct ProgramOptions {
  std::string table = "DONNE.TAB";   // the data table
  std::string report = "CALC.RES";   // the report file, when the report goes to a file
  std::string printer;               // spooler destination (lp -d); empty: its default
  unsigned threads = 0;              // fits in parallel; 0: one per hardware thread
  // New outputs beside the report; empty: not written.
  std::string results;               // results file (JSON)
  std::string csv;                   // folder of CSV tables
  std::string figures;               // folder of figures
  std::string html;                  // HTML report
};

}  // namespace orv
