/*
 * Finds, starts and ends other programs. A path from find_program goes into a ChildSpec,
 * start_child spawns it and enters its pid in the cleanup registry, and the returned Child owns
 * both the pid and the registry slot. Waiting and killing both finish in forget, which gives up
 * the two together, so a pid above zero means a child not yet waited for.
 */
#include "core/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "core/cleanup.h"

extern char** environ;

namespace orv {

// With PATH set to "bin::/usr/bin" only /usr/bin is searched. The regular file test matters
// because folders usually carry the execute bit too.
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest(path ? path : "/usr/bin:/bin");
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + "/" + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

// The source gives up its pid, or its destructor would kill the child that now belongs to this
// object.
Child::Child(Child&& other) noexcept : pid_(other.pid_), slot_(other.slot_) { other.pid_ = -1, other.slot_ = -1; }

// A child already held is killed and waited for before the new one is taken over. The self test
// keeps an object from killing its own child.
Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    kill();
    pid_ = other.pid_, slot_ = other.slot_;
    other.pid_ = -1, other.slot_ = -1;
  }
  return *this;
}

Child::~Child() { kill(); }

void Child::forget() {
  cleanup::drop(slot_);
  pid_ = -1, slot_ = -1;
}

// Polls every 2 ms without blocking in waitpid. The look comes before the deadline test, so a zero
// limit still collects a child that has ended.
std::optional<int> Child::wait_for(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      const bool ended = done == pid_;
      forget();
      // 1 << 8 is 256, the wait status of a child that exited with code 1.
      return ended ? status : 1 << 8;  // lost: as a failure
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// For an object that holds no child this also returns SIGKILL, since wait_for has no status to
// give.
int Child::wait(std::chrono::milliseconds limit) {
  if (const auto status = wait_for(limit)) return *status;
  kill();
  return SIGKILL;  // as waitpid reports a child killed by it
}

// Blocks until the child is collected, retrying when a signal breaks off the wait, so that no
// zombie stays behind.
void Child::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  forget();
}

Child start_child(const ChildSpec& command, int& error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!command.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.folder.c_str());
  const int fds[3] = {command.in, command.out, command.err};
  for (int target = 0; target < 3; ++target) {
    if (fds[target] >= 0) posix_spawn_file_actions_adddup2(&actions, fds[target], target);
    else posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  std::vector<std::string> args{command.program};
  args.insert(args.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must be complete before this loop and outlive
  // the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // What this program ignores for its own writes is the child's default;
  // an interrupt is held from the start until the child is registered, so
  // that none can leave it running unseen.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, interrupts, before;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The child gets the earlier mask; otherwise it would inherit SIGINT and SIGTERM blocked.
  posix_spawnattr_setsigmask(&attr, &before);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  Child child;
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno.
  error = ::posix_spawn(&pid, command.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0) {
    child.pid_ = pid;
    // With a full registry the slot is -1: the child runs on unregistered, and drop ignores that
    // value.
    child.slot_ = cleanup::add_child(pid);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return child;
}

}  // namespace orv
