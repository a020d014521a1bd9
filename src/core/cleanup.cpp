/*
 * Keeps a fixed table of things to undo and works through it on an interrupt. The add_ functions
 * all fill a slot through add, and drop frees it again. The atomic kind of a slot is what the two
 * sides share: on_interrupt acts on a slot only when kind names a finished entry, then goes
 * through the table in three passes.
 */
#include "core/cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace orv::cleanup {

namespace {

enum class Kind : int { free, file, folder, child, placement, kept };

// The path buffers are part of the slot, so neither filling nor reading one needs an allocation;
// they hold at most 4095 characters and the terminator.
struct Slot {
  std::atomic<int> kind{0};
  char path[3][4096];
  pid_t pid = -1;
};

constexpr int SLOTS = 32;
Slot slots[SLOTS];

// A path too long for its buffer gives -1, just as a full table does. Unused paths are stored as
// "", which on_interrupt reads as no backup.
int add(Kind kind, const char* a, const char* b, const char* c, pid_t pid) {
  const char* paths[3] = {a, b, c};
  for (const char* p : paths)
    if (p && std::strlen(p) >= sizeof slots[0].path[0]) return -1;
  for (int i = 0; i < SLOTS; ++i) {
    int expected = int(Kind::free);
    // A slot is claimed while still unusable, filled, then marked.
    if (!slots[i].kind.compare_exchange_strong(expected, -1)) continue;
    for (int k = 0; k < 3; ++k) {
      if (paths[k]) std::strcpy(slots[i].path[k], paths[k]);
      else slots[i].path[k][0] = '\0';
    }
    slots[i].pid = pid;
    // This store must come last: until then kind is -1, which matches no case in on_interrupt, so
    // a half-copied path is never used.
    slots[i].kind.store(int(kind));
    return i;
  }
  return -1;
}

// Uses write because stdio may lock or allocate, which a signal handler must not do.
void say(const char* a, const char* b = "", const char* c = "") {
  for (const char* s : {a, b, c}) {
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, s, std::strlen(s));
  }
}

// The files of one flat folder, then the folder: getdents64 is a plain
// system call, where readdir may allocate.
void remove_folder(const char* path) {
  // With O_NOFOLLOW a symbolic link at this path is not opened, so the files of the folder it
  // points to stay.
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buf[8192];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        // Laid out as the kernel's directory record: name runs on past its declared single byte,
        // and reclen gives the step to the next record.
        struct Entry {
          ino64_t ino;
          off64_t off;
          unsigned short reclen;
          unsigned char type;
          char name[1];
        };
        const auto* e = reinterpret_cast<const Entry*>(buf + at);
        // Without AT_REMOVEDIR a subfolder is not removed, and the final rmdir then fails and
        // leaves the folder.
        if (std::strcmp(e->name, ".") != 0 && std::strcmp(e->name, "..") != 0) ::unlinkat(fd, e->name, 0);
        at += e->reclen;
      }
    }
    ::close(fd);
  }
  ::rmdir(path);
}

}  // namespace

int add_file(const char* path) { return add(Kind::file, path, nullptr, nullptr, -1); }
int add_folder(const char* path) { return add(Kind::folder, path, nullptr, nullptr, -1); }
int add_child(pid_t pid) { return add(Kind::child, nullptr, nullptr, nullptr, pid); }
int add_placement(const char* from, const char* to, const char* backup) {
  return add(Kind::placement, from, to, backup, -1);
}
int add_kept(const char* path) { return add(Kind::kept, path, nullptr, nullptr, -1); }

void drop(int slot) {
  if (slot >= 0 && slot < SLOTS) slots[slot].kind.store(int(Kind::free));
}

void on_interrupt() {
  // Children first: a gnuplot still writing into a folder would refill it.
  for (Slot& s : slots)
    if (s.kind.load() == int(Kind::child)) {
      ::kill(s.pid, SIGKILL);
      int status = 0;
      while (::waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  // The report first: what it holds is the one thing an interrupt keeps.
  for (Slot& s : slots)
    if (s.kind.load() == int(Kind::placement)) {
      struct stat st {};
      // The old report must move first, because the next rename replaces whatever stands at the
      // target. A symbolic link there is not backed up, as lstat does not see it as a regular
      // file.
      if (s.path[2][0] && ::lstat(s.path[1], &st) == 0 && S_ISREG(st.st_mode)) ::rename(s.path[1], s.path[2]);
      ::rename(s.path[0], s.path[1]);
    }
  for (Slot& s : slots) {
    switch (Kind(s.kind.load())) {
      case Kind::file: ::unlink(s.path[0]); break;
      case Kind::folder: remove_folder(s.path[0]); break;
      case Kind::kept: say("\n *** The report for the printer is kept in ", s.path[0], ".\n"); break;
      default: break;
    }
  }
}

}  // namespace orv::cleanup
