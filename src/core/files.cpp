/*
 * Writes the run's files under temporary names, renames them into place, and finds outputs that
 * would overwrite each other or an input. A NewFile goes from its constructor through write and
 * close to place; placed_ tells the destructor whether the temporary file must go, and slot_ is
 * its entry with the cleanup code that serves interrupts. OutputPlan first collects the outputs
 * and is then asked about the inputs. NewFile and PrivateFolder throw OutputError, while the plan
 * returns a refusal as text, empty when there is none.
 */
#include "core/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/cleanup.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

std::string cannot_write(const std::string& path, const std::string& why) {
  return "cannot write " + quoted(path) + ": " + why;
}

}  // namespace

std::string random_tag() {
  static const char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[12] = {};
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal; got counts what
  // has arrived, and an interrupted call is simply repeated.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno != EINTR) throw OutputError("no random name can be made for a new file: " + std::string(std::strerror(errno)));
    if (n > 0) got += std::size_t(n);
  }
  std::string tag;
  // The remainder keeps the index within the 36 characters and off the closing zero: byte 200
  // gives 200 - 180 = 20, the letter u.
  for (unsigned char b : bytes) tag += ALPHABET[b % 36];
  return tag;
}

namespace {

std::string folder_of(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  // A bare name such as CALC.RES has an empty parent, which stat could not look up; "." stands for
  // the current folder.
  return parent.empty() ? "." : parent.string();
}

// Judges the spelling alone, without the disk: "", "out/" and "out/.." count as folders. An
// existing folder spelled "out" passes here and is caught by not_a_destination.
bool names_a_folder(const std::string& path) {
  const std::string last = fs::path(path).filename().string();
  return path.empty() || path.back() == '/' || last.empty() || last == "." || last == "..";
}

std::optional<FileId> id_of(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

}  // namespace

std::optional<FileId> identity(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return id_of(st);
}

std::string not_a_destination(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself, where identity follows it. A path that cannot be examined also
  // gives "", so trouble with its folder shows up when the file is created.
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  if (S_ISLNK(st.st_mode)) return "it is a link, not a regular file";
  if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a regular file";
  if (S_ISFIFO(st.st_mode)) return "it is a FIFO, not a regular file";
  return "it is not a regular file";
}

NewFile::NewFile(const std::string& path, mode_t mode) : path_(path) {
  if (names_a_folder(path)) throw OutputError(cannot_write(path, "it names a folder, not a file"));
  if (const std::string why = not_a_destination(path); !why.empty()) throw OutputError(cannot_write(path, why));
  const std::string base = fs::path(path).filename().string();
  const fs::path folder = fs::path(path).parent_path();
  for (int attempt = 0; fd_ < 0; ++attempt) {
    // The temporary file lies in the destination's own folder because rename cannot move a file
    // between file systems.
    temporary_ = ((folder.empty() ? fs::path() : folder) / (base + "." + random_tag() + ".part")).string();
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a name already taken is worth another try with a new tag. Attempts 0 to 8 may repeat,
    // so the tenth collision throws; any other error throws at once.
    if (fd_ < 0 && (errno != EEXIST || attempt > 8))
      throw OutputError(cannot_write(path, "the file cannot be created: " + std::string(std::strerror(errno))));
  }
  // Registered once the file exists. The throws above happen before that, so they leave nothing
  // for the destructor, which does not run after a failed constructor.
  slot_ = cleanup::add_file(temporary_.c_str());
}

NewFile::~NewFile() {
  // The result of this close is ignored, as a destructor should not throw; an owner who must know
  // that the data were written calls close() first.
  if (fd_ >= 0) ::close(fd_);
  if (!placed_) discard();
}

std::optional<FileId> NewFile::id() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return id_of(st);
}

void NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved at once, because building the message may change errno.
      const int e = errno;
      throw OutputError(cannot_write(path_, e == ENOSPC ? "writing failed (is the disk full?)"
                                                        : "writing failed: " + std::string(std::strerror(e))));
    }
    // The system may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(std::size_t(n));
  }
}

