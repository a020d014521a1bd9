// One shipped example run as a user runs it: the built program in a folder
// of its own holding a copy of the examples, its answers file as standard
// input, and the options given.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run_binary.h"

namespace orv::testing {

inline void copy_all_examples(const ScratchDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(ORVANTIS_SOURCE_DIR) / "examples"))
    if (e.is_regular_file()) dir.copy_example(e.path().filename().string());
}

// Runs the example `name` (examples/NAME.answers) in `dir`.
inline BinaryRun run_example(const ScratchDir& dir, const std::string& name,
                             const std::vector<std::string>& args = {}) {
  copy_all_examples(dir);
  return run_orvantis(dir, dir.read(name + ".answers"), args);
}

}  // namespace orv::testing
