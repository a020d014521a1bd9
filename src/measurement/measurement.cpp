// The measurement file as a whole: the keys at its top, the list of its
// tables, and the checks that need more than one table or the data table.
#include "measurement/measurement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/ending.h"
#include "core/format.h"
#include "measurement/tables.h"

namespace orv {

namespace measurement {

// Relative paths count from the folder of the measurement file, not from the current folder, so
// m.file must be set first. For "runs/a.toml", "../DONNE.TAB" gives "DONNE.TAB". The ".." is
// resolved on the text alone, without asking the disk, so a linked folder is not followed. A
// measurement file named without a folder leaves the path as it is.
std::string beside(const Measurement& m, const std::string& path) {
  const std::filesystem::path p(path);
  if (p.is_absolute()) return path;
  const std::filesystem::path folder = std::filesystem::path(m.file).parent_path();
  return folder.empty() ? path : (folder / p).lexically_normal().string();
}

namespace {

namespace fs = std::filesystem;

// The tables a measurement file may hold, each read by its own reader.
struct TableReader {
  const char* name;
  // Called with the section of the named table and a trial copy of the measurement, so a reader
  // may throw halfway without harm.
  void (*read)(Section&, Measurement&);
};
// The order here is the order in which the tables are read. The same list tells read_measurement
// which tables are known at the top level, so a new table needs only its entry here to be both
// read and accepted.
constexpr TableReader TABLES[] = {
    {"counting", read_counting},
    {"report", read_report},
    {"closing", read_closing},
    {"output", read_output},
    {"uncertainty", read_uncertainty},
    {"model", read_model},
    {"decay", read_decay},
    {"solution", read_solution},
    {"analysis", read_analysis},
};

// Measurement files are a page or two; a bigger one is no measurement file.
constexpr std::uintmax_t MAX_FILE = 1 << 20;

// The file's bytes, read once with the limit applied while reading, so that
// a device or an endless pipe is refused after at most the limit.
FileBytes file_bytes(const std::string& path) {
  FileBytes bytes;
  int error = 0;
  // `error` receives the system's error number, which only some of the faults below put into
  // words.
  const ReadFault fault = read_file_once(path, MAX_FILE, bytes, error);
  switch (fault) {
    case ReadFault::none: return bytes;
    case ReadFault::cannot_open:
      throw InputError("the measurement file " + path + " cannot be opened: " + std::strerror(error));
    case ReadFault::too_large:
      throw InputError::at(path + ": a measurement file of at most " + std::to_string(MAX_FILE) + " bytes is expected");
    // These leave the switch for the general message at the end, which takes its words from the
    // kind of fault.
    case ReadFault::not_a_file:
    case ReadFault::no_writer:
    case ReadFault::failed: break;
  }
  throw InputError("the measurement file " + path + " " + read_fault_text(fault, error, MAX_FILE));
}

// Works byte by byte. The cast matters: tolower on a negative char, as a byte above 127 can be, is
// undefined.
std::string lower(std::string_view s) {
  std::string out;
  for (const char c : s) out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  // Without this return a text of blanks only would hand npos to substr, which throws.
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

std::string nuclide_names(const DataTable& t) {
  std::string list;
  for (const NuclideEntry& e : t.nuclides) list += (list.empty() ? "" : ", ") + trimmed(e.NUCL);
  return list;
}

// `which` holds positions counted from 1, as the user writes them, hence the I - 1. They must lie
// within the table, as those built by choose_scintillator do.
std::string scintillator_list(const DataTable& t, const std::vector<std::int32_t>& which) {
  std::string list;
  for (const std::int32_t I : which)
    list += (list.empty() ? "" : "; ") + std::to_string(I) + ") " + trimmed(t.scintillators[I - 1].DAN);
  return list;
}

// The words of the scintillators' descriptions that are in one description
// only: a slip in one of them is what a "did you mean" can mend.
std::vector<std::string> description_words(const DataTable& t) {
  // `words` takes each description's words once, so a count of 1 over all of them means one
  // description only. From "toluene + PPO" and "toluene + bis-MSB", "toluene" counts 2 and is
  // dropped, while "PPO" and "bis-MSB" stay; the hyphen belongs to a word.
  std::vector<std::string> words, once;
  for (const ScintillatorEntry& e : t.scintillators) {
    std::vector<std::string> own;
    std::string w;
    // The blank added at the end closes the last word, which would otherwise never be stored.
    for (const char c : e.DAN + " ") {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
        w += c;
      } else if (!w.empty()) {
        // A word repeated inside one description is kept once, or the count below would take it
        // for a word shared by two.
        if (std::find(own.begin(), own.end(), w) == own.end()) own.push_back(w);
        w.clear();
      }
    }
    words.insert(words.end(), own.begin(), own.end());
  }
  for (const std::string& w : words)
    if (std::count(words.begin(), words.end(), w) == 1 && w.size() > 2) once.push_back(w);
  return once;
}

// An entry by position (a whole number) or by a text; `match` gives the
// positions a text matches.
template <class Match, class Describe>
std::int32_t entry(Section& top, const char* key, std::size_t count, const std::string& table, Match match,
                   Describe describe) {
  // Both ways of naming an entry end in a position from 1 to `count`. `match` only collects
  // candidates; the decision is made here, and `describe` words the refusal both for no candidate
  // and for several.
  const toml::node* n = top.take(key);
  if (!n) top.missing(key, std::string(key) + " of " + table + ", by name or position");
  if (const auto* i = n->as_integer()) {
    // The test for values below 1 comes before the cast to unsigned, so zero and negative
    // positions are refused and the comparison with `count` sees positive values only.
    if (i->get() < 1 || std::uintmax_t(i->get()) > count)
      top.refuse(key, *n,
                 "expected a position from 1 to " + std::to_string(count) + " in " + table + ", found " +
                     std::to_string(i->get()));
    return std::int32_t(i->get());
  }
  if (!n->is_string())
    top.refuse(key, *n, "expected a name in quotes or a position in " + table + ", found " + found(*n));
  const std::vector<std::int32_t> at = match(n->as_string()->get());
  // Exactly one match is accepted. Taking the first of several would silently choose an entry the
  // user may not have meant.
  if (at.size() != 1) top.refuse(key, *n, describe(n->as_string()->get(), at));
  return at.front();
}

// A name must equal the whole table name, apart from case and outer blanks. Needs the final
// m.table, whose file name goes into the messages, and the table `t` read from it.
void choose_nuclide(Section& top, Measurement& m, const DataTable& t) {
  const std::string table = fs::path(m.table).filename().string();
  m.nuclide = entry(
      top, "nuclide", t.nuclides.size(), table,
      [&](const std::string& name) {
        std::vector<std::int32_t> at;
        // The index runs from 0 and the stored position from 1. choose_nuclide goes back with - 1
        // when it copies the entry.
        for (std::size_t I = 0; I < t.nuclides.size(); ++I)
          if (lower(trimmed(t.nuclides[I].NUCL)) == lower(trimmed(name))) at.push_back(std::int32_t(I + 1));
        return at;
      },
      [&](const std::string& name, const std::vector<std::int32_t>& at) {
        if (at.empty()) {
          std::vector<std::string> names;
          for (const NuclideEntry& e : t.nuclides) names.push_back(trimmed(e.NUCL));
          const std::string near = nearest_name(trimmed(name), names);
          return "no nuclide of " + table + " is named \"" + name + "\"; " +
                 (near.empty() ? "the" : "did you mean \"" + near + "\"? The") + " nuclides are " + nuclide_names(t);
        }
        std::string where;
        // Two entries may bear the same name; their positions are listed, since only a position
        // can tell them apart.
        for (const std::int32_t I : at) where += (where.empty() ? "" : ", ") + std::to_string(I);
        return "\"" + name + "\" names the nuclide entries " + where + " of " + table + "; give its position";
      });
  m.nuclide_entry = t.nuclides[m.nuclide - 1];
  // A chosen entry with a value the physics cannot take is refused now, as
  // the dialogue refuses it when it is taken.
  Settings scratch;
  set_nuclide(scratch, m.nuclide_entry);
}

// Unlike a nuclide's name, the text need only occur somewhere in the description, case ignored.
// Part of a description is thus enough as long as it fits one entry.
void choose_scintillator(Section& top, Measurement& m, const DataTable& t) {
  const std::string table = fs::path(m.table).filename().string();
  // Every position, for the message that lists the whole table when nothing matched.
  std::vector<std::int32_t> all;
  for (std::size_t I = 1; I <= t.scintillators.size(); ++I) all.push_back(std::int32_t(I));
  m.scintillator = entry(
      top, "scintillator", t.scintillators.size(), table,
      [&](const std::string& text) {
        std::vector<std::int32_t> at;
        // A blank text trims to nothing and is found in every description, so in a table of
        // several scintillators it is refused as ambiguous.
        const std::string wanted = lower(trimmed(text));
        for (std::size_t I = 0; I < t.scintillators.size(); ++I)
          if (lower(t.scintillators[I].DAN).find(wanted) != std::string::npos) at.push_back(std::int32_t(I + 1));
        return at;
      },
      [&](const std::string& text, const std::vector<std::int32_t>& at) {
        if (at.empty()) {
          const std::string near = nearest_name(trimmed(text), description_words(t));
          return "no scintillator of " + table + " has \"" + text + "\" in its description; " +
                 (near.empty() ? "the" : "did you mean \"" + near + "\"? The") + " scintillators are " +
                 scintillator_list(t, all);
        }
        return "\"" + text + "\" is in the descriptions of " + std::to_string(at.size()) + " scintillators of " + table +
               ": " + scintillator_list(t, at) + "; give more of the description or its position";
      });
  m.scintillator_entry = t.scintillators[m.scintillator - 1];
  // Filled only so that set_scintillator can refuse a value it cannot take; the settings
  // themselves are dropped.
  Settings scratch;
  set_scintillator(scratch, m.scintillator_entry, m.scintillator);
}

// The line `n` (from 1) of `text`.
std::string_view line_of(std::string_view text, std::size_t n) {
  // The result is a view into `text` and lives no longer than it does. The <= lets an empty last
  // line after a final newline be found.
  for (std::size_t at = 0, line = 1; at <= text.size(); ++line) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (line == n) return text.substr(at, end - at);
    at = end + 1;
  }
  // Reached when `n` is 0 or lies beyond the last line.
  return {};
}

// The key a line of the file gives, "" for none.
std::string key_of(std::string_view line) {
  // Takes the leading run of the characters a bare TOML key may have. A table header, a comment or
  // a quoted key starts with another character and so gives "".
  const std::size_t b = line.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = b;
  while (e < line.size() && (std::isalnum(static_cast<unsigned char>(line[e])) || line[e] == '_' || line[e] == '-')) ++e;
  return std::string(line.substr(b, e - b));
}

// The TOML reader's own text for a slip, or the program's where the slip is
// a common one: a decimal comma, a text or a table name not closed, a key or
// table given twice, a missing "=", a text without its quotes.
std::string slip(std::string_view text, const toml::parse_error& e) {
  // Recognises a slip by phrases in the TOML library's own English description. If the library
  // words them differently, no branch fits and its description is returned unchanged: the message
  // gets plainer but stays true.
  const std::string d(e.description());
  const std::size_t line_no = std::size_t(e.source().begin.line);
  const std::string_view line = line_of(text, line_no);
  const std::string key = key_of(line);
  const auto has = [&](const char* part) { return d.find(part) != std::string::npos; };
  // The phrases alone do not prove a decimal comma. The loop must also find a comma between two
  // digits, otherwise the later branches are tried.
  if ((has("saw ','") || has("leading zeroes")) && !key.empty()) {
    // "L = 0,05", "kB = [0,006, ...]": digits on either side of a comma.
    const std::size_t eq = line.find('=');
    // The search starts after the "="; with no "=" on the line it does not start at all. In "L =
    // 0,05" the comma is at index 5, `b` moves back to 4 and `end` to 8, so `written` is "0,05"
    // and `pointed` is "0.05". Only the first such comma is reported.
    for (std::size_t c = eq == std::string_view::npos ? line.size() : eq + 1; c + 1 < line.size(); ++c) {
      if (line[c] != ',' || !std::isdigit(static_cast<unsigned char>(line[c - 1])) ||
          !std::isdigit(static_cast<unsigned char>(line[c + 1])))
        continue;
      // Widens the find to the whole number, with its sign, so that the message quotes what the
      // user typed.
      std::size_t b = c;
      while (b > 0 && (std::isdigit(static_cast<unsigned char>(line[b - 1])) || line[b - 1] == '-' || line[b - 1] == '+')) --b;
      std::size_t end = c + 1;
      while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
      const std::string written(line.substr(b, end - b));
      std::string pointed = written;
      pointed[c - b] = '.';
      return key + ": write decimals with a point (" + pointed + ", not " + written +
             "); a comma separates the values of a list [ ]";
    }
  }
  if (has("Error while parsing string") && (has("control characters") || has("end-of-file")))
    return "the text in quotes is not closed: add the closing quote before the end of the line";
  if (has("Error while parsing table header") && (has("expected ']'") || has("end-of-file")))
    return "the table name is not closed: add the ] (as in [counting])";
  // Must come before the test for a repeated key, whose phrase "cannot redefine existing" is
  // contained in this one.
  if (has("cannot redefine existing table")) {
    const std::size_t q = d.find('\'');
    // The table's name is what stands between the first two single quotes of the description.
    const std::string name = q == std::string::npos ? "" : d.substr(q + 1, d.find('\'', q + 1) - q - 1);
    return "the table [" + name + "] is given twice; give its keys once, under one [" + name + "]";
  }
  if (has("cannot redefine existing") && !key.empty()) {
    // The first place of the key in the same table, for the message.
    std::size_t first = 0;
    // Walks up from the line above the slip and stops at a table header, because the same key may
    // stand in another table. Each match overwrites `first`, which ends as the topmost one; 0
    // means none was found, and the message then leaves out the line.
    for (std::size_t n = line_no - 1; n >= 1; --n) {
      const std::string_view l = line_of(text, n);
      const std::size_t b = l.find_first_not_of(" \t");
      if (b != std::string_view::npos && l[b] == '[') break;
      if (key_of(l) == key && l.find('=') != std::string_view::npos) first = n;
    }
    return "the key " + key + " is given twice" + (first ? " (first at line " + std::to_string(first) + ")" : "") +
           "; keep one";
  }
  if (has("expected '='")) {
    // key_of stops at the first character a bare key cannot have. For "Größe = 1" it gives "Gr",
    // and the byte that follows is neither a blank nor "=", so the letters are named as the cause.
    // For "L 0.05" a blank follows, and the message below asks for the "=".
    const std::size_t after = line.find(key) + key.size();
    if (!key.empty() && after < line.size() && line[after] != ' ' && line[after] != '\t' && line[after] != '=')
      return "a key is written with the letters A to Z and a to z, digits, _ and - only; other letters belong in texts "
             "in quotes";
    return "expected = between the key and its value, as in " + (key.empty() ? "L" : key) + " = ...";
  }
  if (has("could not determine value type"))
    return "expected a value: a text in quotes (\"...\"), a number, true or false, or a list [ ]";
  return d;
}

// The job is required. Case and outer blanks do not matter, so "Activity " is accepted, and the
// names compared are those job_name gives.
void read_job(Section& top, Measurement& m) {
  const auto job = top.text("job", "the job");
  if (!job) top.missing("job", "the job: \"activity\" or \"theoretical\"");
  if (lower(trimmed(*job)) == job_name(Job::activity)) m.job = Job::activity;
  else if (lower(trimmed(*job)) == job_name(Job::theoretical)) m.job = Job::theoretical;
  else top.refuse("job", "expected \"activity\" or \"theoretical\", found " + found(*top.table().get("job")));
}

// Required like the job, so no statistics are assumed silently. The choice goes into m.model,
// where the [model] table's options are kept as well.
void read_statistics(Section& top, Measurement& m) {
  const auto statistics = top.text("statistics", "the photoelectron statistics");
  if (!statistics) top.missing("statistics", "the photoelectron statistics: \"binomial\", \"polya\" or \"poisson\"");
  if (lower(trimmed(*statistics)) == "binomial") m.model.statistics = Statistics::binomial;
  else if (lower(trimmed(*statistics)) == "polya") m.model.statistics = Statistics::polya;
  else if (lower(trimmed(*statistics)) == "poisson") m.model.statistics = Statistics::poisson;  // beyond the dialogue's two
  else
    top.refuse("statistics",
               "expected \"binomial\", \"polya\" or \"poisson\", found " + found(*top.table().get("statistics")));
}

// Without the key m.kB stays unset and the default values apply. When given, the list must have
// five values; zero is accepted, as it means no ionisation quenching.
void read_kB(Section& top, Measurement& m) {
  if (const auto kB = top.reals("kB", "the five kB values [cm/MeV]")) {
    const toml::node& n = *top.table().get("kB");
    if (kB->size() != 5)
      top.refuse("kB", n, "expected five kB values [cm/MeV], found " + std::to_string(kB->size()));
    // Filled completely before it is stored, so m.kB never holds part of a list.
    std::array<double, 5> v{};
    for (std::size_t K = 0; K < 5; ++K) {
      // Birks's law divides by 1 + kB dE/dx: a negative kB has no meaning.
      if ((*kB)[K] < 0)
        top.refuse("kB", (*n.as_array())[K], "expected kB values of zero or more [cm/MeV], found " + shown((*kB)[K]));
      v[K] = (*kB)[K];
    }
    m.kB = v;
  }
}

void read_L(Section& top, Measurement& m) {
  const auto L = top.real("L", "the scintillation efficiency L");
  // There is no default for L: a measurement without it is refused.
  if (!L) top.missing("L", "the scintillation efficiency, about 0.05");
  if (!(*L > 0)) top.refuse("L", "expected a scintillation efficiency above zero, found " + shown(*L));
  m.L = *L;
}

void read_table_key(Section& top, Measurement& m) {
  // Without the key, DONNE.TAB beside the measurement file is meant. read_measurement may still
  // replace this path, by the caller's table or by the installed one.
  m.table = beside(m, top.text("table", "the data table").value_or("DONNE.TAB"));
}

// A key of one job only, given for the other.
void not_for_job(const Section& top, const char* table, const char* key, const char* job) {
  // A null `key` forbids the whole table, otherwise only that key in it. Nothing happens when the
  // table or the key is absent.
  const toml::node* t = top.table().get(table);
  if (!t || !t->is_table()) return;
  const toml::node* n = key ? t->as_table()->get(key) : t;
  if (!n) return;
  // Gives "closing.final_table" for a key and "[counting]" for a table.
  std::string name = key ? table : "[";
  name.append(key ? "." : table).append(key ? key : "]");
  throw InputError::at(place(top.file(), key ? n->source() : top.table().get(table)->source()) + ": " + name +
                   " is not used by the " + job + " job");
}

// Needs the job and the tables already read. It throws at the first key that does not fit, so one
// run names one such key.
void check_jobs(const Section& top, const Measurement& m) {
  if (m.job == Job::theoretical) {
    not_for_job(top, "counting", nullptr, "theoretical");
    not_for_job(top, "report", "printing", "theoretical");
    not_for_job(top, "closing", "repeat_with_L", "theoretical");
    not_for_job(top, "closing", "final_table", "theoretical");
    not_for_job(top, "uncertainty", nullptr, "theoretical");
    return;
  }
  if (!top.table().get("counting"))
    throw InputError::at(place(top.file(), top.table().source()) +
                     ": the table [counting] (the counting files) is missing; the activity job needs its sources");
  // m.eta0 can only have come from [closing], so both lookups for the message find their node.
  if (!m.final_table && !m.eta0.empty())
    throw InputError::at(place(top.file(), top.table().get("closing")->as_table()->get("eta0")->source()) +
                     ": closing.eta0 gives rows of the final theoretical table, which final_table = false leaves out");
}

// Whether the run will be able to open the file, without reading it: a pipe
// is read once, by the run. A device is refused here as the reader would.
void check_file(const Section& top, const char* table, const char* key, const std::string& path, const char* what) {
  // The tests run from the most basic to the most specific, and only a regular file or a pipe that
  // may be read returns quietly. Each failing system call has its errno turned into text at once,
  // before another call can change it. The key must stand in the file, because its place is looked
  // up for the message.
  struct stat st {};
  std::string why;
  if (::stat(path.c_str(), &st) != 0) why = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) why = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) why = "it is a device, not a file";
  else if (::access(path.c_str(), R_OK) != 0) why = std::strerror(errno);
  else return;
  const toml::node* n = top.table().get(table)->as_table()->get(key);
  throw InputError::at(place(top.file(), n->source()) + ": " + table + "." + key + ": the " + what + " " + path +
                   " cannot be opened: " + why);
}