void NewFile::place(const std::string& backup) {
  if (placed_) return;
  // Checked again, since something else may have appeared at the destination after the constructor
  // looked.
  if (const std::string why = not_a_destination(path_); !why.empty()) throw OutputError(cannot_write(path_, why));
  struct stat st {};
  if (!backup.empty() && ::lstat(path_.c_str(), &st) == 0) {
    if (const std::string why = not_a_destination(backup); !why.empty())
      throw OutputError("the previous " + path_ + " cannot be kept as " + backup + ": " + why);
    // The old file moves away before the new one takes its name. If the second rename fails, the
    // old contents are found under the backup name.
    if (::rename(path_.c_str(), backup.c_str()) != 0)
      throw OutputError("the previous " + path_ + " cannot be kept as " + backup + ": " + std::strerror(errno));
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0)
    throw OutputError(cannot_write(path_, std::strerror(errno)));
  // Set only after the rename has succeeded; after a throw above, the destructor still removes the
  // temporary file.
  placed_ = true;
  cleanup::drop(slot_);
  slot_ = -1;
}

void NewFile::discard() {
  if (placed_ || temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  cleanup::drop(slot_);
  slot_ = -1;
  // The empty name turns a second call into a no-op.
  temporary_.clear();
}

void NewFile::leave() {
  // Nothing was renamed, yet placed_ is set: this keeps the destructor, discard and a later place
  // away from the file. placed() therefore also returns true after leave.
  placed_ = true;
  cleanup::drop(slot_);
  slot_ = -1;
}

void NewFile::keep_on_interrupt() {
  // placed_ stays as it was, so the destructor still removes a file that was never placed.
  cleanup::drop(slot_);
  slot_ = -1;
}

void NewFile::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before the system call, so that the destructor does not close the same number again
  // when this function throws.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR)
    throw OutputError(cannot_write(path_, "writing failed: " + std::string(std::strerror(errno))));
}

void write_new_file(const std::string& path, std::string_view content, mode_t mode) {
  NewFile f(path, mode);
  f.write(content);
  // Closing comes before placing: a write error reported only at close then leaves the old file at
  // the destination untouched.
  f.close();
  f.place();
}

std::string temporary_folder(std::string* why) {
  if (why) why->clear();
  const char* tmp = std::getenv("TMPDIR");
  if (tmp == nullptr || *tmp == '\0') return "/tmp";
  const std::string dir = tmp;
  struct stat st {};
  std::string reason;
  // The first test that fails gives the reason. Making a file in a folder needs both write and
  // search permission, hence the two flags at the end.
  if (dir[0] != '/') reason = "it is not an absolute path";
  else if (::stat(dir.c_str(), &st) != 0) reason = std::strerror(errno);
  else if (!S_ISDIR(st.st_mode)) reason = "it is not a folder";
  else if (::access(dir.c_str(), W_OK | X_OK) != 0) reason = "it may not be written to";
  if (reason.empty()) return dir;
  if (why) *why = "TMPDIR " + quoted(dir) + " cannot be used (" + reason + "); /tmp is used instead";
  return "/tmp";
}

PrivateFolder::PrivateFolder(const std::string& stem, std::ostream* notices) {
  std::string why;
  const std::string base = temporary_folder(&why);
  std::string pattern = base + "/" + stem + "-XXXXXX";
  // mkdtemp replaces the X's in the string itself, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int e = errno;
    if (base == "/tmp")
      throw OutputError("no private folder can be made for the figures in /tmp: " + std::string(std::strerror(e)));
    // A TMPDIR that is full or read-only on a closer look: /tmp still serves.
    why = "TMPDIR " + quoted(base) + " cannot be used (" + std::strerror(e) + "); /tmp is used instead";
    // The pattern is built afresh, as its contents cannot be relied on after a failed mkdtemp.
    pattern = "/tmp/" + stem + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw OutputError("no private folder can be made for the figures in /tmp: " + std::string(std::strerror(errno)));
  }
  if (!why.empty() && notices) *notices << "orvantis: " << why << '\n';
  path_ = pattern;  // mkdtemp makes it 0700
  slot_ = cleanup::add_folder(path_.c_str());
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  // The error code form keeps a failed removal from throwing out of the destructor. The slot is
  // dropped afterwards, so an interrupt during the removal still finds the folder registered.
  fs::remove_all(path_, ignored);
  cleanup::drop(slot_);
}

