/*
 * Reads one TOML table key by key and turns anything unexpected into an InputError that says where
 * it stands. The typed readers go through take, which notes the key as known, then check the
 * value's type and hand back a plain C++ value, or nothing when the key is absent. subtable does
 * the same for nested tables in a list of its own. finish compares the table with both lists, so
 * it must come after every key has been asked for; a key asked for later would be reported as
 * unknown.
 */
#include "measurement/section.h"

#include <charconv>
#include <cmath>

#include "core/ending.h"

namespace orv::measurement {

std::string place(const std::string& file, const toml::source_region& at) {
  return file + ", line " + std::to_string(at.begin.line) + ", column " + std::to_string(at.begin.column);
}

std::string found(const toml::node& node) {
  if (const auto* s = node.as_string()) {
    // At most 60 bytes are quoted, with "..." after a longer text. Bytes below 32 become '?' so
    // that a line break in the value cannot split the message; the unsigned cast keeps bytes of
    // 128 and above from counting as negative.
    std::string out = "\"";
    for (const char c : s->get().substr(0, 60)) out += (static_cast<unsigned char>(c) < 32) ? '?' : c;
    return out + (s->get().size() > 60 ? "...\"" : "\"");
  }
  if (const auto* i = node.as_integer()) return std::to_string(i->get());
  if (const auto* f = node.as_floating_point()) return shown(f->get());
  if (const auto* b = node.as_boolean()) return b->get() ? "true" : "false";
  if (node.is_array()) return "an array";
  if (node.is_table()) return "a table";
  return "a date or time";
}

// The table is held by reference, so the parsed document must outlive the Section.
Section::Section(std::string file, const toml::table& table, std::string name)
    : file_(std::move(file)), table_(table), name_(std::move(name)) {}

std::string Section::key_name(std::string_view key) const {
  return name_.empty() ? std::string(key) : name_ + "." + std::string(key);
}

const toml::node* Section::take(std::string_view key) {
  // Noted even when the key is absent, so that finish can list it among the valid keys.
  known_.emplace_back(key);
  return table_.get(key);
}

void Section::refuse(std::string_view key, const toml::node& node, const std::string& message) const {
  throw InputError(place(file_, node.source()) + ": " + key_name(key) + ": " + message);
}

// Only for a key that is present: its node is dereferenced to find the place.
void Section::refuse(std::string_view key, const std::string& message) const { refuse(key, *table_.get(key), message); }

void Section::missing(std::string_view key, std::string_view what) const {
  const std::string in = name_.empty() ? std::string() : " in [" + name_ + "]";
  // An absent key has no place of its own, so the message points to the table.
  throw InputError(place(file_, table_.source()) + ": the key " + std::string(key) + " (" + std::string(what) +
                   ") is missing" + in);
}

// A value of one TOML type; `kind` says it in words for the message.
template <class T>
std::optional<T> Section::typed(std::string_view key, std::string_view what, const char* kind) {
  const toml::node* n = take(key);
  if (!n) return std::nullopt;
  // The type must match exactly: for a whole number, 5 is taken and 5.0 is refused.
  const auto* v = n->as<T>();
  if (!v) refuse(key, *n, "expected " + std::string(what) + " (" + kind + "), found " + found(*n));
  return v->get();
}

std::optional<std::string> Section::text(std::string_view key, std::string_view what) {
  return typed<std::string>(key, what, "a text in quotes");
}

std::optional<double> Section::real(std::string_view key, std::string_view what) {
  const toml::node* n = take(key);
  if (!n) return std::nullopt;
  double v = 0;
  // Unlike typed, this takes whole numbers too, so 2 and 2.0 both give 2.0.
  if (const auto* i = n->as_integer()) v = double(i->get());
  else if (const auto* f = n->as_floating_point()) v = f->get();
  else refuse(key, *n, "expected " + std::string(what) + " (a number), found " + found(*n));
  // TOML can write inf and nan, which are stopped here, so callers need only check ranges.
  if (!std::isfinite(v)) refuse(key, *n, "expected " + std::string(what) + " (a finite number), found " + found(*n));
  return v;
}

std::optional<std::int64_t> Section::integer(std::string_view key, std::string_view what) {
  return typed<std::int64_t>(key, what, "a whole number");
}

std::optional<bool> Section::flag(std::string_view key, std::string_view what) {
  return typed<bool>(key, what, "true or false");
}

std::optional<std::vector<double>> Section::reals(std::string_view key, std::string_view what) {
  const toml::node* n = take(key);
  if (!n) return std::nullopt;
  const auto* a = n->as_array();
  if (!a) refuse(key, *n, "expected " + std::string(what) + " (a list of numbers in [ ]), found " + found(*n));
  std::vector<double> values;
  // A bad element is refused at its own place, not at the start of the list. An empty list passes;
  // callers check the length they need.
  for (const toml::node& e : *a) {
    double v = 0;
    if (const auto* i = e.as_integer()) v = double(i->get());
    else if (const auto* f = e.as_floating_point()) v = f->get();
    else refuse(key, e, "expected " + std::string(what) + " (numbers only), found " + found(e));
    if (!std::isfinite(v)) refuse(key, e, "expected " + std::string(what) + " (finite numbers), found " + found(e));
    values.push_back(v);
  }
  return values;
}

const toml::table* Section::subtable(std::string_view key) {
  // Kept apart from known_ so that finish can list tables in brackets.
  tables_.emplace_back(key);
  const toml::node* n = table_.get(key);
  if (!n) return nullptr;
  if (!n->is_table())
    throw InputError(place(file_, n->source()) + ": " + key_name(key) + " is a table: expected [" +
                     key_name(key) + "] and its keys on the lines below it, found " + found(*n));
  return n->as_table();
}

void Section::finish() const {
  const auto listed = [](const std::vector<std::string>& names, const char* open, const char* close) {
    std::string list;
    // Joins with commas: "a" and "b" between "[" and "]" give "[a], [b]".
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + (open + n + close);
    return list;
  };
  for (auto&& [k, v] : table_) {
    const std::string key(k.str());
    bool is_known = false;
    for (const std::string& n : known_) is_known = is_known || n == key;
    for (const std::string& n : tables_) is_known = is_known || n == key;
    if (is_known) continue;
    const std::string here = name_.empty() ? "at the top of the file" : "in [" + name_ + "]";
    // The table wording needs subtables to list; in a section that asked for none, a stray table
    // is reported as an unknown key instead.
    if (v.is_table() && !tables_.empty())
      throw InputError(place(file_, k.source()) + ": unknown table [" + key + "]; the tables are " +
                       listed(tables_, "[", "]"));
    throw InputError(place(file_, k.source()) + ": unknown key \"" + key + "\"; the keys " + here + " are " +
                     listed(known_, "", "") + (tables_.empty() ? "" : ", and the tables " + listed(tables_, "[", "]")));
  }
}

}  // namespace orv::measurement
