// The simulator draws its counts with the program's own generator and
// Poisson sampler.
#pragma once

#include "core/random.h"

namespace orv::sim {

using orv::log_factorial;
using orv::poisson;
using orv::splitmix64;
using orv::Xoshiro256;

}  // namespace orv::sim
