// Runs the built program as a user would: in a folder of its own, with an
// answers file as standard input, and collects what it showed and wrote.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"

namespace orv::testing {

struct BinaryRun {
  int status = -1;        // exit status, or 128 + signal
  std::string out;        // the screen
  std::string err;        // standard error
  std::string report;     // CALC.RES after the run ("" if none or not a regular file)
  bool signalled = false; // ended by a signal, not by exiting
};

// Runs build/orvantis in `dir` with `answers` as standard input and `args`
// as arguments; kills it after `timeout_seconds`.
BinaryRun run_orvantis(const ScratchDir& dir, const std::string& answers,
                       const std::vector<std::string>& args = {}, int timeout_seconds = 120);

// In a child process: becomes build/orvantis with `args` (exit status 127
// when it cannot).
[[noreturn]] void exec_orvantis(const std::vector<std::string>& args);

// Runs build/orvantis in `dir` on a terminal of its own (a pseudo-terminal as
// standard input, output and error, 100 columns, output bytes as written):
// `out` is all the terminal showed, in order; `err` stays empty. Nothing is
// typed. Killed after `timeout_seconds`.
BinaryRun run_orvantis_on_terminal(const ScratchDir& dir, const std::vector<std::string>& args,
                                   int timeout_seconds = 120);

// The built program running in a folder with pipes as its standard streams,
// for tests that answer it step by step, interrupt it while it waits for an
// answer, or limit the size of the files it may write. SIGINT and SIGTERM start at their
// default action in the program, as from a terminal. The test process
// ignores SIGPIPE from then on, so that typing to a program that has ended
// is no crash.
class LiveRun {
 public:
  // Starts build/orvantis in `dir`. `file_size_limit` > 0 limits the size
  // of every file the program writes, in bytes (as `ulimit -f` does).
  // `ignore_interrupts` starts it with SIGINT and SIGTERM ignored, as a
  // background job of a shell without job control is. `args` are the
  // program's arguments.
  explicit LiveRun(const ScratchDir& dir, long file_size_limit = 0, bool ignore_interrupts = false,
                   const std::vector<std::string>& args = {});
  ~LiveRun();  // kills a program still running
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  // Types `text` on the program's standard input.
  void type(const std::string& text);
  // Waits until the screen shows `text`; false if it has not after
  // `timeout_seconds` or the program ended first.
  bool wait_for_screen(const std::string& text, int timeout_seconds = 60);
  // Sends `sig` to the program.
  void send(int sig);
  // Ends the standard input, waits for the program (killed after
  // `timeout_seconds`) and collects what it showed and wrote.
  BinaryRun finish(int timeout_seconds = 120);

 private:
  void collect(int out, int err);  // the reader thread: the screen and standard error

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int input_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string out_, err_;
};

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