// ---- the plan of the outputs ------------------------------------------------

namespace {

// The absolute path with the folder's links and ".." resolved as far as the
// folder exists.
std::string resolved_path(const std::string& path) {
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(fs::absolute(folder_of(path), ec), ec);
  // The last name is added unresolved, so the path also serves for a file that does not exist yet.
  return names_a_folder(path) ? folder.string() : (folder / fs::path(path).filename()).string();
}

}  // namespace

std::string OutputPlan::clash(const Entry& e) const {
  for (const Entry& o : entries_) {
    if (o.to_stdout || e.to_stdout) continue;
    // Identity catches two names of one existing file, such as hard links; the resolved path on
    // the next line catches two outputs that do not exist yet and so have no identity.
    const bool same_file = e.file && o.file && *e.file == *o.file;
    const bool same_place = !e.names && !o.names && e.resolved == o.resolved;
    // A file clashes with a folder of outputs only if the run would use that very name there. The
    // folders are matched by identity or, when one does not exist yet, by path.
    const auto within = [](const Entry& file, const Entry& folder) {
      return folder.names(file.name) && ((file.folder && folder.file && *file.folder == *folder.file) ||
                                         fs::path(file.resolved).parent_path() == fs::path(folder.resolved));
    };
    const bool in_folder = !e.names && o.names && within(e, o);
    const bool holds = e.names && !o.names && within(o, e);
    // A folder of outputs that holds a file already named: the file is said.
    if (holds) return cannot_write(o.path, "that file is " + e.what + " of this run");
    if (same_file || same_place || in_folder) return cannot_write(e.path, "that file is " + o.what + " of this run");
  }
  return "";
}

std::string OutputPlan::add(const std::string& path, const std::string& what) {
  Entry e;
  e.path = path, e.what = what;
  if (names_a_folder(path)) return cannot_write(path, "it names a folder, not a file");
  if (const std::string why = not_a_destination(path); !why.empty()) return cannot_write(path, why);
  e.resolved = resolved_path(path);
  e.folder = identity(folder_of(path));
  e.name = fs::path(path).filename().string();
  e.file = identity(path);
  if (std::string why = clash(e); !why.empty()) return why;
  entries_.push_back(std::move(e));
  return "";
}

std::string OutputPlan::add_folder(const std::string& path, const std::string& what,
                                   std::function<bool(std::string_view)> names) {
  Entry e;
  e.path = path, e.what = what, e.names = std::move(names);
  struct stat st {};
  // A folder that does not exist yet is accepted, and so is a link to a folder, because stat
  // follows it.
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return cannot_write(path, "it is not a folder");
  std::error_code ec;
  e.resolved = fs::weakly_canonical(fs::absolute(path, ec), ec).string();
  e.file = identity(path);
  if (std::string why = clash(e); !why.empty()) return why;
  entries_.push_back(std::move(e));
  return "";
}

void OutputPlan::add_stdout(const std::string& what) {
  Entry e;
  e.path = "-", e.what = what, e.resolved = "(standard output)", e.to_stdout = true;
  entries_.push_back(std::move(e));
}

std::string OutputPlan::input_clash(const std::string& path, const std::string& what) const {
  const std::optional<FileId> id = identity(path);
  // An input that cannot be found has no identity to compare, so it is no clash here.
  if (!id) return "";
  std::error_code ec;
  // Links are resolved first, so that the folder and name tested below are those of the real file.
  // The comparison covers the outputs added so far, so inputs are checked after the plan is
  // filled.
  const fs::path real = fs::canonical(path, ec);
  const std::optional<FileId> folder = ec ? std::nullopt : identity(real.parent_path().string());
  for (const Entry& e : entries_) {
    if (e.to_stdout) continue;
    const bool same = !e.names && e.file && *e.file == *id;
    const bool inside = e.names && e.file && folder && *folder == *e.file && e.names(real.filename().string());
    // The comma runs refuse() first and then returns the message, so a reported clash also marks
    // the whole plan as refused.
    if (same || inside) return refuse(), cannot_write(inside ? (fs::path(e.path) / real.filename()).string() : e.path,
                                            "that file is " + what + " of this run");
  }
  return "";
}

}  // namespace orv
