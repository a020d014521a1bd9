// The theoretical-efficiency job: efficiencies, TDCR and photoelectron number
// for a series of figures of merit at each kB value, then for figures of
// merit the user types.
#pragma once

#include "core/input.h"
#include "core/results.h"
#include "core/workspace.h"

namespace orv {

// Tabulates kB slots 1 .. NKB - 1 of ws.settings.KB: 22 rows per kB value
// from starting_figure_of_merit(EMAX) down, then one row per kB value for
// every figure of merit the user gives, until the user declines another.
// Each table's rows are appended to results.theoretical as they are printed.
// Returns at the normal end of the program. Needs the spectrum tables EB,
// SPEB of the chosen nuclide. A kB value outside the quenching model raises
// RunFailure.
void theoretical_mode(Workspace& ws, Io& io, Results& results);

}  // namespace orv
