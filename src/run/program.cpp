#include "run/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "core/dialogue.h"
#include "core/ending.h"
#include "core/format.h"
#include "core/input.h"
#include "measurement/measurement.h"
#include "publish/publish.h"
#include "analysis/analysis.h"
#include "uncertainty/uncertainty.h"
#include "run/batch.h"
#include "run/certify.h"
#include "run/jobs.h"
#include "run/options.h"
#include "run/outputs.h"

namespace orv {

namespace {

const char* const STOP_TEXT = "Stop - Program terminated.";

const char* const DESCRIPTION =
    "radionuclide metrology by liquid scintillation counting with the TDCR method";

const char* const USAGE =
    "Usage: orvantis [OPTIONS]                 the dialogue\n"
    "       orvantis [OPTIONS] < answers.txt   the dialogue, answered line by line\n"
    "       orvantis [OPTIONS] run FILE        a measurement file, without a dialogue\n"
    "       orvantis [OPTIONS] check FILE      what a measurement file would do\n"
    "       orvantis [OPTIONS] run FILE... | FOLDER   a batch of measurement files\n"
    "       orvantis [OPTIONS] compare RESULTS...     measurements of one solution compared\n"
    "\n"
    "ORVANTIS turns the counts of a three-photomultiplier liquid scintillation\n"
    "counter into the activity concentration of a solution by the TDCR method,\n"
    "or prints theoretical counting efficiencies.\n"
    "\n"
    "Without a command every choice is made in the dialogue, answered at the\n"
    "keyboard or, line by line, from a file given as standard input. It reads\n"
    "the data table DONNE.TAB and the background and sources counting files\n"
    "named in the dialogue from the current directory, and writes the report\n"
    "to CALC.RES in the current directory (replaced at every run, the previous\n"
    "one kept as CALC.RES~) or to the printer through the print spooler lp.\n"
    "\n"
    "A measurement file (TOML) says by name everything the dialogue asks: the\n"
    "job, the data table, nuclide, scintillator, statistics, kB values,\n"
    "scintillation efficiency, counting files, report and closing questions;\n"
    "its paths are taken from the file's own folder. \"run\" checks it whole,\n"
    "then runs it with the same report as the dialogue; \"check\" prints the\n"
    "resolved measurement and runs nothing.\n"
    "\n"
    "\"run\" and \"check\" take several files, or a folder for every *.toml in it\n"
    "(in name order): each runs exactly as alone, with its own report and\n"
    "outputs, whatever the others give; a summary table ends the batch and the\n"
    "exit status is the worst of the runs. \"compare\" reads the results files\n"
    "of earlier runs of one solution (a folder: every results file in it), takes\n"
    "them to one reference date and gives the weighted and unweighted means,\n"
    "their consistency and each measurement's zeta score.\n"
    "\n"
    "A measurement file's keys (man orvantis):\n"
    "  job table nuclide scintillator statistics kB L\n"
    "  [counting] background sources started gap_s time dead_time_us\n"
    "    dead_time_uncertainty_us dead_time_kind\n"
    "  [report] file printer printing\n"
    "  [closing] repeat_with_L final_table eta0\n"
    "  [output] results csv figures html\n"
    "  [model] bins quenched_energy shape_factor spectrum column kB_range\n"
    "  [decay] half_life half_life_unit half_life_uncertainty reference\n"
    "  [solution] name dilution_factor dilution_factor_uncertainty laboratory\n"
    "    operator certificate\n"
    "  [analysis] kB\n"
    "  [uncertainty] coverage monte_carlo_trials tolerance seed model_alternatives\n"
    "  [[uncertainty.component]] name distribution relative_uncertainty_percent\n"
    "    half_width_percent degrees_of_freedom applies_to\n"
    "\n"
    "Options (with the dialogue too; they win over the measurement file):\n"
    "  --table PATH     the data table (default DONNE.TAB)\n"
    "  --report PATH    the report file (default CALC.RES)\n"
    "  --printer NAME   the print spooler's destination (lp -d NAME)\n"
    "  --threads N      fits run in parallel on N threads (default: every core)\n"
    "  --results FILE   the results as data (JSON); \"-\": on standard output,\n"
    "                   the screen then on standard error\n"
    "  --csv DIR        the results as CSV tables in DIR\n"
    "  --figures DIR    figures of the results in DIR\n"
    "  --html FILE      an HTML report\n"
    "  --allow-outside  let a measurement file write outside its own folder\n"
    "  --summary FILE   a batch's summary table as CSV (run with several files)\n"
    "  --reference DATE compare: the common reference date (default: the latest)\n"
    "  --strict         a result that should not be signed ends with status 4\n"
    "  --quiet          run: only a short summary of the result on the screen\n"
    "  -h, --help       show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 normal end or a stop chosen in the dialogue; 1 bad input,\n"
    "or a report or an output that cannot be written; 2 a bad command line;\n"
    "3 the data table is missing; 4 with --strict, a result that should not\n"
    "be signed (its reasons on standard error); 128 + signal when interrupted.\n";

// Where the options given on the command line are kept apart from their
// defaults, so that they can win over a measurement file.
struct CommandLine {
  ProgramOptions options;
  bool table = false, report = false;
  bool allow_outside = false;  // a measurement file may write outside its folder
  std::string subcommand;  // "", "run", "check" or "compare"
  std::vector<std::string> files;  // the measurement files, or the results files to compare
  std::string summary;     // a batch's summary table (CSV)
  std::string reference;   // compare: the common reference date
  bool help = false, version = false;
  bool strict = false, quiet = false;
};

// Parses the arguments; returns an error message, or "" when they are sound.
std::string parse(const std::vector<std::string>& args, CommandLine& c) {
  CLI::App app(DESCRIPTION, "orvantis");
  app.set_help_flag();
  app.allow_extras();
  // An option given twice takes its last value, as a shell alias followed by
  // the option again expects.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("-h,--help", c.help);
  app.add_flag("--version", c.version);
  app.add_flag("--strict", c.strict);
  app.add_flag("--quiet", c.quiet);
  app.add_option("--table", c.options.table);
  app.add_option("--report", c.options.report);
  // Handed to lp as the one argument after -d, whatever it holds.
  app.add_option("--printer", c.options.printer);
  std::string threads;
  app.add_option("--threads", threads);
  app.add_option("--results", c.options.results);
  app.add_option("--csv", c.options.csv);
  app.add_option("--figures", c.options.figures);
  app.add_option("--html", c.options.html);
  app.add_flag("--allow-outside", c.allow_outside);
  CLI::App* run = app.add_subcommand("run", "run a measurement file");
  CLI::App* check = app.add_subcommand("check", "check a measurement file");
  CLI::App* compare = app.add_subcommand("compare", "compare results files of one solution");
  app.add_option("--summary", c.summary);
  compare->add_option("--reference", c.reference);
  for (CLI::App* sub : {run, check, compare}) {
    sub->set_help_flag();
    sub->allow_extras();
    sub->fallthrough();
    sub->add_flag("-h,--help", c.help);
    sub->add_option("FILE", c.files, "the measurement files")
        ->required()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  app.require_subcommand(0, 1);
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (c.help) return "";
    const std::string what = e.what();
    if (dynamic_cast<const CLI::RequiredError*>(&e))
      return compare->parsed() ? std::string("compare: the results files are missing")
                               : (run->parsed() ? "run" : "check") + std::string(": the measurement file is missing");
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
      const std::string option = what.substr(0, what.find(':'));
      if (option == "--printer") return "--printer needs the name of a printer";
      return option + ": a value is missing";
    }
    return what;
  }
  if (app.count("--threads")) {
    const auto n = parse_int32(threads);
    if (!n || *n < 1 || *n > 4096)
      return "--threads: expected a number of threads from 1 to 4096, found \"" + threads + "\"";
    c.options.threads = unsigned(*n);
  }
  for (CLI::App* a : {&app, run, check, compare})
    if (!a->remaining().empty()) {
      const std::string typed = a->remaining().front();
      std::vector<std::string> names = {"--table", "--report", "--printer", "--threads", "--results", "--csv",
                                        "--figures", "--html", "--help", "--version", "--summary",
                                        "--allow-outside", "--strict", "--quiet"};
      if (a == compare) names.push_back("--reference");
      if (a == &app && c.files.empty()) names.insert(names.end(), {"run", "check", "compare"});
      return "unexpected argument \"" + typed + "\"" + did_you_mean(typed.substr(0, typed.find('=')), names);
    }
  c.table = app.count("--table") > 0;
  c.report = app.count("--report") > 0;
  c.subcommand = run->parsed() ? "run" : check->parsed() ? "check" : compare->parsed() ? "compare" : "";
  return "";
}

// The uncertainty budget of the last activity run, when one was asked for
// and the run is complete, on the screen after the classic report.
void budget_of_run(const UncertaintyOptions& o, const Workspace& ws, const KeptRun& kept, Results& res,
                   Screen& screen, ProgramStreams streams, WorkerPool& pool) {
  if (res.runs.empty() || !res.runs.back().complete) return;
  screen.finish();
  // The progress of a long propagation is for a person at a terminal.
  const bool terminal = &streams.err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  // The corrections are inputs of the budget like the laboratory's components.
  UncertaintyOptions with = o;
  for (UserComponent& c : correction_components(ws.counting))
    with.components.push_back(std::move(c));
  // The model's own uncertainty: the analysis rerun with each alternative.
  if (!o.model_alternatives.empty()) {
    const ActivityRun& run = res.runs.back();
    const bool converged = run.converged && run.converged->complete;
    const double nominal = converged ? run.converged->solution.activity : run.solution.activity;
    res.model_uncertainty =
        model_uncertainty(kept.settings, ws.counting, nominal, converged, o.model_alternatives, pool);
    if (res.model_uncertainty->half_width > 0)
      with.components.push_back(model_component(*res.model_uncertainty));
  }
  // The GUM budget first: it stands when the propagation fails.
  UncertaintyOptions gum_only = with;
  gum_only.monte_carlo = false;
  res.uncertainty = evaluate_uncertainty(kept.settings, ws.spectrum, ws.counting, kept.raw, res.runs.back(), gum_only,
                                         pool);
  if (o.monte_carlo) {
    try {
      add_monte_carlo(*res.uncertainty, kept.settings, ws.spectrum, ws.counting, kept.raw, res.runs.back(), with, pool,
                      terminal ? terminal_progress(streams.err) : Progress{});
    } catch (const UncertaintyError&) {
      // The GUM budget stands without the propagation.
      put_budget(screen, res.uncertainty->gum, nullptr);
      throw;
    }
  }
  put_budget(screen, res.uncertainty->gum, res.uncertainty->has_monte_carlo ? &res.uncertainty->monte_carlo : nullptr);
  if (res.model_uncertainty) put_model_uncertainty(screen, *res.model_uncertainty);
}

// The one sequence of both front doors, once the plan and the source of its
// decisions are chosen: start-up, set-up and job, the uncertainty budget when
// the plan asks for one, and the closing of the report whatever the ending.
// `results` receives what the job computed, and the message of a failure as a
// notice. No counting file named on the way may be one of `outputs`.
// `table_bytes` and its digest: the data table as the measurement file's check
// read it, for the run to choose from the same bytes.
int run_plan(const Plan& plan, Decisions& decisions, Screen& screen, const ReportOpener& opener,
             ProgramStreams streams, PoolOnDemand& pool, Results& results,
             const OutputPlan& outputs, std::shared_ptr<const std::string> table_bytes = nullptr,
             const std::string& table_sha256 = "") {
  const auto ws = workspace_of(plan, std::move(table_bytes), table_sha256);
  std::optional<UncertaintyOptions> budget = plan.uncertainty;
  if (budget) budget->common_kB = plan.common_kB;
  const auto kept = budget ? std::make_unique<KeptRun>() : nullptr;
  Notices notices(screen, streams.err, results.warnings);
  std::unique_ptr<Report> report;
  int status = EXIT_NORMAL;
  const auto fail = [&](const std::string& text, bool in_file = false) {
    screen.finish();
    streams.err << (in_file ? "" : " *** ") << text << '\n';
    streams.err.flush();
    status = EXIT_FAILURE_INPUT;
    results.warnings.push_back({"notice", 0, 0, 0, 0, 0, text});
  };
  const auto after_job = [&] {
    if (budget) budget_of_run(*budget, *ws, *kept, results, screen, streams, *pool);
    screen.message(STOP_TEXT);
  };
  try {
    report = start_up(screen, decisions, ws->settings, opener);
    // No counting file may be an output; a theoretical job names no more inputs.
    report->guard(&outputs);
    if (ws->settings.IEFF == Job::theoretical) report->place();
    Io io{screen, decisions, *report, &notices};
    try {
      run_job(*ws, io, results, pool, kept.get());
    } catch (const UserStop& stop) {
      // A stop chosen in the dialogue ends the job, not the budget of what
      // was computed; its status stands.
      status = stop.status;
    }
    after_job();
  } catch (const UserStop& stop) {
    screen.message(STOP_TEXT);
    status = stop.status;
  } catch (const StopWithMessage& stop) {
    screen.put(Record().lit(stop.message));
    screen.finish();
    status = stop.status;
  } catch (const InputError& e) {
    // A file's place first, as editors read it; otherwise said as an input error.
    fail(e.in_file() ? std::string(e.what()) + "." : std::string("Input error: ") + e.what() + ".", e.in_file());
  } catch (const RunFailure& e) {
    fail(std::string(e.what()) + ".");
  } catch (const UncertaintyError& e) {
    fail(std::string("The uncertainty budget cannot be made: ") + e.what() + ".");
  }
  if (report) {
    try {
      report->close();
    } catch (const RunFailure& e) {
      fail(std::string(e.what()) + ".");
    }
  }
  return status;
}

// The outputs beside the report, from what the run computed whatever its
// ending; one that cannot be written turns a normal end into a failure. None
// may replace the report or a file the run read.
int with_outputs(const Results& results, const ProgramOptions& o, const std::string& measurement,
                 ProgramStreams streams, int status, const OutputPlan& outputs) {
  // A run refused because an input is one of its outputs writes none.
  if (outputs.refused()) return status;
  std::ostream& err = streams.err;
  Outputs out{o.results, o.csv, o.figures, o.html, &streams.out, {}};
  out.keep = {{o.report, "the report"},
              {results.inputs.table.path, "the data table"},
              {results.inputs.background.path, "the background counting file"},
              {results.inputs.sources.path, "the sources counting file"},
              {measurement, "the measurement file"}};
  if (!publish(results, out, err) && status == EXIT_NORMAL) return EXIT_FAILURE_INPUT;
  return status;
}

// Whether `path` can be opened for reading, without reading it: a pipe is
// read once, later, by the reader.
// False with errno set otherwise.
bool readable_file(const std::string& path) {
  struct stat st {};
  errno = ENOENT;
  if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return ::access(path.c_str(), R_OK) == 0;
}

// The table installed with the program: share/orvantis/DONNE.TAB under the
// prefix the program runs from, so that it follows wherever it was installed.
std::string installed_table() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return (self.parent_path().parent_path() / "share" / "orvantis" / "DONNE.TAB").string();
}

