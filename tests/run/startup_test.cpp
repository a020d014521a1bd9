// The opening dialogue, driven in-process.
#include "run/startup.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/dialogue.h"
#include "core/ending.h"
#include "errors_page.h"
#include "run/program.h"

namespace orv {
namespace {

// Drives the opening dialogue from strings of typed answers and compares the screen text, the
// report bytes and the chosen settings with exact expectations. The StartUp tests call start_up
// directly through Dialogue, whose opener hands out an in-memory report and notes which sink was
// asked for. The Program tests go one level higher, through run_program, and look at exit status
// and error text as well. In both, the opener passed in decides whether a report can be had, so
// neither a printer nor a file is needed.
const std::string kBanner = "\n>>>>   PROGRAM ORVANTIS   <<<<";
const std::string kOutputQuestion =
    "\n\n==>  Print the results of calculation   (1)\n     or save them in a file CALC.RES ?  (2) ";
const std::string kJobQuestion =
    "\n\n==>  Calculation of the solution radioactive concentration  (1)\n"
    "     or the theoretical counting efficiency only?           (2) ";

// Holds what must outlive a start-up: the screen, keyboard and dialogue objects are locals of
// start_up_with, while the streams, settings and report stay here to be examined, even after an
// exception.
struct Dialogue {
  explicit Dialogue(const std::string& typed) : in(typed) {}
  // Runs the start-up; the report it opens is kept in `report`.
  void start_up_with(const ReportOpener& opener) {
    Screen screen(out);
    Keyboard keyboard(in, screen);
    DialogueDecisions dialogue(keyboard, screen);
    owned = start_up(screen, dialogue, settings, opener);
  }
  std::istringstream in;
  std::ostringstream out;
  Settings settings;
  std::unique_ptr<Report> owned;
  // Not owning: it points into the report held by `owned`, and stays null until the memory opener
  // has been called.
  StringReport* report = nullptr;
  std::vector<ReportSink> opened;
  // The returned opener captures this object, so it must not be used after the Dialogue is gone.
  ReportOpener memory_opener() {
    return [this](ReportSink choice) -> Fallible<std::unique_ptr<Report>> {
      opened.push_back(choice);
      auto r = std::make_unique<StringReport>();
      // Taken before the return moves `r` away, while the concrete type is still known.
      report = r.get();
      return r;
    };
  }
};

TEST(StartUp, OutOfRangeAnswersRepeatTheQuestionsAndTheBannerIsReportedOnce) {
  // 0 and 3 are refused and 2 picks the file, so the output question appears three times; then 3
  // is refused and 2 picks the job, so that question appears twice.
  Dialogue d("0\n3\n2\n3\n2\n");
  d.start_up_with(d.memory_opener());
  EXPECT_EQ(d.out.str(), kBanner + kOutputQuestion + kOutputQuestion + kOutputQuestion + kJobQuestion +
                             kJobQuestion + "\n");
  // Nothing opened before a valid answer.
  EXPECT_EQ(d.opened, std::vector<ReportSink>{ReportSink::file});
  // The report's banner starts with a space instead of the screen's newline and ends in CR LF.
  EXPECT_EQ(d.report->bytes(), " >>>>   PROGRAM ORVANTIS   <<<<\r\n");
  EXPECT_EQ(d.settings.IEFF, Job::theoretical);
}

TEST(StartUp, TheFirstAnswerChoosesThePrinter) {
  Dialogue d("1\n1\n");
  d.start_up_with(d.memory_opener());
  EXPECT_EQ(d.opened, std::vector<ReportSink>{ReportSink::printer});
  EXPECT_EQ(d.settings.IEFF, Job::activity);
}

TEST(StartUp, AMissingSpoolerIsSaidAndTheQuestionAskedAgain) {
  Dialogue d("1\n2\n1\n");
  auto memory = d.memory_opener();
  d.start_up_with([&](ReportSink choice) -> Fallible<std::unique_ptr<Report>> {
    if (choice == ReportSink::printer)
      return Fault(std::string("the print spooler lp cannot be started: No such file or directory"));
    return memory(choice);
  });
  EXPECT_EQ(d.out.str(), kBanner + kOutputQuestion +
                             "\n*** the print spooler lp cannot be started: No such file or directory" +
                             kOutputQuestion + kJobQuestion + "\n");
  // The printer attempt returned its fault before reaching `memory`, so only the second choice is
  // recorded.
  EXPECT_EQ(d.opened, std::vector<ReportSink>{ReportSink::file});
  EXPECT_EQ(d.settings.IEFF, Job::activity);
}

TEST(StartUp, AReportFileThatCannotBeOpenedEndsTheRunAtOnce) {
  // Were the question asked again, the scripted job answer "1" would send
  // the report to the printer.
  Dialogue d("2\n1\n");
  try {
    d.start_up_with([&](ReportSink) -> Fallible<std::unique_ptr<Report>> {
      return Fault("the file CALC.RES cannot be opened for writing: Is a directory");
    });
    // FAIL leaves the test at once, so the screen check below runs only after the expected
    // exception.
    FAIL() << "a report that cannot be opened must not be ignored";
  } catch (const RunFailure& e) {
    EXPECT_STREQ(e.what(), "the file CALC.RES cannot be opened for writing: Is a directory");
  }
  EXPECT_EQ(d.out.str(), kBanner + kOutputQuestion + "\n");  // the question is not asked again
}

TEST(StartUp, KeyboardInputEndingInTheDialogueIsAnInputError) {
  // The one answer settles the output question; the job question then meets the end of input.
  Dialogue d("2\n");
  EXPECT_THROW(d.start_up_with(d.memory_opener()), InputError);
}

struct ProgramRun {
  int status = -1;
  std::string out, err;
  bool opened = false;
  std::string report;
};

ProgramRun run(const std::vector<std::string>& args, const std::string& typed) {
  ProgramRun r;
  std::istringstream in(typed);
  std::ostringstream out, err;
  // The report writes into r.report, so its bytes can still be read once run_program has returned.
  r.status = run_program(args, {in, out, err, false}, [&r](ReportSink) -> Fallible<std::unique_ptr<Report>> {
    r.opened = true;
    return std::make_unique<StringReport>(r.report);
  });
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(Program, UnknownArgumentsAreRefused) {
  const ProgramRun help = run({"--help"}, "");
  EXPECT_EQ(help.status, EXIT_NORMAL);
  EXPECT_NE(help.out.find("orvantis [OPTIONS] < answers.txt"), std::string::npos);
  EXPECT_NE(help.out.find("orvantis [OPTIONS] run FILE"), std::string::npos);
  const ProgramRun version = run({"--version"}, "");
  EXPECT_EQ(version.status, EXIT_NORMAL);
  // rfind with position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(version.out.rfind("orvantis ", 0), 0u);
  const ProgramRun bad = run({"-x"}, "");
  EXPECT_EQ(bad.status, EXIT_USAGE);
  EXPECT_NE(bad.err.find("unexpected argument \"-x\""), std::string::npos);
  EXPECT_EQ(bad.out, "");
  const ProgramRun no_printer = run({"--printer"}, "");
  EXPECT_EQ(no_printer.status, EXIT_USAGE);
  EXPECT_EQ(no_printer.err, "orvantis: --printer needs the name of a printer (see orvantis --help)\n");
  for (const ProgramRun* r : {&bad, &no_printer}) EXPECT_EQ(orv::testing::unlisted(orv::testing::program_messages(r->err, r->out), r->status), "");
}

TEST(Program, KeyboardInputEndingIsReportedWithANonZeroStatus) {
  const ProgramRun r = run({}, "2\n");
  EXPECT_EQ(r.status, EXIT_FAILURE_INPUT);
  EXPECT_EQ(r.err, " *** Input error: the keyboard input ended while waiting for the answer to the job "
                   "question (1 or 2).\n");
  ASSERT_TRUE(r.opened);
  // The banner was written before the job question failed, and the failure does not discard it.
  EXPECT_EQ(r.report, " >>>>   PROGRAM ORVANTIS   <<<<\r\n");  // kept
}

}  // namespace
}  // namespace orv
