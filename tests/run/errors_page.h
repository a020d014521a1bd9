// The messages page docs/errors.md as the tests read it, so that every
// message a test run gives is checked against the page: a message the
// program gives that the page does not list, or lists with another exit
// status, fails the test that saw it.
#pragma once

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orv::testing {

struct PageRow {
  std::string message;        // as the page quotes it
  std::regex pattern;         // its placeholders as wildcards
  std::vector<int> statuses;  // empty: the message does not end the run
};

// A message without the blanks and the " *** " before it.
inline std::string message_text(std::string s) {
  const auto strip_blanks = [&s] { s.erase(0, s.find_first_not_of(' ')); };
  strip_blanks();
  if (s.rfind("***", 0) == 0) s.erase(0, 3);
  strip_blanks();
  return s;
}

// Upper-case words that stand for a part of a message: the file, a name, a
// number, a value, a source, a point, a channel, a reason, what was read.
inline bool is_placeholder(const std::string& word) {
  for (const char* p : {"FILE", "NAME", "N", "X", "I", "P", "C", "REASON", "WHAT"})
    if (word == p) return true;
  return false;
}

inline std::regex message_pattern(const std::string& quoted) {
  const std::string text = message_text(quoted);
  std::string re;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "...") == 0) {
      re += ".*";
      i += 3;
      continue;
    }
    if (std::isupper(static_cast<unsigned char>(text[i])) && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
      std::size_t j = i;
      while (j < text.size() && std::isupper(static_cast<unsigned char>(text[j]))) ++j;
      const bool word_ends = j == text.size() || !std::isalnum(static_cast<unsigned char>(text[j]));
      if (word_ends && is_placeholder(text.substr(i, j - i))) {
        re += ".+";
        i = j;
        continue;
      }
    }
    if (std::string("\\^$.|?*+()[]{}").find(text[i]) != std::string::npos) re += '\\';
    re += text[i++];
  }
  return std::regex(re);
}

// Every table row of the page whose first cell quotes a message.
inline std::vector<PageRow> errors_page() {
  std::ifstream in(std::string(ORVANTIS_SOURCE_DIR) + "/docs/errors.md");
  std::vector<PageRow> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    const std::size_t open = line.find('`');
    const std::size_t close = line.find('`', open + 1);
    const std::size_t cell = line.find('|', close);
    const std::size_t next = line.find('|', cell + 1);
    if (close == std::string::npos || next == std::string::npos) continue;
    PageRow row;
    row.message = line.substr(open + 1, close - open - 1);
    row.pattern = message_pattern(row.message);
    const std::string status = line.substr(cell + 1, next - cell - 1);
    std::istringstream digits(std::regex_replace(status, std::regex("[^0-9]+"), " "));
    for (int n; digits >> n;) row.statuses.push_back(n);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The program's own messages in what a run showed: the lines of standard
// error that begin with " *** ", "orvantis: " or the place in a file
// ("FILE:LINE:COLUMN: ", "FILE: " for a name with a point or a slash; not
// what the spooler says), and the screen lines whose text begins with "***".
inline std::vector<std::string> program_messages(const std::string& err, const std::string& screen) {
  static const std::regex place("^[^ ]+:[0-9]+(:[0-9]+)?: .*|^[^ ]*[./][^ ]*: .*");
  std::vector<std::string> found;
  std::istringstream e(err), s(screen);
  for (std::string line; std::getline(e, line);)
    if (line.rfind(" *** ", 0) == 0 || line.rfind("orvantis: ", 0) == 0 || std::regex_match(line, place))
      found.push_back(line);
  for (std::string line; std::getline(s, line);)
    if (line.find_first_not_of(' ') != std::string::npos && line.compare(line.find_first_not_of(' '), 3, "***") == 0)
      found.push_back(line);
  return found;
}

// "" when the page lists every message of a run that ended with `status`
// (the first row that matches counts) and every ending message listed with
// statuses has this one; otherwise what is wrong.
inline std::string unlisted(const std::vector<std::string>& messages, int status) {
  static const std::vector<PageRow> rows = errors_page();
  std::string wrong;
  for (const std::string& m : messages) {
    const std::string text = message_text(m);
    const PageRow* row = nullptr;
    for (const PageRow& r : rows)
      if (std::regex_match(text, r.pattern)) {
        row = &r;
        break;
      }
    if (!row) {
      wrong += "docs/errors.md does not list \"" + text + "\"\n";
      continue;
    }
    bool agrees = row->statuses.empty();
    for (int s : row->statuses) agrees = agrees || s == status;
    if (!agrees)
      wrong += "docs/errors.md gives another status than " + std::to_string(status) + " for \"" + text + "\"\n";
  }
  return wrong;
}

}  // namespace orv::testing
