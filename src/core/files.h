// Files the program writes: created, never written through. Every output
// (the report and its backup, the results, the tables, the figures, the page,
// the print file) is made by `NewFile`: a new file under a random name in its
// destination's folder, opened with O_CREAT | O_EXCL | O_NOFOLLOW so that no
// link or file planted there is followed or reused, then renamed into place.
// `OutputPlan` compares what a run writes with what it reads by file
// identity (device and inode after links), not by spelling.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The file `path` leads to, after links; none when there is none.
std::optional<FileId> identity(const std::string& path);

// A file that cannot be written; what() is the whole message.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Why `path` cannot be replaced by a new file: it exists and is not a regular
// file ("it is a device", "... a link", ...); "" when it can.
std::string not_a_destination(const std::string& path);

class NewFile {
 public:
  // Creates the file that will become `path` (a destination that is not a
  // regular file is refused). Raises OutputError.
  explicit NewFile(const std::string& path, mode_t mode = 0644);
  ~NewFile();  // a file never placed is removed
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void write(std::string_view bytes);  // raises OutputError
  // Renames the new file to its destination; a regular file there is first
  // renamed to `backup` when one is given. Raises OutputError.
  void place(const std::string& backup = "");
  // Removes the new file; the destination keeps what it held.
  void discard();
  // Leaves the new file under its temporary name (a report that could not
  // take its place is kept there, not lost).
  void leave();
  // An interrupt no longer removes the new file: its owner says what an
  // interrupt does with it (the report takes its place).
  void keep_on_interrupt();
  // Closes the file (placed or not); raises OutputError when the system
  // reports a write that failed.
  void close();

  int fd() const { return fd_; }
  const std::string& destination() const { return path_; }
  const std::string& temporary() const { return temporary_; }
  bool placed() const { return placed_; }
  std::optional<FileId> id() const;

 private:
  std::string path_, temporary_;
  int fd_ = -1;
  int slot_ = -1;
  bool placed_ = false;
};

// Twelve random letters and digits, for names no one can plant in advance.
std::string random_tag();

// `content` written whole as `path` through a NewFile. Raises OutputError.
void write_new_file(const std::string& path, std::string_view content, mode_t mode = 0644);

// The folder for temporary files: TMPDIR when it names a folder one may write
// to, else /tmp; `why`, when not null, receives the reason TMPDIR was passed
// over (empty when it was not).
std::string temporary_folder(std::string* why = nullptr);

// A folder of this program alone (mode 0700, in the temporary folder) for
// child processes to work in; removed with everything in it when dropped or
// when the run is interrupted. Raises OutputError.
class PrivateFolder {
 public:
  // `notices` receives a line when TMPDIR cannot be used.
  PrivateFolder(const std::string& stem, std::ostream* notices);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int slot_ = -1;
};

// What a run writes, each path compared with every other output and with
// every input by identity, before anything is computed.
class OutputPlan {
 public:
  struct Entry {
    std::string path;  // as named
    std::string what;  // "the report", "the results file", ...
    std::string resolved;  // the absolute path, its folder's links resolved
    std::optional<FileId> folder;  // the folder it goes in
    std::string name;              // its last name there ("" for a folder of outputs)
    std::optional<FileId> file;    // what is there now
    // A folder of outputs: the names the program gives its files there.
    std::function<bool(std::string_view)> names;
    bool to_stdout = false;  // "-": standard output
  };

  // Adds a file the run writes; "" or why it cannot be written there (not a
  // regular file, a folder, a missing folder, another output).
  std::string add(const std::string& path, const std::string& what);
  // Adds a folder whose files the run names (`names` says which).
  std::string add_folder(const std::string& path, const std::string& what,
                         std::function<bool(std::string_view)> names);
  // Standard output as an output (`--results -`).
  void add_stdout(const std::string& what);
  // "" or why `path`, an input (`what`), is one of the outputs.
  std::string input_clash(const std::string& path, const std::string& what) const;
  const std::vector<Entry>& entries() const { return entries_; }
  // An input was found to be an output: the run is refused, and no output
  // may be written after it.
  void refuse() const { refused_ = true; }
  bool refused() const { return refused_; }

 private:
  std::string clash(const Entry& e) const;
  std::vector<Entry> entries_;
  mutable bool refused_ = false;
};

}  // namespace orv
