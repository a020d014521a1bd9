// What the fuzz targets share: an in-memory file that the readers open by a
// short path, and a way to fail loudly on a broken promise. A dialogue is
// the tests' in-memory Dialogue.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "core/input.h"
#include "core/output.h"
#include "memory_dialogue.h"

namespace orv::testing {

// A file held in memory (memfd) and reachable as "/dev/fd/N", a name short
// enough for the 14 characters of a typed counting-file name.
class MemoryFile {
 public:
  explicit MemoryFile(const char* tag) : fd_(::memfd_create(tag, 0)) {
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path_ = "/dev/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the content; every open of path() reads it from the start.
  void set(std::string_view bytes) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
      if (n <= 0) std::abort();
      done += std::size_t(n);
    }
  }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// A promise of the reader's contract that does not hold: a finding.
[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
  std::abort();
}

// The first line of `data` (without its LF) and the rest after it.
inline std::pair<std::string_view, std::string_view> first_line(std::string_view data) {
  const std::size_t nl = data.find('\n');
  if (nl == std::string_view::npos) return {data, {}};
  return {data.substr(0, nl), data.substr(nl + 1)};
}

}  // namespace orv::testing
