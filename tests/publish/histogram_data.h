// The Monte Carlo figure's data file read back: its first block holds each
// bin's centre and the trials in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace orv::testing {

// Call under ASSERT_NO_FATAL_FAILURE: a line that is not "centre count" fails.
inline void read_histogram(const std::string& dat, std::vector<std::pair<double, std::int64_t>>& bins) {
  std::istringstream text(dat);
  std::string line;
  while (std::getline(text, line) && line.rfind("# index 1", 0) != 0) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    double centre = 0;
    std::int64_t count = 0;
    ASSERT_TRUE(in >> centre >> count) << line;
    bins.push_back({centre, count});
  }
}

}  // namespace orv::testing
