// The one place that starts another program (the print spooler, gnuplot):
// looked up on PATH in absolute folders only, started without a shell with a
// fixed argument list, registered so that an interrupt ends and waits for
// it, and waited for with a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// The program `name` in the first absolute folder of PATH that holds it as an
// executable regular file; "" when there is none. Empty and relative entries
// are skipped: they name the current folder, which anyone may have filled.
std::string find_program(const std::string& name);

struct ChildSpec {
  std::string program;            // an absolute path (from find_program)
  std::vector<std::string> args;  // after the program's own name
  std::string folder;             // working directory; empty: this one
  int in = -1;                    // standard input; -1: /dev/null
  int out = -1;                   // standard output; -1: /dev/null
  int err = -1;                   // standard error; -1: /dev/null
};

// A child started by `start_child`: ended (killed) and waited for when it is
// dropped still running.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();

  bool running() const { return pid_ > 0; }
  // The wait status once it has ended, or none while it runs; waits at most
  // `limit` (zero: only looks).
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  // Waits for its end; a child still running after `limit` is killed.
  int wait(std::chrono::milliseconds limit);
  void kill();

 private:
  friend Child start_child(const ChildSpec& command, int& error);
  void forget();
  pid_t pid_ = -1;
  int slot_ = -1;
};

// Starts `command`; on failure the child does not run and `error` holds errno.
Child start_child(const ChildSpec& command, int& error);

}  // namespace orv
