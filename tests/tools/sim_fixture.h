// What the simulator tests share: each test runs in a scratch directory of
// its own holding a copy of the shipped data table, and calls the simulator
// in-process as the command line would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"
#include "sim/sim.h"

namespace orv::testing {

namespace fs = std::filesystem;

struct SimRun {
  int status = -1;
  std::string out, err;
};

inline SimRun simulate(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  SimRun r;
  r.status = sim::sim_main(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// A command line with more options after it; a later option overrides.
inline std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class InScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.copy_example("DONNE.TAB");
    here_ = std::make_unique<orv::testing::WorkingDirectory>(dir_.path());
  }
  void TearDown() override { here_.reset(); }
  // The bytes of a file of the scratch directory; empty if it does not exist.
  std::string read(const std::string& name) const { return dir_.read(name); }

 private:
  orv::testing::ScratchDir dir_{"sim"};
  std::unique_ptr<orv::testing::WorkingDirectory> here_;
};

}  // namespace orv::testing
