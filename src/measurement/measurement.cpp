// The measurement file as a whole: the keys at its top, the list of its
// tables, and the checks that need more than one table or the data table.
#include "measurement/measurement.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ending.h"
#include "measurement/tables.h"

namespace orv {

namespace measurement {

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
  void (*read)(Section&, Measurement&);
};
constexpr TableReader TABLES[] = {
    {"counting", read_counting},
    {"report", read_report},
    {"closing", read_closing},
    {"output", read_output},
    {"uncertainty", read_uncertainty},
    {"model", read_model},
};

// Measurement files are a page or two; a bigger one is no measurement file.
constexpr std::uintmax_t MAX_FILE = 1 << 20;

std::string file_text(const std::string& path) {
  struct stat st {};
  if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    throw InputError("the measurement file " + path + " cannot be opened");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("the measurement file " + path + " cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().size() > MAX_FILE)
    throw InputError(path + ": a measurement file of at most " + std::to_string(MAX_FILE) + " bytes is expected");
  return text.str();
}

std::string lower(std::string_view s) {
  std::string out;
  for (const char c : s) out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

std::string nuclide_names(const DataTable& t) {
  std::string list;
  for (const NuclideEntry& e : t.nuclides) list += (list.empty() ? "" : ", ") + trimmed(e.NUCL);
  return list;
}

std::string scintillator_list(const DataTable& t, const std::vector<std::int32_t>& which) {
  std::string list;
  for (const std::int32_t I : which)
    list += (list.empty() ? "" : "; ") + std::to_string(I) + ") " + trimmed(t.scintillators[I - 1].DAN);
  return list;
}

// An entry by position (a whole number) or by a text; `match` gives the
// positions a text matches.
template <class Match, class Describe>
std::int32_t entry(Section& top, const char* key, std::size_t count, const std::string& table, Match match,
                   Describe describe) {
  const toml::node* n = top.take(key);
  if (!n) top.missing(key, std::string(key) + " of " + table + ", by name or position");
  if (const auto* i = n->as_integer()) {
    if (i->get() < 1 || std::uintmax_t(i->get()) > count)
      top.refuse(key, *n,
                 "expected a position from 1 to " + std::to_string(count) + " in " + table + ", found " +
                     std::to_string(i->get()));
    return std::int32_t(i->get());
  }
  if (!n->is_string())
    top.refuse(key, *n, "expected a name in quotes or a position in " + table + ", found " + found(*n));
  const std::vector<std::int32_t> at = match(n->as_string()->get());
  if (at.size() != 1) top.refuse(key, *n, describe(n->as_string()->get(), at));
  return at.front();
}

void choose_entries(Section& top, Measurement& m, const DataTable& t) {
  const std::string table = fs::path(m.table).filename().string();
  m.nuclide = entry(
      top, "nuclide", t.nuclides.size(), table,
      [&](const std::string& name) {
        std::vector<std::int32_t> at;
        for (std::size_t I = 0; I < t.nuclides.size(); ++I)
          if (lower(trimmed(t.nuclides[I].NUCL)) == lower(trimmed(name))) at.push_back(std::int32_t(I + 1));
        return at;
      },
      [&](const std::string& name, const std::vector<std::int32_t>& at) {
        if (at.empty())
          return "no nuclide of " + table + " is named \"" + name + "\"; the nuclides are " + nuclide_names(t);
        std::string where;
        for (const std::int32_t I : at) where += (where.empty() ? "" : ", ") + std::to_string(I);
        return "\"" + name + "\" names the nuclide entries " + where + " of " + table + "; give its position";
      });
  m.nuclide_entry = t.nuclides[m.nuclide - 1];

  std::vector<std::int32_t> all;
  for (std::size_t I = 1; I <= t.scintillators.size(); ++I) all.push_back(std::int32_t(I));
  m.scintillator = entry(
      top, "scintillator", t.scintillators.size(), table,
      [&](const std::string& text) {
        std::vector<std::int32_t> at;
        const std::string wanted = lower(trimmed(text));
        for (std::size_t I = 0; I < t.scintillators.size(); ++I)
          if (lower(t.scintillators[I].DAN).find(wanted) != std::string::npos) at.push_back(std::int32_t(I + 1));
        return at;
      },
      [&](const std::string& text, const std::vector<std::int32_t>& at) {
        if (at.empty())
          return "no scintillator of " + table + " has \"" + text + "\" in its description; the scintillators are " +
                 scintillator_list(t, all);
        return "\"" + text + "\" is in the descriptions of " + std::to_string(at.size()) + " scintillators of " + table +
               ": " + scintillator_list(t, at) + "; give more of the description or its position";
      });
  m.scintillator_entry = t.scintillators[m.scintillator - 1];

  // A chosen entry with a value the physics cannot take is refused now, as
  // the dialogue refuses it when it is taken.
  Settings scratch;
  set_nuclide(scratch, m.nuclide_entry);
  set_scintillator(scratch, m.scintillator_entry, m.scintillator);
}

void read_top(Section& top, Measurement& m) {
  const auto job = top.text("job", "the job");
  if (!job) top.missing("job", "the job: \"activity\" or \"theoretical\"");
  if (lower(trimmed(*job)) == "activity") m.job = Job::activity;
  else if (lower(trimmed(*job)) == "theoretical") m.job = Job::theoretical;
  else top.refuse("job", "expected \"activity\" or \"theoretical\", found " + found(*top.table().get("job")));

  const auto statistics = top.text("statistics", "the photoelectron statistics");
  if (!statistics) top.missing("statistics", "the photoelectron statistics: \"binomial\", \"polya\" or \"poisson\"");
  if (lower(trimmed(*statistics)) == "binomial") m.model.statistics = Statistics::binomial;
  else if (lower(trimmed(*statistics)) == "polya") m.model.statistics = Statistics::polya;
  else if (lower(trimmed(*statistics)) == "poisson") m.model.statistics = Statistics::poisson;  // beyond the dialogue's two
  else
    top.refuse("statistics",
               "expected \"binomial\", \"polya\" or \"poisson\", found " + found(*top.table().get("statistics")));

  if (const auto kB = top.reals("kB", "the five kB values [cm/MeV]")) {
    const toml::node& n = *top.table().get("kB");
    if (kB->size() != 5)
      top.refuse("kB", n, "expected five kB values [cm/MeV], found " + std::to_string(kB->size()));
    std::array<double, 5> v{};
    for (std::size_t K = 0; K < 5; ++K) {
      // Birks's law divides by 1 + kB dE/dx: a negative kB has no meaning.
      if ((*kB)[K] < 0)
        top.refuse("kB", (*n.as_array())[K], "expected kB values of zero or more [cm/MeV], found " + shown((*kB)[K]));
      v[K] = (*kB)[K];
    }
    m.kB = v;
  }

  const auto L = top.real("L", "the scintillation efficiency L");
  if (!L) top.missing("L", "the scintillation efficiency, about 0.05");
  if (!(*L > 0)) top.refuse("L", "expected a scintillation efficiency above zero, found " + shown(*L));
  m.L = *L;

  m.table = beside(m, top.text("table", "the data table").value_or("DONNE.TAB"));
}

// A key of one job only, given for the other.
void not_for_job(const Section& top, const char* table, const char* key, const char* job) {
  const toml::node* t = top.table().get(table);
  if (!t || !t->is_table()) return;
  const toml::node* n = key ? t->as_table()->get(key) : t;
  if (!n) return;
  std::string name = key ? table : "[";
  name.append(key ? "." : table).append(key ? key : "]");
  throw InputError(place(top.file(), key ? n->source() : top.table().get(table)->source()) + ": " + name +
                   " is not used by the " + job + " job");
}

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
    throw InputError(place(top.file(), top.table().source()) +
                     ": the table [counting] (the counting files) is missing; the activity job needs its sources");
  if (!m.final_table && !m.eta0.empty())
    throw InputError(place(top.file(), top.table().get("closing")->as_table()->get("eta0")->source()) +
                     ": closing.eta0 gives rows of the final theoretical table, which final_table = false leaves out");
}

void check_file(const Section& top, const char* table, const char* key, const std::string& path, const char* what) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && std::ifstream(path)) return;
  const toml::node* n = top.table().get(table)->as_table()->get(key);
  throw InputError(place(top.file(), n->source()) + ": " + table + "." + key + ": the " + what + " " + path +
                   " cannot be opened");
}