// A stream that shows nothing: the classic screen under --quiet.
struct NoScreen : std::streambuf {
  int overflow(int c) override { return c; }
};

// --strict turns a normal end with a result that should not be signed into
// its own status.
int strictly(const Results& res, bool strict, int status) {
  if (strict && status == EXIT_NORMAL && res.result && !res.result->valid) return EXIT_NOT_VALID;
  return status;
}

// The outputs of a measurement file, where the command line does not name them.
void take_outputs(const Measurement& m, ProgramOptions& o) {
  for (auto [from, to] : {std::pair{&m.results, &o.results}, std::pair{&m.csv, &o.csv},
                          std::pair{&m.figures, &o.figures}, std::pair{&m.html, &o.html}})
    if (to->empty()) *to = *from;
  // Standard output is the command line's to choose, not a file's.
  if (o.results == "-" && m.results == "-") o.results = "./-";
}

// The outputs planned and checked against the inputs before anything runs;
// "" or the message that refuses the run.
std::string planned(const ProgramOptions& o, bool report_to_file, const std::vector<NamedInput>& inputs,
                    bool answers_on_stdin, OutputPlan& outputs) {
  if (std::string why = plan_outputs(o, report_to_file, outputs); !why.empty()) return why;
  return check_inputs(outputs, inputs, answers_on_stdin);
}

