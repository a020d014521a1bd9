// Scratch folders of the tests: a fresh folder per use, removed with its
// files afterwards, and a scoped working directory for code that opens
// plain relative names (DONNE.TAB, the counting files, CALC.RES).
#pragma once

#include <filesystem>
#include <string>

namespace orv::testing {

// A fresh folder under the system's temporary directory, removed at the end
// (made writable first, so a test that took the permissions away leaves
// nothing behind).
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` in the folder, as a string.
  std::string at(const std::string& name) const { return (path_ / name).string(); }
  // Writes `content` to the file `name` in the folder (bytes as given) and
  // returns its path.
  std::string write(const std::string& name, const std::string& content) const;
  // Copies a file (or a folder, whole) of the repository's examples/ folder
  // into the folder.
  void copy_example(const std::string& name) const;
  // The bytes of a file of the folder; empty if it does not exist.
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// `dir` is the working directory from construction to the end of the scope;
// then the one before it is again.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path home_;
};

// The bytes of a file; empty if it cannot be read.
std::string file_bytes(const std::filesystem::path& path);

// Every entry below `dir` (links not followed) with its kind and bytes, in
// name order: two folders with the same text hold the same files.
std::string folder_bytes(const std::filesystem::path& dir);

}  // namespace orv::testing
