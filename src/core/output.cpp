#include "core/output.h"

#include "core/format.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/child.h"
#include "core/cleanup.h"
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

void Report::check_input(const std::string& path, const std::string& what) {
  const std::optional<FileId> id = identity(path);
  std::string why;
  if (id && is_own(*id)) why = "cannot write \"" + name() + "\": that file is " + what + " of this run";
  else if (plan_) why = plan_->input_clash(path, what);
  if (why.empty()) return;
  refuse();
  if (plan_) plan_->refuse();
  throw InputError(why);
}

std::unique_ptr<FileReport> FileReport::create(const std::string& path, std::string& error) {
  // Yesterday's report survives one stray run: the file it replaces is kept
  // as PATH~ (one generation, as GNU tools keep backups).
  const std::string backup = path + "~";
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (const std::string why = not_a_destination(backup); !why.empty()) {
      error = "the previous " + path + " cannot be kept as " + backup + ": " + why;
      return nullptr;
    }
  }
  try {
    auto report = std::unique_ptr<FileReport>(new FileReport(path, std::make_unique<NewFile>(path)));
    report->backup_ = backup;
    report->replaced_ = identity(path);
    report->kept_ = identity(backup);
    return report;
  } catch (const OutputError& e) {
    // "cannot write "PATH": REASON" said as the report has always said it.
    const std::string what = e.what();
    const std::size_t colon = what.find("\": ");
    std::string reason = colon == std::string::npos ? what : what.substr(colon + 3);
    if (reason.rfind("the file cannot be created: ", 0) == 0) reason.erase(0, 28);
    error = "the file " + path + " cannot be opened for writing: " + reason;
    return nullptr;
  }
}

FileReport::FileReport(std::string name, std::unique_ptr<NewFile> file)
    : Report(std::move(name), Mode::kFile), file_(std::move(file)) {
  file_->keep_on_interrupt();
  slot_ = cleanup::add_placement(file_->temporary().c_str(), file_->destination().c_str(), (file_->destination() + "~").c_str());
}

FileReport::~FileReport() {
  try {
    close();
  } catch (const RunFailure&) {
    // A destructor cannot report; close() is called explicitly where it can.
  }
  cleanup::drop(slot_);
}

void FileReport::write_bytes(std::string_view bytes) {
  if (!file_ || file_->fd() < 0) throw RunFailure("the report " + name() + " cannot be written: it is closed");
  write_all(file_->fd(), bytes, name());
}

bool FileReport::is_own(const FileId& id) const {
  return (replaced_ && *replaced_ == id) || (kept_ && *kept_ == id) || (file_ && file_->id() == id);
}

void FileReport::refuse() {
  refused_ = true;
  cleanup::drop(slot_);
  slot_ = -1;
}

void FileReport::place() {
  if (!file_ || refused_ || file_->placed()) return;
  cleanup::drop(slot_);
  slot_ = -1;
  try {
    file_->place(backup_);
  } catch (const OutputError& e) {
    refused_ = true;
    file_->leave();
    throw RunFailure(std::string(e.what()) + "; the report is kept in " + file_->temporary());
  }
}

void FileReport::close() {
  if (!file_) return;
  if (refused_) {
    file_.reset();  // never placed: removed, unless it was left to be kept
    return;
  }
  // A close that fails still gives the report its place: what it holds is
  // kept where the user looks for it.
  std::string failure;
  try {
    file_->close();
  } catch (const OutputError& e) {
    const std::string what = e.what();
    const std::size_t at = what.find("writing failed: ");
    failure = "the report " + name() + " cannot be written: " + (at == std::string::npos ? what : what.substr(at + 16));
  }
  try {
    place();
  } catch (const RunFailure&) {
    file_.reset();
    throw;
  }
  file_.reset();
  if (!failure.empty()) throw RunFailure(failure);
}

namespace {

// A new file for the report on its way to the printer, readable by its owner
// alone: in the current folder, where a report kept after a refused job is
// looked for, or else in the temporary folder.
std::unique_ptr<NewFile> make_print_file(std::string& error) {
  for (const std::string& dir : {std::string("."), temporary_folder()}) {
    try {
      const std::string name = (dir == "." ? std::string() : dir + "/") + "orvantis-print-" + random_tag() + ".txt";
      auto file = std::make_unique<NewFile>(name, 0600);
      file->place();
      return file;
    } catch (const OutputError& e) {
      error = e.what();
    }
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<PrinterReport> PrinterReport::create(std::string& error, const std::string& destination) {
  const std::string lp = find_program("lp");
  if (lp.empty()) {
    error = "the print spooler lp cannot be started: " + std::string(std::strerror(ENOENT));
    return nullptr;
  }
  std::string why;
  auto file = make_print_file(why);
  if (!file) {
    const std::size_t colon = why.rfind(": ");
    error = "no file can be created for the report to the printer: " + (colon == std::string::npos ? why : why.substr(colon + 2));
    return nullptr;
  }
  const std::string path = file->destination();
  const int fd = file->fd();
  auto report = std::unique_ptr<PrinterReport>(new PrinterReport(path, fd, destination));
  report->file_ = std::move(file);
  report->lp_ = lp;
  report->slot_ = cleanup::add_kept(path.c_str());
  return report;
}

PrinterReport::~PrinterReport() {
  try {
    close();
  } catch (const RunFailure&) {
    // A destructor cannot report; close() is called explicitly where it can.
  }
  cleanup::drop(slot_);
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
  fd_ = -1;
  try {
    file_->close();
  } catch (const OutputError&) {
    if (!failed_) throw RunFailure("the report " + name() + " cannot be written: " + std::strerror(errno) + kept);
  }
  if (failed_) return;  // said when the write failed

  const int in = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw RunFailure("the print spooler lp cannot be started: " + std::string(std::strerror(errno)) + kept);
  // What lp says of the job goes beside the screen, which stays the same
  // whatever the spooler does. A fixed argument list, no shell: the
  // destination is one argument, never interpreted.
  ChildSpec command;
  command.program = lp_;
  if (!destination_.empty()) command.args = {"-d", destination_};
  command.in = in;
  command.out = STDERR_FILENO;
  command.err = STDERR_FILENO;
  int error = 0;
  Child child = start_child(command, error);
  ::close(in);
  if (!child.running())
    throw RunFailure("the print spooler lp cannot be started: " + std::string(std::strerror(error)) + kept);
  // The spooler takes a job in moments; one that hangs is not waited out.
  const int status = child.wait(std::chrono::minutes(10));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw RunFailure("the print spooler lp did not accept the report (exit status " +
                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")" +
                     kept);
  cleanup::drop(slot_);
  slot_ = -1;
  ::unlink(path_.c_str());
}

}  // namespace orv
