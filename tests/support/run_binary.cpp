/*
 * Runs the orvantis program in a scratch folder as a child process and hands back its screen
 * output, error messages, exit status and report, and compares bytes with golden files. For piped
 * runs, the LiveRun constructor forks the child and starts a reader thread that drains its output
 * while the test types, waits for text or sends signals; finish() then ends the input, collects
 * the child and joins the thread. The mutex guards the output strings that the thread and the
 * waiting test share. Terminal runs do without the thread and poll a pseudo-terminal in one loop.
 */
#include "run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orv::testing {

namespace fs = std::filesystem;

namespace {

// Waits for `pid` until `deadline`, then kills it; the run's exit status.
void wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline, BinaryRun& r) {
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // The blocking waitpid above has already collected the killed child, so polling for it again
      // would fail.
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.signalled = WIFSIGNALED(status);
  // A death by signal is reported as the shell does: SIGKILL, signal 9, gives 128 + 9 = 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// CALC.RES after a run: a symlink to a device (/dev/full reads as endless
// zeros) or a folder in its place has no report to show.
std::string report_in(const fs::path& dir) {
  const fs::path p = dir / "CALC.RES";
  std::error_code ec;
  return fs::is_regular_file(p, ec) ? file_bytes(p) : std::string();
}

}  // namespace

// Runs in the forked child and does not return: either the program replaces the process or the
// child exits with 127. The pointers in argv borrow from program and args, which live until execv.
void exec_orvantis(const std::vector<std::string>& args) {
  const std::string program = std::string(ORVANTIS_BINARY_DIR) + "/orvantis";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

BinaryRun run_orvantis(const ScratchDir& dir, const std::string& answers,
                       const std::vector<std::string>& args, int timeout_seconds) {
  // The reader thread is already draining the output while the answers are written, so a program
  // that prints a lot before reading on cannot block both sides.
  LiveRun run(dir, 0, false, args);
  run.type(answers);
  return run.finish(timeout_seconds);
}

BinaryRun run_orvantis_on_terminal(const ScratchDir& dir, const std::vector<std::string>& args,
                                   int timeout_seconds) {
  termios raw{};
  ::cfmakeraw(&raw);  // no CR before each LF, no echo: the bytes the program wrote
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 100;
  const std::string folder = dir.path().string();
  int terminal = -1;
  // The child gets the terminal as its input, output and error stream alike, so its messages land
  // in r.out and r.err stays empty.
  const pid_t pid = ::forkpty(&terminal, nullptr, &raw, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    exec_orvantis(args);
  }
  BinaryRun r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  char buf[4096];
  bool killed = false;
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd fd{terminal, POLLIN, 0};
    // The 100 ms limit brings a silent program back to the deadline check above. An interrupted
    // poll leaves revents at 0 and goes round again.
    if (::poll(&fd, 1, 100) < 0 && errno != EINTR) break;
    if (fd.revents == 0) continue;
    const ssize_t n = ::read(terminal, buf, sizeof buf);
    if (n > 0) r.out.append(buf, std::size_t(n));
    else if (n == 0 || errno != EINTR) break;  // EIO: the program's side has closed
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(terminal);
  // A run that hit the deadline counts as signalled even if the program ended by itself just
  // before the kill.
  r.signalled = killed || WIFSIGNALED(status);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  r.report = report_in(dir.path());
  return r;
}

LiveRun::LiveRun(const ScratchDir& dir, long file_size_limit, bool ignore_interrupts,
                 const std::vector<std::string>& args)
    : dir_(dir.path()) {
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // O_CLOEXEC closes the child's spare pipe ends at exec; the dup2 copies on 0, 1 and 2 do not
  // inherit the flag. Otherwise the program would hold the write end of its own input and never
  // see it end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (::chdir(dir_.c_str()) != 0) ::_exit(126);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // Ignored signals stay ignored across exec, so this choice reaches the program. For the same
    // reason SIGPIPE, ignored in the parent above, has to be put back to its default.
    const auto action = ignore_interrupts ? SIG_IGN : SIG_DFL;
    ::signal(SIGINT, action);
    ::signal(SIGTERM, action);
    ::signal(SIGPIPE, SIG_DFL);
    // Pipes are not files: the limit leaves the screen and the messages alone.
    if (file_size_limit > 0) {
      const rlimit limit{rlim_t(file_size_limit), rlim_t(file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    exec_orvantis(args);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  input_ = in[1];
  // The thread takes over both read ends, and collect() closes them. It sees end of file only
  // because the parent has just closed its own copies of the write ends.
  reader_ = std::thread([this, o = out[0], e = err[0]] { collect(o, e); });
}

void LiveRun::collect(int out, int err) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&out_, &err_};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        const std::lock_guard<std::mutex> lock(mutex_);
        sinks[i]->append(buf, std::size_t(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll() skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
}

LiveRun::~LiveRun() {
  if (input_ >= 0) ::close(input_);
  // The kill comes before the join, since the reader ends only when the pipes close. After
  // finish() pid_ is -1 and this step is skipped.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();
}

void LiveRun::type(const std::string& text) {
  // A pipe may take only part of the text at once, so the rest is written in further rounds.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
    if (n <= 0) return;  // the program has ended; finish() tells how
    done += std::size_t(n);
  }
}

bool LiveRun::wait_for_screen(const std::string& text, int timeout_seconds) {
  // The search covers everything shown since the start, so text from an earlier prompt matches at
  // once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (out_.find(text) != std::string::npos) return true;
    }
    // Zeroed because waitid also returns 0 when the child is still running; only si_pid tells the
    // two apart. WNOWAIT leaves the exit status for finish().
    siginfo_t info{};
    // Ended (still to be collected by finish()), or waited long enough.
    if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) break;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  return out_.find(text) != std::string::npos;
}

// Only valid before finish(): afterwards pid_ is -1, which kill() takes as every process it may
// signal.
void LiveRun::send(int sig) { ::kill(pid_, sig); }

BinaryRun LiveRun::finish(int timeout_seconds) {
  ::close(input_);
  input_ = -1;
  BinaryRun r;
  wait_for(pid_, std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds), r);
  pid_ = -1;
  reader_.join();  // the pipes close with the program
  // No lock is needed here, as the reader thread has been joined.
  r.out = out_;
  r.err = err_;
  r.report = report_in(dir_);
  return r;
}

