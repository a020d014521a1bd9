#include "core/output.h"

#include "core/format.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ending.h"

extern char** environ;

namespace orv {

void CarriageControl::record(std::string_view record, std::string& out) {
  const char control = record.empty() ? ' ' : record.front();
  const std::string_view text = record.empty() ? record : record.substr(1);
  switch (control) {
    case '+':
      out += '\r';
      break;
    case '0':
      end_line(out);
      out += '\n';
      break;
    case '1':
      end_line(out);
      out += '\f';
      break;
    default:
      end_line(out);
      break;
  }
  out.append(text);
  line_open_ = true;
}

void CarriageControl::end_line(std::string& out) {
  if (line_open_) out += '\n';
  line_open_ = false;
}

Screen::Screen(std::ostream& out, bool input_echoed) : out_(out), input_echoed_(input_echoed) {}

Screen::~Screen() { finish(); }

void Screen::emit(const Record& r) {
  buf_.clear();
  // Names and descriptions come from the files: their control characters
  // are shown, not sent to the terminal.
  for (const std::string& line : r.lines()) cc_.record(escaped_controls(line), buf_);
  out_ << buf_;
}

void Screen::put(const Record& r) {
  emit(r);
  prompt_open_ = false;
}

void Screen::prompt(const Record& r) {
  emit(r);
  prompt_open_ = true;
  out_.flush();
}

void Screen::end_line() {
  buf_.clear();
  cc_.end_line(buf_);
  out_ << buf_;
}

void Screen::before_read() {
  if (!prompt_open_) end_line();
  out_.flush();
}

void Screen::after_read() {
  if (input_echoed_) cc_.at_line_start();
  prompt_open_ = false;
}

void Screen::message(std::string_view text) {
  buf_.clear();
  cc_.end_line(buf_);
  buf_.append(text);
  buf_ += '\n';
  out_ << buf_;
  out_.flush();
}

void Screen::finish() {
  end_line();
  out_.flush();
}

void Notices::say(const Warning& w) {
  screen_.finish();
  err_ << " *** Note: " << w.text << ".\n";
  err_.flush();
}

void Notices::add(Warning w) {
  say(w);
  kept_.push_back(std::move(w));
}

void Report::put(const Record& r) {
  buf_.clear();
  for (const std::string& line : r.lines()) {
    if (mode_ == Mode::kFile) {
      buf_ += line;
      buf_ += "\r\n";
    } else {
      cc_.record(line, buf_);
    }
  }
  write_bytes(buf_);
}

void Report::end_printer_line() {
  buf_.clear();
  cc_.end_line(buf_);
  if (!buf_.empty()) write_bytes(buf_);
}

namespace {

// Writes all of `bytes` to `fd`, or raises RunFailure naming the stream.
void write_all(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw RunFailure("the report " + name + " cannot be written: " + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::unique_ptr<FileReport> FileReport::create(const std::string& path, std::string& error) {
  // Yesterday's report survives one stray run: the file it replaces is kept
  // as PATH~ (one generation, as GNU tools keep backups).
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    const std::string backup = path + "~";
    if (::rename(path.c_str(), backup.c_str()) != 0) {
      error = "the previous " + path + " cannot be kept as " + backup + ": " + std::strerror(errno);
      return nullptr;
    }
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "the file " + path + " cannot be opened for writing: " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<FileReport>(new FileReport(path, fd));
}

FileReport::~FileReport() {
  if (fd_ >= 0) ::close(fd_);
}

void FileReport::write_bytes(std::string_view bytes) { write_all(fd_, bytes, name()); }

void FileReport::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR)
    throw RunFailure("the report " + name() + " cannot be written: " + std::strerror(errno));
}

namespace {

// True if `name` is an executable file in a folder of PATH, as posix_spawnp
// would find it.
bool on_path(const std::string& name) {
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/bin:/usr/bin";
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = std::min(path.find(':', begin), path.size());
    const std::string dir = end == begin ? "." : path.substr(begin, end - begin);
    const std::string file = dir + "/" + name;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return true;
    if (end == path.size()) return false;
    begin = end + 1;
  }
}

// A new file for the report on its way to the printer: in the current folder,
// where a report kept after a refused job is looked for, or else in the
// temporary folder.
int make_print_file(std::string& path) {
  const char* tmp = std::getenv("TMPDIR");
  for (const std::string& dir : {std::string("."), std::string(tmp && *tmp ? tmp : "/tmp")}) {
    std::string name = (dir == "." ? std::string() : dir + "/") + "orvantis-print-XXXXXX.txt";
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd >= 0) {
      path = name;
      return fd;
    }
  }
  return -1;
}

}  // namespace

std::unique_ptr<PrinterReport> PrinterReport::create(std::string& error, const std::string& destination) {
  if (!on_path("lp")) {
    error = "the print spooler lp cannot be started: " + std::string(std::strerror(ENOENT));
    return nullptr;
  }
  std::string path;
  const int fd = make_print_file(path);
  if (fd < 0) {
    error = std::string("no file can be created for the report to the printer: ") + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<PrinterReport>(new PrinterReport(std::move(path), fd, destination));
}

PrinterReport::~PrinterReport() {
  try {
    close();
  } catch (const RunFailure&) {
    // A destructor cannot report; close() is called explicitly where it can.
  }
}

void PrinterReport::write_bytes(std::string_view bytes) {
  try {
    write_all(fd_, bytes, name());
  } catch (const RunFailure& e) {
    // A report cut short is not printed; what it holds stays in its file.
    failed_ = true;
    throw RunFailure(std::string(e.what()) + "; the report is kept in " + path_);
  }
}

void PrinterReport::close() {
  if (fd_ < 0) return;
  const std::string kept = "; the report is kept in " + path_;
  if (!failed_) end_printer_line();  // raises RunFailure naming the file
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR && !failed_)
    throw RunFailure("the report " + name() + " cannot be written: " + std::strerror(errno) + kept);
  if (failed_) return;  // said when the write failed

  const int in = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw RunFailure("the print spooler lp cannot be started: " + std::string(std::strerror(errno)) + kept);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  // What lp says of the job goes beside the screen, which stays the same
  // whatever the spooler does.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  // A fixed command and argument list, no shell: the destination is one
  // argument, never interpreted.
  std::vector<std::string> args = {"lp"};
  if (!destination_.empty()) {
    args.push_back("-d");
    args.push_back(destination_);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, "lp", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in);
  if (rc != 0) throw RunFailure("the print spooler lp cannot be started: " + std::string(std::strerror(rc)) + kept);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw RunFailure("the print spooler lp was lost: " + std::string(std::strerror(errno)) + kept);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw RunFailure("the print spooler lp did not accept the report (exit status " +
                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")" +
                     kept);
  ::unlink(path_.c_str());
}

}  // namespace orv
