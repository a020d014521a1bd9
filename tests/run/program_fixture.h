// What the tests of the built program share: a folder with the shipped data
// table and sample counting files, the answers of the activity job on them,
// and the report records of its set-up, in order.
#pragma once

#include <string>

#include "run_binary.h"
#include "text_lines.h"

namespace orv::testing {

// A scratch folder holding DONNE.TAB, small-bkg.dat and small-src.dat.
inline void copy_examples(const ScratchDir& dir) {
  for (const char* name : {"DONNE.TAB", "small-bkg.dat", "small-src.dat"}) dir.copy_example(name);
}

// The answers of the activity job, step by step: report to CALC.RES, the
// activity job and a background file; then the sources file; then H-3 and
// the first scintillator, Polya statistics, the default kB values and
// printing option 1.
inline const std::string START = "2\n1\nY\nsmall-bkg.dat\n";
inline std::string with_sources(const std::string& name) { return START + name + "\n"; }
inline const std::string TO_SOURCES = with_sources("small-src.dat");
inline const std::string SETTINGS = "Y\nY\nP\nY\n1\n";

// The report of that dialogue, record by record (LF line ends).
inline const std::string BANNER = " >>>>   PROGRAM ORVANTIS   <<<<\n";
inline const std::string BACKGROUND_HEADER =
    "\n ** 12.03.2024    (H3BKG-0312  ) " +
    padded("Background, blank vial with 10 mL of scintillator, 4 defocusing points", 80) + "\n";
inline const std::string SOURCES_HEADER =
    "\n ** 12.03.2024    (H3SOL-0312  ) " +
    padded("Tritiated water, 2 sources, 4 defocusing points", 80) + "\n";
inline std::string name_box(const std::string& NUCL) {
  return "\n **************\n *            *\n *   " + padded(NUCL, 9) +
         "*\n *            *\n **************\n\n";
}
inline const std::string H3_BOX = name_box("H-3");
inline const std::string SCINTILLATOR =
    " Scintillator: " + padded("Toluene + PPO 4 g/L, 10 mL in a 20 mL glass vial", 70) + "\n";
inline const std::string SETTINGS_POLYA =
    " DEL = .00000001  - the admissible difference between calculated and\n"
    "                    experimental TDCR value\n"
    " NCAN =  500      - the number of intervals in beta spectrum\n"
    " *** Distribution Polya\n";
inline const std::string LEGEND_A =
    "\n"
    "    A      - counting point activity [kBq/g]\n"
    "    SIGMA  - counting point activity uncertainty (standard deviation)\n"
    "    ETA0   - figure of merit [photoelectrons/keV]\n"
    "    PHEL   - number of photoelectrons in the detector\n"
    "    DIFF   - test of mutual relation of the counting channels\n"
    "    TDCR   - experimental TDCR parameter\n"
    "    AB, BC, CA, T, D - mean counting rate in a given counting channel\n"
    "                       per source mass [cps/mg]\n"
    "    effAB, effBC, effAC, effT, effD - counting efficiencies of\n"
    "                                      counting channels\n";

// Standard error after an input error.
inline std::string input_error(const std::string& message) { return " *** Input error: " + message + ".\n"; }
// Standard error after an error in a file: its place first, nothing before it.
inline std::string file_error(const std::string& message) { return message + ".\n"; }

// Standard error for a notice, while the run goes on.
inline std::string notice(const std::string& text) { return " *** Note: " + text + ".\n"; }

}  // namespace orv::testing
