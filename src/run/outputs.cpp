/*
 * Builds the set of paths a run would write and turns a conflict into a refusal message, an empty
 * string meaning that the run may go on. The plan has to be filled by plan_outputs before
 * check_inputs compares the inputs with it or list_outputs prints it. The confinement check needs
 * no plan: it works on the paths alone, once the options hold the measurement file's outputs.
 */
#include "run/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "publish/publish.h"

namespace orv {

namespace fs = std::filesystem;

std::string plan_outputs(const ProgramOptions& o, bool report_to_file, OutputPlan& plan) {
  std::string why;
  const auto add = [&](const std::string& path, const std::string& what) {
    // The first refusal sticks: once it is set, later paths are not added, so the plan is complete
    // only when the returned message is empty.
    if (why.empty() && !path.empty()) why = plan.add(path, what);
  };
  // A report that cannot be made is said at the output question, where the
  // dialogue has always said it; here it only takes its place among the rest.
  const auto add_report = [&](const std::string& path, const std::string& what) {
    if (not_a_destination(path).empty()) add(path, what);
  };
  if (report_to_file) {
    add_report(o.report, "the report");
    // The backup is a path of its own in the plan: for CALC.RES, an input named CALC.RES~ is
    // compared too.
    add_report(o.report + "~", "the report's backup");
  }
  if (o.results == "-") plan.add_stdout("the results file");
  else add(o.results, "the results file");
  if (why.empty() && !o.csv.empty()) why = plan.add_folder(o.csv, "a CSV table", is_csv_file);
  if (why.empty() && !o.figures.empty()) why = plan.add_folder(o.figures, "a figure", is_figure_file);
  add(o.html, "the HTML page");
  return why;
}

std::string check_inputs(const OutputPlan& plan, const std::vector<NamedInput>& inputs, bool answers_on_stdin) {
  for (const auto& [path, what] : inputs)
    if (std::string why = !path.empty() ? plan.input_clash(path, what) : ""; !why.empty()) return why;
  struct stat st {};
  // Only a regular file is compared; a terminal or a pipe on standard input is passed over.
  if (answers_on_stdin && ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
    // The answers file by its own name, for the message.
    std::error_code ec;
    const fs::path named = fs::read_symlink("/proc/self/fd/0", ec);
    if (std::string why = plan.input_clash(ec ? "/dev/stdin" : named.string(), "the answers file on standard input");
        !why.empty())
      return why;
  }
  return "";
}

std::vector<NamedInput> measurement_inputs(const Measurement& m) {
  std::vector<NamedInput> in = {{m.file, "the measurement file"}, {m.table, "the data table"}};
  if (m.job == Job::activity) {
    if (m.background) in.push_back({*m.background, "the background counting file"});
    in.push_back({m.sources, "the sources counting file"});
  }
  // Outside the activity test, so the spectrum files count as inputs of a theoretical job too.
  for (const SpectrumBranch& b : m.model.spectrum) in.push_back({b.file, "the spectrum file"});
  return in;
}

std::string confine(const Measurement& m, const ProgramOptions& o) {
  std::error_code ec;
  const fs::path folder = fs::canonical(fs::absolute(fs::path(m.file).parent_path().empty()
                                                         ? fs::path(".")
                                                         : fs::path(m.file).parent_path(),
                                                     ec),
                                        ec);
  if (ec) return "";
  for (const Measurement::Written& w : m.written) {
    if (w.path != o.report && w.path != o.results && w.path != o.csv && w.path != o.figures && w.path != o.html)
      continue;  // the command line named another
    // Links and ".." resolved as far as the path exists; the rest as written.
    const fs::path target = fs::weakly_canonical(fs::absolute(w.path, ec), ec);
    const fs::path inside = target.lexically_relative(folder);
    if (!ec && !inside.empty() && *inside.begin() != ".." && inside.is_relative()) continue;
    return w.place + ": " + w.key + ": \"" + w.path + "\" is outside the folder of the measurement file (" +
           folder.string() + "); give --allow-outside on the command line to write there";
  }
  return "";
}

void list_outputs(const OutputPlan& plan, std::ostream& out) {
  out << "Files this run would write:\n";
  for (const OutputPlan::Entry& e : plan.entries()) {
    std::string what = e.what;
    if (e.names) what = e.what == "a figure" ? "the figures" : "the CSV tables";
    // Pads to 22 columns, or by one space when the text is longer, so the path never touches it.
    what.resize(std::max<std::size_t>(what.size() + 1, 22), ' ');
    out << "  " << what << e.resolved << (e.names ? "/" : "") << '\n';
  }
}

}  // namespace orv
