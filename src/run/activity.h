// The activity determination run over all sources of the counting data.
#pragma once

#include "core/input.h"
#include "run/worker_pool.h"
#include "core/workspace.h"

namespace orv {

// Evaluates every source at its eight kB slots, prints the per-slot tables
// and diagrams and the final results, and asks the closing question.
// Returns true when the user wants a new run with another scintillation
// efficiency; false when the final theoretical table is to follow, with
// KB(1) set to the mean zero-slope kB, NKB = 2 and IEFF = 2.
// Data the run cannot evaluate raise RunFailure naming the source and point.
// The fits of the points of one kB value run on `pool`; what is printed does
// not depend on its size.
bool activity_run(Workspace& ws, Io& io, WorkerPool& pool);

}  // namespace orv