// What the files of a batch write, each with the file that writes it.
using Claimed = std::vector<std::pair<std::string, std::string>>;

// Refuses (with its message) a file of a batch whose report or an output is
// one an earlier file of the batch writes: it would replace that report.
bool claim_outputs(const std::string& file, bool printer, const ProgramOptions& o, Claimed& claimed,
                   std::ostream& err) {
  std::vector<std::pair<std::string, const char*>> mine;
  if (!printer) mine.push_back({o.report, "report"});
  for (auto [path, what] : {std::pair{&o.results, "results file"}, std::pair{&o.csv, "CSV folder"},
                            std::pair{&o.figures, "figures folder"}, std::pair{&o.html, "page"}})
    if (!path->empty()) mine.push_back({*path, what});
  for (const auto& [path, what] : mine) {
    std::error_code ec;
    const std::string resolved = std::filesystem::weakly_canonical(path, ec).string();
    for (const auto& [other, by] : claimed)
      if (other == resolved) {
        err << "orvantis: " << file << ": its " << what << " " << path << " is written by " << by
            << " earlier in this batch; name another one in the measurement file\n";
        return false;
      }
  }
  for (const auto& [path, what] : mine) {
    std::error_code ec;
    claimed.push_back({std::filesystem::weakly_canonical(path, ec).string(), file});
  }
  return true;
}