// Depends on check_jobs having passed: for the activity job [counting] is then present, which
// check_file needs. The report is tested through its folder only; nothing is created or opened.
void check_files(const Section& top, const Measurement& m) {
  if (m.job == Job::activity) {
    if (m.background) check_file(top, "counting", "background", *m.background, "background counting file");
    check_file(top, "counting", "sources", m.sources, "sources counting file");
  }
  if (m.sink == ReportSink::file) {
    // An empty parent means the current folder, which needs no test. The forms of is_directory
    // with an error code return false on a failure instead of throwing.
    const fs::path folder = fs::path(m.report).parent_path();
    std::error_code ec;
    if (fs::is_directory(m.report, ec) || (!folder.empty() && !fs::is_directory(folder, ec))) {
      const toml::node* r = top.table().get("report");
      // Null when the report's name is the default and not a key of the file; the message then
      // points at the file as a whole.
      const toml::node* n = r ? r->as_table()->get("file") : nullptr;
      throw InputError::at(place(top.file(), n ? n->source() : top.table().source()) + ": the report " + m.report +
                       " cannot be written: " + (folder.empty() || fs::is_directory(folder, ec)
                                                      ? "it is a folder"
                                                      : "its folder " + folder.string() + " does not exist"));
    }
  }
}

}  // namespace

}  // namespace measurement