void check_files(const Section& top, const Measurement& m) {
  if (m.job == Job::activity) {
    if (m.background) check_file(top, "counting", "background", *m.background, "background counting file");
    check_file(top, "counting", "sources", m.sources, "sources counting file");
  }
  if (m.sink == ReportSink::file) {
    const fs::path folder = fs::path(m.report).parent_path();
    std::error_code ec;
    if (fs::is_directory(m.report, ec) || (!folder.empty() && !fs::is_directory(folder, ec))) {
      const toml::node* r = top.table().get("report");
      const toml::node* n = r ? r->as_table()->get("file") : nullptr;
      throw InputError(place(top.file(), n ? n->source() : top.table().source()) + ": the report " + m.report +
                       " cannot be written: " + (folder.empty() || fs::is_directory(folder, ec)
                                                      ? "it is a folder"
                                                      : "its folder " + folder.string() + " does not exist"));
    }
  }
}

}  // namespace

}  // namespace measurement

Measurement read_measurement(const std::string& path, const std::optional<std::string>& table_path) {
  using namespace measurement;
  const std::string text = file_text(path);
  toml::table doc;
  try {
    doc = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    throw InputError(place(path, e.source()) + ": " + std::string(e.description()));
  }
  Measurement m;
  m.file = path;
  m.report = beside(m, "CALC.RES");
  Section top(path, doc, "");
  read_top(top, m);
  for (const TableReader& r : TABLES) {
    if (const toml::table* t = top.subtable(r.name)) {
      Section s(path, *t, r.name);
      r.read(s, m);
      s.finish();
    }
  }
  top.take("nuclide");
  top.take("scintillator");
  top.finish();
  check_jobs(top, m);

  if (table_path) m.table = *table_path;
  DataTable table;
  if (!table_path && !TextFile::open(m.table)) {
    const toml::node* n = doc.get("table");
    throw InputError(place(path, n ? n->source() : doc.source()) + ": the data table " + m.table +
                     " cannot be opened" + (n ? "" : " (without the key table it is DONNE.TAB beside the file)"));
  }
  table = read_data_table(m.table);
  choose_entries(top, m, table);
  check_files(top, m);
  check_model(doc, path, m);
  return m;
}

}  // namespace orv
