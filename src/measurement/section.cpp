#include "measurement/section.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <cmath>

#include "core/ending.h"
#include "core/format.h"

namespace orv::measurement {

std::string place(const std::string& file, const toml::source_region& at) {
  return file_place(file, long(at.begin.line), long(at.begin.column));
}

std::string found(const toml::node& node) {
  if (const auto* s = node.as_string()) {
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

bool Errors::skipped(const std::string& key) const {
  for (const std::string& k : skipped_)
    if (k == key) return true;
  return false;
}

bool Errors::missing_said(const std::string& key) const {
  for (const std::string& k : missing_)
    if (k == key) return true;
  return false;
}

void Errors::add(const std::string& message) {
  if (full()) {
    ++more_;
    return;
  }
  for (const std::string& m : messages_)
    if (m == message) return;
  messages_.push_back(message);
}

void Errors::raise_if_any() const {
  if (messages_.empty()) return;
  // The line and column after "FILE:"; the errors of other files (the data
  // table, a spectrum file) follow those of the measurement file.
  const auto at = [&](const std::string& m) {
    std::pair<long, long> lc{std::numeric_limits<long>::max(), 0};
    if (m.compare(0, file_.size() + 1, file_ + ":") != 0) return lc;
    char* end = nullptr;
    const char* p = m.c_str() + file_.size() + 1;
    lc.first = std::strtol(p, &end, 10);
    if (end == p) lc.first = 0;
    if (*end == ':') lc.second = std::strtol(end + 1, nullptr, 10);
    return lc;
  };
  std::vector<std::string> sorted = messages_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const std::string& a, const std::string& b) { return at(a) < at(b); });
  std::string text;
  for (std::size_t i = 0; i < sorted.size() && i < MOST; ++i) text += (text.empty() ? "" : "\n") + sorted[i];
  const std::size_t more = more_ + (sorted.size() > MOST ? sorted.size() - MOST : 0);
  if (more > 0) text += "\n" + file_ + ": " + std::to_string(more) + " more errors are not shown";
  throw InputError::at(text);
}

Section::Section(std::string file, const toml::table& table, std::string name, Errors* errors)
    : file_(std::move(file)), table_(table), name_(std::move(name)), errors_(errors) {}

std::string Section::key_name(std::string_view key) const {
  return name_.empty() ? std::string(key) : name_ + "." + std::string(key);
}

const toml::node* Section::take(std::string_view key) {
  known_.emplace_back(key);
  // A key refused before is taken as absent, so that the rest is checked.
  if (errors_ && errors_->skipped(key_name(key))) return nullptr;
  return table_.get(key);
}

void Section::refuse(std::string_view key, const toml::node& node, const std::string& message) const {
  throw KeyError(place(file_, node.source()) + ": " + key_name(key) + ": " + message, key_name(key));
}

void Section::refuse(std::string_view key, const std::string& message) const { refuse(key, *table_.get(key), message); }

void Section::missing(std::string_view key, std::string_view what) const {
  // Said once; a reader that needs the key cannot go on without it, and
  // a key refused before is not missing.
  if (errors_ && (errors_->missing_said(key_name(key)) || errors_->skipped(key_name(key)))) throw Errors::SkipRest{};
  const std::string in = name_.empty() ? std::string() : " in [" + name_ + "]";
  throw KeyError(place(file_, table_.source()) + ": the key " + std::string(key) + " (" + std::string(what) +
                     ") is missing" + in,
                 key_name(key), true);
}

// A value of one TOML type; `kind` says it in words for the message.
template <class T>
std::optional<T> Section::typed(std::string_view key, std::string_view what, const char* kind) {
  const toml::node* n = take(key);
  if (!n) return std::nullopt;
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
  if (const auto* i = n->as_integer()) v = double(i->get());
  else if (const auto* f = n->as_floating_point()) v = f->get();
  else refuse(key, *n, "expected " + std::string(what) + " (a number), found " + found(*n));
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
  tables_.emplace_back(key);
  if (errors_ && errors_->skipped(key_name(key))) return nullptr;
  const toml::node* n = table_.get(key);
  if (!n) return nullptr;
  if (!n->is_table())
    throw KeyError(place(file_, n->source()) + ": " + key_name(key) + " is a table: expected [" + key_name(key) +
                       "] and its keys on the lines below it, found " + found(*n),
                   key_name(key));
  return n->as_table();
}

void Section::finish() const {
  const auto listed = [](const std::vector<std::string>& names, const char* open, const char* close) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + (open + n + close);
    return list;
  };
  for (auto&& [k, v] : table_) {
    const std::string key(k.str());
    bool is_known = false;
    for (const std::string& n : known_) is_known = is_known || n == key;
    for (const std::string& n : tables_) is_known = is_known || n == key;
    if (is_known || (errors_ && errors_->skipped(key_name(key)))) continue;
    const std::string here = name_.empty() ? "at the top of the file" : "in [" + name_ + "]";
    if (v.is_table() && !tables_.empty()) {
      const std::string near = nearest_name(key, tables_);
      throw KeyError(place(file_, k.source()) + ": unknown table [" + key + "]; " +
                         (near.empty() ? "the" : "did you mean [" + near + "]? The") + " tables are " +
                         listed(tables_, "[", "]"),
                     key_name(key));
    }
    std::vector<std::string> names = known_;
    names.insert(names.end(), tables_.begin(), tables_.end());
    const std::string near = nearest_name(key, names);
    throw KeyError(place(file_, k.source()) + ": unknown key \"" + key + "\"; " +
                       (near.empty() ? "the" : "did you mean \"" + near + "\"? The") + " keys " + here + " are " +
                       listed(known_, "", "") + (tables_.empty() ? "" : ", and the tables " + listed(tables_, "[", "]")),
                   key_name(key));
  }
}

}  // namespace orv::measurement
