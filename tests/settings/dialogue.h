// What the settings tests share: a dialogue driven from a string of answers,
// and small data tables written to a temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "memory_dialogue.h"
#include "text_lines.h"

namespace orv::test {

using orv::testing::Dialogue;

// A directory of its own for each test, removed with its files afterwards.
class TableDir {
 public:
  TableDir() {
    std::string tmpl = ::testing::TempDir() + "orvantis_settings_XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary directory";
    dir_ = tmpl;
  }
  ~TableDir() {
    ::unlink(path().c_str());
    ::rmdir(dir_.c_str());
  }
  TableDir(const TableDir&) = delete;
  TableDir& operator=(const TableDir&) = delete;

  // Writes the table and returns its path, a file named DONNE.TAB.
  const std::string& write(const std::string& text) {
    std::ofstream(path(), std::ios::binary) << text;
    return path();
  }
  const std::string& path() const {
    path_ = dir_ + "/DONNE.TAB";
    return path_;
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  mutable std::string path_;
};

using orv::testing::count;
using orv::testing::padded;

}  // namespace orv::test
