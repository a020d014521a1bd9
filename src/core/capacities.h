// Capacities of the run, the channel numbers, and the small array types the
// physics routines take. The report layouts were built for these sizes.
#pragma once

#include <cstdint>

#include "core/fixed.h"

namespace orv {

inline constexpr std::int32_t NCHANNEL = 5;   // AB, BC, AC, T, D
inline constexpr std::int32_t MAXPOINT = 30;  // counting points per source
inline constexpr std::int32_t MAXSOURCE = 12;
inline constexpr std::int32_t MAXSLOT = 8;    // 5 listed kB values + 3 derived
inline constexpr std::int32_t MAXBIN = 10000;  // spectrum bins (500 in the classic model)
inline constexpr std::int32_t MAXREP = 15;    // repetitions per point

// Channel numbers, the same everywhere: counting data, rate tables, efficiencies.
inline constexpr std::int32_t CH_AB = 1, CH_BC = 2, CH_AC = 3, CH_T = 4, CH_D = 5;

// One value per spectrum bin, 1..NCAN.
using Bins = Fixed<double, MAXBIN>;
// One value per counting point of the current source, 1..NP.
template <class T>
using PerPoint = Fixed<T, MAXPOINT>;
// One value per source, 1..NS.
template <class T>
using PerSource = Fixed<T, MAXSOURCE>;
// kB slot x source tables, (K, IS).
using SlotBySource = Fixed<double, MAXSLOT, MAXSOURCE>;
// Channel x point x source rate tables, (c, p, s).
using RateTable = Fixed<float, NCHANNEL, MAXPOINT, MAXSOURCE>;

}  // namespace orv
