// Inside the analysis: a counting point's figures from its fit, shared by the
// classic and the converged analyses.
#pragma once

#include <cstdint>

#include "core/results.h"
#include "core/workspace.h"
#include "efficiency/efficiency.h"

namespace orv {

// Experimental TDCR = T/D of point IP of source IS.
double point_tdcr(const CountingData& cd, std::int32_t IP, std::int32_t IS);

// Point IP of source IS from its fit: the efficiencies, the activity D/CED
// with its uncertainty, and the fit's own figures.
PointResult point_result(const CountingData& cd, std::int32_t IS, std::int32_t IP, const FitResult& fit);

}  // namespace orv
