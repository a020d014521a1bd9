// orvantis-sim: simulated counting files for orvantis, from a known truth.
#include <iostream>
#include <string>
#include <vector>

#include "sim/sim.h"

int main(int argc, char** argv) {
  return orv::sim::sim_main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
