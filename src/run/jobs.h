// The set-up sequence and the job chosen at start-up.
#pragma once

#include "core/input.h"
#include "core/results.h"
#include "core/workspace.h"

namespace orv {

// Runs the set-up sequence and then the job in ws.settings.IEFF. Returns at
// the normal end of the program; the other endings are thrown (see ending.h).
// `threads` sizes the pool of the activity run's fits (0: one per hardware
// thread); the output does not depend on it.
// `results` receives what the job computed as it goes (the activity runs, the
// theoretical tables, the warnings, the settings as inputs), so that it holds
// everything computed before an ending that is thrown.
void run_job(Workspace& ws, Io& io, Results& results, unsigned threads = 0);

}  // namespace orv