// One measurement file, checked or run as the command asks: alone, or as
// one file of a batch, which runs each exactly as alone. `claimed`, in a
// batch, holds what the files before it write.
int run_measurement(const CommandLine& c, const std::string& file, ProgramStreams streams,
                    const ReportOpener& opener, PoolOnDemand& pool, Results& res, Claimed* claimed = nullptr) {
  ProgramOptions o = c.options;
  // With the results on standard output the screen goes beside the messages.
  const ProgramStreams shown =
      o.results == "-" ? ProgramStreams{streams.in, streams.err, streams.err, streams.input_echoed} : streams;
  OutputPlan outputs;
  Measurement m;
  try {
    m = read_measurement(file, c.table ? std::optional<std::string>(o.table) : std::nullopt, installed_table());
  } catch (const InputError& e) {
    streams.err << (e.in_file() ? "" : "orvantis: ") << e.what() << '\n';
    return EXIT_FAILURE_INPUT;
  }
  if (m.table_installed) {
    const std::string text = "no data table is named and there is no DONNE.TAB beside " + file +
                             ": the installed table " + m.table + " is used";
    streams.err << " *** Note: " << text << ".\n";
    res.warnings.push_back({"notice", 0, 0, 0, 0, 0, text});
  }
  if (c.report) m.report = o.report, m.sink = ReportSink::file;
  o.table = m.table;
  o.report = m.report;
  take_outputs(m, o);
  if (claimed && !claim_outputs(file, m.sink != ReportSink::file, o, *claimed, streams.err)) return EXIT_FAILURE_INPUT;
  for (const std::string& n : m.notices) streams.err << " *** Note: " << n << ".\n";
  std::string why = c.allow_outside ? "" : confine(m, o);
  // A path outside the file's folder is said at its place in the file.
  const char* const tool = why.empty() ? "orvantis: " : "";
  if (why.empty()) why = planned(o, m.sink == ReportSink::file && !opener, measurement_inputs(m), false, outputs);
  if (c.subcommand == "check") {
    // Names and texts come from the files: their control characters are
    // shown, not sent to the terminal.
    std::ostringstream text;
    describe(m, text);
    streams.out << escaped_controls(text.str());
    if (!why.empty()) {
      streams.out.flush();
      streams.err << tool << why << '\n';
      return EXIT_FAILURE_INPUT;
    }
    list_outputs(outputs, streams.out);
    return EXIT_NORMAL;
  }
  if (!why.empty()) {
    streams.err << tool << why << '\n';
    return EXIT_FAILURE_INPUT;
  }
  if (c.quiet && m.job != Job::activity) {
    streams.err << "orvantis: --quiet: the theoretical job has no result to summarise\n";
    return EXIT_USAGE;
  }
  // Under --quiet the classic screen shows nothing; with the results on
  // standard output it goes beside the messages.
  NoScreen nothing;
  std::ostream hidden(&nothing);
  const ProgramStreams screened{shown.in, c.quiet ? hidden : shown.out, shown.err, shown.input_echoed};
  Screen screen(screened.out, false);
  PlanDecisions decided(m);
  const int status =
      run_plan(m, decided, screen, opener ? opener : report_opener(o), screened, pool, res,
               outputs, m.table_bytes, m.table_sha256);
  conclude(res, file, m.common_kB);
  const bool terminal = &streams.out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
  say_result(res, {c.quiet || terminal, !c.quiet && (m.uncertainty || m.analysis_table), true}, shown.out,
             streams.err);
  return strictly(res, c.strict, with_outputs(res, o, file, streams, status, outputs));
}

}  // namespace

