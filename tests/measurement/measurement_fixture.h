// The fixture of the measurement-file tests: a scratch folder with the files
// a tritium measurement names, and the file read or refused there.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/ending.h"
#include "measurement/measurement.h"
#include "run_binary.h"

namespace orv {

using orv::testing::ScratchDir;

// A tritium measurement with every file it names beside it.
const std::string kValid =
    "job = \"activity\"\n"
    "nuclide = \"H-3\"\n"
    "scintillator = \"toluene\"\n"
    "statistics = \"binomial\"\n"
    "L = 0.05\n"
    "\n"
    "[counting]\n"
    "sources = \"h3-src.dat\"\n";

class MeasurementFile : public ::testing::Test {
 protected:
  MeasurementFile() : dir_("measurement") {
    for (const char* f : {"DONNE.TAB", "h3-src.dat", "h3-bkg.dat"}) dir_.copy_example(f);
  }
  Measurement read(const std::string& text, const std::string& name = "m.toml") {
    dir_.write(name, text);
    return read_measurement((dir_.path() / name).string());
  }
  // The message of the refusal, with the scratch folder's path left out.
  std::string refusal(const std::string& text) {
    try {
      read(text);
    } catch (const InputError& e) {
      std::string m = e.what();
      const std::string folder = dir_.path().string() + "/";
      for (auto at = m.find(folder); at != std::string::npos; at = m.find(folder)) m.erase(at, folder.size());
      return m;
    }
    return "(accepted)";
  }
  ScratchDir dir_;
};

}  // namespace orv
