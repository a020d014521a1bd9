// The set-up sequence and the job chosen at start-up.
#pragma once

#include <memory>
#include <string>

#include "core/input.h"
#include "core/results.h"
#include "core/worker_pool.h"
#include "core/workspace.h"

namespace orv {

// The inputs of the last activity run that its results do not hold.
struct KeptRun {
  RawCounts raw;
  Settings settings;  // as the run started: its L, kB values and printing option
};

// Runs the set-up sequence and then the job in ws.settings.IEFF. Returns at
// the normal end of the program; the other endings are thrown (see ending.h).
// The activity run's fits run on `pool`, made when an activity run first
// asks for it, so a theoretical job starts no thread (or on a pool of
// `threads` threads, 0: one per hardware thread); the output does not depend
// on its size.
// `results` receives what the job computed as it goes (the activity runs, the
// theoretical tables, the warnings, the settings as inputs), so that it holds
// everything computed before an ending that is thrown.
// `kept`, when given, receives what a later uncertainty budget needs beyond
// the results: every count the counting files held, and the settings each
// activity run started with (those of the last run when the job ends).
void run_job(Workspace& ws, Io& io, Results& results, PoolOnDemand& pool, KeptRun* kept = nullptr);

// A workspace set up for `plan`: its table (the bytes a check read, when
// given, for the run to choose from the same), its model and corrections.
std::unique_ptr<Workspace> workspace_of(const Plan& plan, std::shared_ptr<const std::string> table_bytes = nullptr,
                                        const std::string& table_sha256 = "");
void run_job(Workspace& ws, Io& io, Results& results, unsigned threads = 0, KeptRun* kept = nullptr);

}  // namespace orv