std::string lf(const std::string& crlf) {
  std::string s;
  s.reserve(crlf.size());
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays, so "a\r\nb\rc" becomes
    // "a\nb\rc".
    if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') continue;
    s += crlf[i];
  }
  return s;
}

std::string repository_file(const std::string& relative) {
  return file_bytes(fs::path(ORVANTIS_SOURCE_DIR) / relative);
}

}  // namespace orv::testing

namespace orv::testing {

std::string golden_difference(const std::string& relative, const std::string& actual) {
  const fs::path path = fs::path(ORVANTIS_SOURCE_DIR) / relative;
  // In update mode the actual bytes become the golden file and the empty result, which means no
  // difference, is returned.
  if (const char* update = std::getenv("ORVANTIS_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return {};
  }
  if (!fs::exists(path)) return relative + " does not exist (run with ORVANTIS_UPDATE_GOLDEN=1 to create it)";
  const std::string expected = file_bytes(path);
  if (expected == actual) return {};
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  std::size_t line = 1;
  for (std::size_t k = 0; k < i; ++k) line += expected[k] == '\n';
  const auto around = [&](const std::string& s) {
    // The search starts before i so that a newline at i itself ends the quoted line instead of
    // starting it.
    const std::size_t b = s.rfind('\n', i == 0 ? 0 : i - 1);
    const std::size_t start = b == std::string::npos ? 0 : b + 1;
    return s.substr(start, s.find('\n', i) - start);
  };
  return relative + " differs at line " + std::to_string(line) + ":\n  expected: " + around(expected) +
         "\n  actual:   " + around(actual);
}

}  // namespace orv::testing
