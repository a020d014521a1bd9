// orvantis: radionuclide metrology by liquid scintillation counting with the
// TDCR method.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "core/cleanup.h"
#include "run/program.h"

namespace {

// Every report record is handed to the system as it is written, so an
// interrupted run keeps its report; only the message and the exit remain.
extern "C" void on_signal(int sig) {
  // No temporary file or folder and no child process outlives the program.
  orv::cleanup::on_interrupt();
  static const char text[] = "\n *** Interrupted: the report keeps every record written so far.\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
  ::_exit(128 + sig);
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGINT, SIGTERM}) {
    // A signal the program was started to ignore stays ignored: a background
    // run of a shell without job control must outlive a Ctrl-C meant for the
    // foreground.
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
  // A print spooler that stops reading, or a report that reaches the file
  // size limit, must show up as a write error, not end the program silently.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);

  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return orv::run_program(args, {std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1});
}
