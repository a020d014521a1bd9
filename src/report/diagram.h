// The character diagram of one source at one kB value: activity (down the
// page) against measured TDCR (across), drawn after the point tables.
#pragma once

#include <cstdint>

#include "core/output.h"
#include "core/results.h"
#include "core/workspace.h"

namespace orv {

// The grid: 21 lines of 62 cells; cells 1..61 are TDCR columns ending at
// TDCR 1.0 in cell 61, cell 62 marks the source's mean activity.
inline constexpr std::int32_t DIAGRAM_LINES = 21;
inline constexpr std::int32_t DIAGRAM_CELLS = 62;

// Cell 1..61 of a point at TDCR X (single precision) on a scale that ends at
// MAXX with columns DELX wide: 61 - trunc((MAXX - X) / DELX), formed in double.
// With DELX = 0 (no point below 1.0), for a point above MAXX (however far) and
// for a TDCR that is not a number the cell is 61; the cell never leaves 1..61.
std::int32_t diagram_column(float X, float MAXX, float DELX);

// Draws the diagram of the points of `slot` (at most 30) of source IS on the
// screen, and first on the report when `to_report`: their activities with
// their uncertainties against their TDCR, and the slot's mean activity and
// its standard deviation in the last column. Each grid line goes to the
// report before it goes to the screen.
void draw_diagram(Report& report, Screen& screen, bool to_report, std::int32_t IS, const SlotResult& slot);

}  // namespace orv
