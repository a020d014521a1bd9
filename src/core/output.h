// The two sinks of the record layer: the screen and the report stream.
#pragma once

#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/record.h"
#include "core/results.h"

namespace orv {

// Carriage control as a screen or a line printer applies it. The first
// character of a record is consumed: blank = new line, "0" = one empty line
// first, "1" = new page, "+" = same line, anything else = new line. The advance
// happens before the record, so the cursor stays after the text of the last
// record until something else is shown.
class CarriageControl {
 public:
  // Appends to `out` the bytes that show `record`.
  void record(std::string_view record, std::string& out);
  // Appends a line end if the last record left the cursor inside a line.
  void end_line(std::string& out);
  // Notes that the cursor is at the start of a line (an echoed answer ended it).
  void at_line_start() { line_open_ = false; }
  bool line_open() const { return line_open_; }

 private:
  bool line_open_ = false;
};

// The screen. A prompt is a record after which the answer is typed on the
// same line; before any other read the line of the last record is ended.
class Screen {
 public:
  // `input_echoed`: the keyboard is a terminal, whose echo of the typed
  // answer ends the prompt line.
  explicit Screen(std::ostream& out, bool input_echoed = false);
  ~Screen();

  void put(const Record& r);     // every record of the layout
  void prompt(const Record& r);  // the same, flushed, cursor left after the text

  bool input_echoed() const { return input_echoed_; }
  void before_read();  // called by the keyboard before it reads a line
  void after_read();   // and after

  // Ends an open line, then shows `text` on a line of its own.
  void message(std::string_view text);
  // Ends an open line and flushes.
  void finish();

 private:
  void emit(const Record& r);
  void end_line();  // the open line ended, unflushed
  std::ostream& out_;
  bool input_echoed_;
  bool prompt_open_ = false;
  CarriageControl cc_;
  std::string buf_;
};

// What the run noticed that the user should know but that does not stop it.
// Each notice goes to standard error at once, as " *** Note: TEXT.", after
// the screen's open line is ended (so that a terminal shows it on a line of
// its own; the screen's bytes stay the same).
class Notices {
 public:
  Notices(Screen& screen, std::ostream& err, std::vector<Warning>& kept)
      : screen_(screen), err_(err), kept_(kept) {}
  // Said, and kept with the run's warnings.
  void add(Warning w);
  // Said only: for what the run's results already hold.
  void say(const Warning& w);

 private:
  Screen& screen_;
  std::ostream& err_;
  std::vector<Warning>& kept_;
};

// The report stream. Every record is written whole and handed to the system
// at once, so a run that stops early keeps everything written before.
// A record that cannot be written raises RunFailure naming the stream.
class Report {
 public:
  virtual ~Report() = default;
  void put(const Record& r);
  // Ends the stream; for the printer the job is submitted. Idempotent.
  virtual void close() {}
  const std::string& name() const { return name_; }

  // The run's outputs, which no input may be; null: none are known.
  void guard(const OutputPlan* plan) { plan_ = plan; }
  // Raises InputError when `path`, an input (`what`, "the sources counting
  // file"), is one of the run's outputs or the report's own file. The report
  // then never takes its place: what the file held stays.
  void check_input(const std::string& path, const std::string& what);
  // Every input is named: the report takes its place. Until then a file
  // report waits under a temporary name beside it, so that a report named
  // like an input does not replace the input before the clash is seen.
  // Raises RunFailure when it cannot.
  virtual void place() {}

 protected:
  enum class Mode { kFile, kPrinter };
  Report(std::string name, Mode mode) : name_(std::move(name)), mode_(mode) {}
  virtual void write_bytes(std::string_view bytes) = 0;
  void end_printer_line();

 private:
  // True when `id` is the report's own file (for the file report: the file
  // it replaces, its backup, its new file).
  virtual bool is_own(const FileId&) const { return false; }
  virtual void refuse() {}

 private:
  std::string name_;
  Mode mode_;
  CarriageControl cc_;
  std::string buf_;
  const OutputPlan* plan_ = nullptr;
};

// "CALC.RES": each record with its carriage-control character kept, ended by
// CR LF; an empty record is an empty line. The file is replaced; a regular
// file it replaces is kept as PATH~ first (one generation). The new file is
// made beside PATH and renamed to it by `place` (or at the close, or on an
// interrupt); a PATH or PATH~ that is not a regular file is refused.
class FileReport : public Report {
 public:
  // Creates the new file; on failure (the previous file cannot be kept, the
  // new one cannot be created) returns null and sets `error`.
  static std::unique_ptr<FileReport> create(const std::string& path, std::string& error);
  ~FileReport() override;
  void close() override;
  void place() override;

 private:
  FileReport(std::string name, std::unique_ptr<NewFile> file);
  void write_bytes(std::string_view bytes) override;
  bool is_own(const FileId& id) const override;
  void refuse() override;
  std::unique_ptr<NewFile> file_;
  std::string backup_;
  std::optional<FileId> replaced_, kept_;  // the files at PATH and PATH~ when it was made
  bool refused_ = false;  // an input is the report: it never takes its place
  int slot_ = -1;         // its placement on an interrupt
};

// "PRN": the records, with carriage control applied as on a line printer,
// written as they come to a new file "orvantis-print-XXXXXXXXXXXX.txt" of
// mode 0600 (in the current folder, else the temporary one) and submitted to the system print spooler
// `lp` when the stream is closed: started without a shell, the file as its
// standard input, its own output sent to standard error. The file is removed
// once the spooler has accepted the job.
class PrinterReport : public Report {
 public:
  // Checks that `lp` is on the PATH and creates the file; on failure returns
  // null and sets `error`. `destination` (lp -d) empty: the spooler's default.
  static std::unique_ptr<PrinterReport> create(std::string& error, const std::string& destination = "");
  ~PrinterReport() override;
  // Raises RunFailure, naming the file kept, if the report cannot be written
  // or the spooler cannot be started or does not accept the job.
  void close() override;
  const std::string& path() const { return path_; }

 private:
  PrinterReport(std::string path, int fd, std::string destination)
      : Report("for the printer", Mode::kPrinter), fd_(fd), path_(std::move(path)), destination_(std::move(destination)) {}
  void write_bytes(std::string_view bytes) override;
  int fd_;
  std::string path_, destination_, lp_;
  std::unique_ptr<NewFile> file_;
  bool failed_ = false;  // a write failed: the file is kept, not submitted
  int slot_ = -1;        // named on an interrupt
};

// A report held in memory with the bytes of the file "CALC.RES" (for tests);
// the bytes go to `target` when one is given, so they outlive the stream.
class StringReport : public Report {
 public:
  StringReport() : Report("CALC.RES", Mode::kFile), target_(&bytes_) {}
  explicit StringReport(std::string& target) : Report("CALC.RES", Mode::kFile), target_(&target) {}
  const std::string& bytes() const { return *target_; }

 private:
  void write_bytes(std::string_view b) override { target_->append(b); }
  std::string bytes_;
  std::string* target_;
};

}  // namespace orv
