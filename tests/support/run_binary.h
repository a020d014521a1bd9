// Runs the built program as a user would: in a folder of its own, with an
// answers file as standard input, and collects what it showed and wrote.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orv::testing {

// A fresh folder under the system's temporary directory, removed at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to the file `name` in the folder (bytes as given).
  void write(const std::string& name, const std::string& content) const;
  // Copies a file of the repository's examples/ folder into the folder.
  void copy_example(const std::string& name) const;
  // The bytes of a file of the folder; empty if it does not exist.
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct BinaryRun {
  int status = -1;        // exit status, or 128 + signal
  std::string out;        // the screen
  std::string err;        // standard error
  std::string report;     // CALC.RES after the run ("" if none)
};

// Runs build/orvantis in `dir` with `answers` as standard input and `args`
// as arguments; kills it after `timeout_seconds`.
BinaryRun run_orvantis(const ScratchDir& dir, const std::string& answers,
                       const std::vector<std::string>& args = {}, int timeout_seconds = 120);

// The text of a CALC.RES with its CR LF line ends turned into LF, for
// comparisons that show readable differences.
std::string lf(const std::string& crlf);

// The bytes of a file of the repository (path relative to its top).
std::string repository_file(const std::string& relative);

}  // namespace orv::testing

namespace orv::testing {

// Compares `actual` with the reviewed golden file `relative` (path from the
// repository's top) byte for byte. With ORVANTIS_UPDATE_GOLDEN=1 in the
// environment the file is written instead: review every change to a golden
// file by hand before committing it. Returns a description of the first
// difference, or "" when they agree.
std::string golden_difference(const std::string& relative, const std::string& actual);

}  // namespace orv::testing
