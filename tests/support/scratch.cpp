/*
 * Reads files and folder trees into strings that tests can compare, and ties a folder on disk and
 * the process's working directory to the lifetime of an object. The constructors use the throwing
 * filesystem calls, so a failed setup stops the test at once. The destructors pass an error_code
 * instead and carry on, because an exception leaving a destructor ends the program.
 */
#include "scratch.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace orv::testing {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string folder_bytes(const fs::path& dir) {
  std::vector<std::string> entries;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), dir);
    // Links are tested first because is_directory() follows them: a link to a folder would
    // otherwise be listed as a folder.
    if (it->is_symlink()) entries.push_back(rel.string() + " -> " + fs::read_symlink(it->path()).string());
    else if (it->is_directory()) entries.push_back(rel.string() + "/");
    else entries.push_back(rel.string() + ":\n" + file_bytes(it->path()));
  }
  // Directory iteration has no specified order, so equal folders compare equal only after sorting.
  std::sort(entries.begin(), entries.end());
  std::string all;
  for (const std::string& e : entries) all += e + "\n";
  return all;
}

ScratchDir::ScratchDir(const std::string& tag) {
  static int counter = 0;
  // The process id keeps test programs running side by side apart, the counter the folders of one
  // process.
  path_ = fs::temp_directory_path() /
          ("orvantis-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Process ids are reused, so a folder of this name may remain from a run that was killed.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string ScratchDir::write(const std::string& name, const std::string& content) const {
  std::ofstream(path_ / name, std::ios::binary) << content;
  return at(name);
}

void ScratchDir::copy_example(const std::string& name) const {
  // A folder of examples (a set of measurements of its own) comes whole.
  fs::copy(fs::path(ORVANTIS_SOURCE_DIR) / "examples" / name, path_ / name,
           fs::copy_options::overwrite_existing | fs::copy_options::recursive);
}

std::string ScratchDir::read(const std::string& name) const { return file_bytes(path_ / name); }

WorkingDirectory::WorkingDirectory(const fs::path& dir) : home_(fs::current_path()) {
  fs::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ec;
  fs::current_path(home_, ec);
}

}  // namespace orv::testing
