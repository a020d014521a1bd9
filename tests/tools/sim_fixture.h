// What the simulator tests share: each test runs in a scratch directory of
// its own holding a copy of the shipped data table, and calls the simulator
// in-process as the command line would.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim.h"

namespace orv::sim::test {

namespace fs = std::filesystem;

struct SimRun {
  int status = -1;
  std::string out, err;
};

inline SimRun simulate(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  SimRun r;
  r.status = sim_main(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// A command line with more options after it; a later option overrides.
inline std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class InScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "orvantis-sim-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    home_ = fs::current_path();
    fs::copy_file(fs::path(ORVANTIS_SOURCE_DIR) / "examples" / "DONNE.TAB", dir_ / "DONNE.TAB");
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_, home_;
};

}  // namespace orv::sim::test
