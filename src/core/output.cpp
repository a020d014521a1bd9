#include "core/output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  for (const std::string& line : r.lines()) cc_.record(line, buf_);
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

void Screen::before_read() {
  if (!prompt_open_) {
    buf_.clear();
    cc_.end_line(buf_);
    out_ << buf_;
  }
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
  buf_.clear();
  cc_.end_line(buf_);
  out_ << buf_;
  out_.flush();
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

std::unique_ptr<PrinterReport> PrinterReport::create(std::string& error, const std::string& destination) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("no pipe to the print spooler: ") + std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  // A fixed command and argument list, no shell: nothing typed can change it;
  // the destination is one argument, the value of -d.
  char lp[] = "lp";
  char dash_d[] = "-d";
  std::string where = destination;
  char* argv[] = {lp, destination.empty() ? nullptr : dash_d, where.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    error = std::string("the print spooler lp cannot be started: ") + std::strerror(rc);
    return nullptr;
  }
  return std::unique_ptr<PrinterReport>(new PrinterReport(fds[1], pid));
}

PrinterReport::~PrinterReport() {
  try {
    close();
  } catch (const RunFailure&) {
    // A destructor cannot report; close() is called explicitly where it can.
  }
}

void PrinterReport::write_bytes(std::string_view bytes) { write_all(fd_, bytes, name()); }

void PrinterReport::close() {
  if (fd_ < 0) return;
  try {
    end_printer_line();
  } catch (const RunFailure&) {
    // The status of lp below says what became of the job.
  }
  ::close(fd_);
  fd_ = -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) throw RunFailure("the print spooler lp was lost: " + std::string(std::strerror(errno)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw RunFailure("the print spooler lp did not accept the report (exit status " +
                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
                     ")");
}

}  // namespace orv