int run_program(const std::vector<std::string>& args, ProgramStreams streams, const ReportOpener& opener,
                unsigned threads, Results* results) {
  Results own;
  Results& res = results ? *results : own;
  CommandLine c;
  if (const std::string error = parse(args, c); !error.empty()) {
    streams.err << "orvantis: " << error << " (see orvantis --help)\n";
    return EXIT_USAGE;
  }
  if (c.quiet && c.subcommand != "run" && !c.help && !c.version) {
    streams.err << "orvantis: --quiet goes with run FILE: the dialogue asks on the screen (see orvantis --help)\n";
    return EXIT_USAGE;
  }
  if (c.help) {
    streams.out << USAGE;
    return EXIT_NORMAL;
  }
  if (c.version) {
    streams.out << "orvantis " << ORVANTIS_VERSION << '\n' << "ORVANTIS: " << DESCRIPTION << ".\n";
    return EXIT_NORMAL;
  }
  ProgramOptions& o = c.options;
  if (o.threads == 0) o.threads = threads;
  // One pool for everything the command runs: the fits, the budget's
  // reruns, every trial, every file of a batch.
  PoolOnDemand pool(o.threads);

  // A table named on the command line that is not there is said at once, not
  // after the counting files have been asked for; a measurement file's names
  // are looked up in it.
  if (c.table && !readable_file(o.table)) {
    streams.err << "orvantis: --table: the data table " << o.table << " cannot be opened: " << std::strerror(errno)
                << '\n';
    return EXIT_MISSING_TABLE;
  }
  // With the results on standard output the screen goes beside the messages.
  const ProgramStreams shown =
      o.results == "-" ? ProgramStreams{streams.in, streams.err, streams.err, streams.input_echoed} : streams;
  OutputPlan outputs;
  if (c.subcommand.empty()) {
    if (const std::string why = planned(o, !opener, {{o.table, "the data table"}}, &streams.in == &std::cin, outputs);
        !why.empty()) {
      streams.err << "orvantis: " << why << '\n';
      return EXIT_FAILURE_INPUT;
    }
    Screen screen(shown.out, streams.input_echoed);
    Keyboard keyboard(streams.in, screen, &streams.err);
    DialogueDecisions dialogue(keyboard, screen);
    // The dialogue's plan: the table the command line names; the rest is asked.
    Plan plan;
    plan.table = o.table;
    const int status =
        run_plan(plan, dialogue, screen, opener ? opener : report_opener(o), shown, pool, res,
                 outputs);
    conclude(res, "", false);
    // The classic dialogue's standard error stays as it was unless asked.
    say_result(res, {false, false, c.strict}, shown.out, streams.err);
    return strictly(res, c.strict, with_outputs(res, o, "", streams, status, outputs));
  }

  if (c.subcommand == "compare") {
    CompareOptions co{c.files, c.reference, o.results, o.csv, o.figures, o.html};
    return compare_command(co, streams.out, streams.err);
  }
  std::vector<std::string> files;
  try {
    files = measurement_files(c.files);
  } catch (const InputError& e) {
    streams.err << "orvantis: " << e.what() << '\n';
    return EXIT_FAILURE_INPUT;
  }
  const bool batch = files.size() > 1 || c.files.size() > 1 || files.front() != c.files.front();
  if (!batch) return run_measurement(c, files.front(), streams, opener, pool, res);
  // Each file of a batch names its own report and outputs; one name on the
  // command line would have every file replace the one before.
  for (const auto& [given, name] : {std::pair{c.report, "--report"}, std::pair{!o.results.empty(), "--results"},
                                    std::pair{!o.csv.empty(), "--csv"}, std::pair{!o.figures.empty(), "--figures"},
                                    std::pair{!o.html.empty(), "--html"}})
    if (given) {
      streams.err << "orvantis: " << name << ": with several measurement files each names its own outputs "
                  << "(see orvantis --help)\n";
      return EXIT_USAGE;
    }
  const bool terminal = &streams.err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  Claimed claimed;
  const std::vector<BatchLine> lines = run_batch(
      files,
      [&](const std::string& file, Results& r) { return run_measurement(c, file, streams, opener, pool, r, &claimed); },
      terminal ? &streams.err : nullptr);
  int status = EXIT_NORMAL;
  for (const BatchLine& l : lines) status = std::max(status, l.status);
  if (c.subcommand == "run") {
    print_batch_summary(streams.out, lines);
    streams.out.flush();
    if (!c.summary.empty()) {
      try {
        write_output(c.summary, batch_summary_csv(lines));
      } catch (const std::exception& e) {
        streams.err << "orvantis: " << e.what() << '\n';
        status = std::max(status, EXIT_FAILURE_INPUT);
      }
    }
  }
  return status;
}

}  // namespace orv
