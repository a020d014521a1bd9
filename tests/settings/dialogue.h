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

// Text padded with blanks to n characters, as a fixed-length text field.
inline std::string padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// How often `what` occurs in `s`.
inline std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

}  // namespace orv::test
