// The activity run: the analysis of the sources laid out as it goes, the
// final results and the closing question.
#pragma once

#include "core/input.h"
#include "core/results.h"
#include "core/worker_pool.h"
#include "core/workspace.h"

namespace orv {

// The activity run: source by source, computes it and prints it (the source
// heading, for every slot the interpolation warnings, the fit lines on the
// screen and DESSIN), each slot on the report as soon as it is complete,
// source IS + 2 begun only once source IS is on the report; then the final
// results. The fits of the steps of two sources
// share the pool without waiting for each other; the report and the screen
// do not depend on the pool's size. The run is appended to
// results.runs as it goes, its iteration-limit events and dropped
// interpolation points to results.warnings.
// A source that cannot be evaluated raises RunFailure with its message,
// after everything before it has been printed.
void activity_run(Workspace& ws, Io& io, WorkerPool& pool, Results& results);

}  // namespace orv
