// After the job: the result a laboratory takes from the run, whether it may
// be signed, where the run came from, and what a person at a terminal sees
// of it.
#pragma once

#include <ostream>
#include <string>

#include "core/results.h"

namespace orv {

// Fills the run time, the version, the measurement file (path and SHA-256,
// none when `measurement` is empty), the headline and the sources'
// consistency of `res`; with `common_kB` every source's activity at one kB
// (from the converged analysis's slots when there is one).
void conclude(Results& res, const std::string& measurement, bool common_kB);

struct SummaryChoice {
  bool summary = false;      // the short summary on `out` (a terminal, or --quiet)
  bool consistency = false;  // the kB line after the classic screen (asked for by a new key)
  bool reasons = false;      // each reason not to sign on `err`
};

// Lays out what `choice` asks on `out` and `err`.
void say_result(const Results& res, const SummaryChoice& choice, std::ostream& out, std::ostream& err);

}  // namespace orv