// Reads the file once, parses it, then fills the measurement part by part: the keys at the top,
// the tables, the checks between them, the data table with the two entries chosen from it, and
// last the checks that need those entries. Only an unreadable file or a TOML slip ends it at once.
// Other refusals are collected and raised together at the end, so a measurement is returned only
// when there were none.
Measurement read_measurement(const std::string& path, const std::optional<std::string>& table_path,
                             const std::string& installed_table) {
  using namespace measurement;
  FileBytes bytes = file_bytes(path);
  std::string_view text = bytes.bytes;
  std::vector<std::string> notices;
  // The mark is skipped for the parser and reported as a notice. It holds no newline, so the line
  // numbers in messages stay right.
  if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
    text.remove_prefix(BYTE_ORDER_MARK.size());
    notices.push_back(byte_order_mark_notice(path).text);
  }
  toml::table doc;
  try {
    // Thrown directly rather than collected, as without a parsed document there is nothing further
    // to check.
    doc = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    throw InputError::at(place(path, e.source()) + ": " + slip(text, e));
  }
  Measurement m;
  // Set before everything else, because beside() resolves relative paths against it; the default
  // report below already needs it.
  m.file = path;
  m.file_sha256 = bytes.sha256;
  m.notices = std::move(notices);
  m.report = beside(m, "CALC.RES");
  // Every error is collected, so that one run says them all: each part is
  // read on its own, and a check across parts is made when they were read.
  Errors errors(path);
  // Every part works on a copy that replaces `m` only if the reader came through, so a refused
  // part leaves no half-read values behind. The result tells whether it was read, and later checks
  // use it to avoid errors that merely follow from an earlier one.
  const auto part = [&](auto read) {
    return errors.read([&] {
      Section top(path, doc, "", &errors);
      Measurement trial = m;
      read(top, trial);
      m = std::move(trial);
    });
  };
  const bool job = part(read_job);
  part(read_statistics);
  part(read_kB);
  part(read_L);
  const bool table_key = part(read_table_key);
  std::vector<std::string> unread;  // the tables refused
  for (const TableReader& r : TABLES) {
    // An absent table counts as read, since nothing in it was refused. finish() comes after the
    // reader, when the keys it knows have been taken.
    if (!part([&](Section& top, Measurement& trial) {
          if (const toml::table* t = top.subtable(r.name)) {
            Section s(path, *t, r.name, &errors);
            r.read(s, trial);
            s.finish();
          }
        }))
      unread.push_back(r.name);
  }
  // Each part has a Section of its own, so what the earlier ones took is not known here. All known
  // keys and tables are taken again, without using their values, to leave only unknown names for
  // finish().
  part([&](Section& top, Measurement&) {
    for (const char* key : {"job", "statistics", "kB", "L", "table", "nuclide", "scintillator"}) top.take(key);
    for (const TableReader& r : TABLES) top.subtable(r.name);
    top.finish();
  });
  const auto read_well = [&](const char* table) {
    return std::find(unread.begin(), unread.end(), table) == unread.end();
  };
  // Skipped when the job was refused, since its rules would then be judged against a job nobody
  // chose.
  const bool jobs = job && errors.read([&] { check_jobs(Section(path, doc, ""), m); });

  // The caller's path wins over the key and is used as it is, not resolved beside the measurement
  // file.
  if (table_path) m.table = *table_path;
  DataTable table;
  // A file that names no table and has none beside it takes the installed one.
  if (table_key && !table_path && !doc.get("table") && !installed_table.empty() && !TextFile::open(m.table) &&
      TextFile::open(installed_table)) {
    m.table = installed_table;
    m.table_installed = true;
  }
  // Goes on when the key was refused but the caller named a table, since that path does not depend
  // on the key.
  const bool have_table = (table_key || table_path) && errors.read([&] {
    // Read once: the run chooses its entries from these same bytes.
    int error = 0;
    std::optional<FileBytes> table_bytes = TextFile::bytes_of(m.table, &error);
    if (!table_bytes) {
      const toml::node* n = table_path ? nullptr : doc.get("table");
      const std::string why = std::strerror(error);
      if (table_path) throw InputError("the data table " + m.table + " cannot be opened: " + why);
      throw InputError::at(place(path, n ? n->source() : doc.source()) + ": the data table " + m.table +
                           " cannot be opened: " + why +
                           (n ? "" : " (without the key table it is DONNE.TAB beside the file)"));
    }
    table = read_data_table(m.table, *table_bytes);
    // Must stand before the move below, which takes the bytes away.
    if (TextFile::of(m.table, *table_bytes)->had_byte_order_mark())
      m.notices.push_back(byte_order_mark_notice(m.table).text);
    m.table_sha256 = table_bytes->sha256;
    // Shared and constant, so copies of the measurement, such as the trials that follow, share one
    // set of bytes instead of duplicating the table.
    m.table_bytes = std::make_shared<const std::string>(std::move(table_bytes->bytes));
  });
  bool nuclide = false;
  if (have_table) {
    // The two choices are separate parts, so a wrong nuclide does not hide a wrong scintillator.
    // Only the nuclide's result is kept, as the checks below depend on it.
    nuclide = part([&](Section& top, Measurement& trial) { choose_nuclide(top, trial, table); });
    part([&](Section& top, Measurement& trial) { choose_scintillator(top, trial, table); });
  }
  // The paths are tested only when the tables that give them were read and fit the job; otherwise
  // they might be unset, or their keys missing from the file.
  if (jobs && read_well("counting") && read_well("report"))
    errors.read([&] { check_files(Section(path, doc, ""), m); });
  if (job && nuclide && read_well("model")) errors.read([&] { check_model(doc, path, m); });
  if (job && nuclide && read_well("uncertainty")) errors.read([&] { check_model_alternatives(doc, path, m); });
  if (job && nuclide) errors.read([&] { check_corrections(doc, path, m); });
  // Throws everything collected so far, so the return below is reached only without errors.
  errors.raise_if_any();
  return m;
}

}  // namespace orv
