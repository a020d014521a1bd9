// The two front doors on random measurements: the same choices typed in the
// dialogue and written in a measurement file give the same report, the same
// screen apart from the questions, and the same notices.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/dialogue.h"
#include "core/ending.h"
#include "measurement/measurement.h"
#include "run/jobs.h"
#include "run/startup.h"
#include "scratch.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// One measurement, as both doors take it.
struct Choices {
  bool activity = true;
  std::string background, sources;  // background empty: none
  std::int32_t nuclide = 1, scintillator = 1;
  bool polya = false;
  std::vector<double> kB;  // empty: the defaults
  std::int32_t printing = 1;
  double L = 0.05;
  std::vector<double> repeat_with_L;
  bool final_table = true;
  std::vector<double> eta0;
};

// Printed at full precision so that both doors read the same double.
std::string num(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

std::string list(const std::vector<double>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + num(v[i]);
  return s + "]";
}

std::string toml(const Choices& c) {
  std::string t = std::string("job = \"") + (c.activity ? "activity" : "theoretical") + "\"\n";
  t += "nuclide = " + std::to_string(c.nuclide) + "\nscintillator = " + std::to_string(c.scintillator) + "\n";
  t += std::string("statistics = \"") + (c.polya ? "polya" : "binomial") + "\"\n";
  if (!c.kB.empty()) t += "kB = " + list(c.kB) + "\n";
  t += "L = " + num(c.L) + "\n";
  if (c.activity) {
    t += "[counting]\n";
    if (!c.background.empty()) t += "background = \"" + c.background + "\"\n";
    t += "sources = \"" + c.sources + "\"\n[report]\nprinting = " + std::to_string(c.printing) + "\n";
  }
  t += "[closing]\n";
  if (c.activity)
    t += "repeat_with_L = " + list(c.repeat_with_L) + "\nfinal_table = " + (c.final_table ? "true" : "false") + "\n";
  if (c.final_table) t += "eta0 = " + list(c.eta0) + "\n";
  return t;
}

// The answers typed: one per line, in the order the dialogue asks.
std::string typed(const Choices& c) {
  std::string a = std::string("2\n") + (c.activity ? "1\n" : "2\n");
  if (c.activity) a += (c.background.empty() ? "N\n" : "Y\n" + c.background + "\n") + c.sources + "\n";
  for (std::int32_t I = 1; I < c.nuclide; ++I) a += "N\n";
  a += "Y\n";
  for (std::int32_t I = 1; I < c.scintillator; ++I) a += "N\n";
  a += "Y\n";
  a += c.polya ? "P\n" : "B\n";
  if (!c.kB.empty()) {
    a += "N\n";
    for (const double kB : c.kB) a += num(kB) + "\n";
  }
  a += "Y\n";
  if (c.activity) a += std::to_string(c.printing) + "\n";
  a += num(c.L) + "\n";
  if (c.activity) {
    for (const double L : c.repeat_with_L) a += "N\n" + num(L) + "\n";
    if (!c.final_table) return a;  // the dialogue has no stop there: the typing ends
    a += "Y\n";
  }
  for (const double e : c.eta0) a += "Y\n" + num(e) + "\n";
  return a + "N\n";
}

Choices random_choices(std::mt19937& g) {
  const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(g)); };
  const auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); };
  Choices c;
  c.activity = pick(4) != 0;
  // The shipped counting sets, each with the nuclide it was made for, and
  // at times another one of the table.
  struct Set { const char* background; const char* sources; std::int32_t nuclide; };
  const Set sets[] = {{"small-bkg.dat", "small-src.dat", 1}, {"h3-bkg.dat", "h3-src.dat", 1},
                      {"", "c14-src.dat", 2}, {"cl36-bkg.dat", "cl36-src.dat", 10}};
  const Set& set = sets[pick(4)];
  c.background = pick(3) ? set.background : "";
  c.sources = set.sources;
  c.nuclide = pick(4) ? set.nuclide : 1 + pick(21);
  c.scintillator = 1 + pick(5);
  c.polya = pick(2);
  if (pick(2))
    for (int K = 0; K < 5; ++K) c.kB.push_back(pick(6) ? real(0.002, 0.03) : 0.0);
  c.printing = pick(5);  // 0 and 4 act as 1
  c.L = real(0.02, 0.09);
  for (int n = pick(3); n > 0; --n) c.repeat_with_L.push_back(real(0.02, 0.09));
  c.final_table = !c.activity || pick(3) != 0;
  if (c.final_table)
    for (int n = pick(3); n > 0; --n) c.eta0.push_back(real(0.05, 5.0));
  return c;
}

// What a door gave: the report, the screen without the questions, the
// notices, and how the run ended.
struct Door {
  std::string report, screen, err, ending;
};

Door through(Decisions* planned, const std::string& answers, const Settings& start) {
  Door d;
  std::ostringstream out, err, asked;
  std::istringstream in(answers);
  // The questions go to a screen of their own, so that the screen left is
  // what both doors show.
  Screen screen(out), questions(asked);
  Keyboard keyboard(in, questions);
  DialogueDecisions dialogue(keyboard, questions);
  Decisions& decisions = planned ? *planned : dialogue;
  auto ws = std::make_unique<Workspace>();
  ws->settings = start;
  Results results;
  Notices notices(screen, err, results.warnings);
  auto report = std::make_unique<StringReport>();
  StringReport& bytes = *report;
  std::unique_ptr<Report> opened = start_up(screen, decisions, ws->settings, [&](ReportSink) {
    return Fallible<std::unique_ptr<Report>>(std::move(report));
  });
  Io io{screen, decisions, *opened, &notices};
  try {
    run_job(*ws, io, results, 2);
    d.ending = "end";
  } catch (const UserStop& s) {
    d.ending = "stop " + std::to_string(s.status);
  } catch (const InputError& e) {
    d.ending = std::string("input error: ") + e.what();
  } catch (const RunFailure& e) {
    d.ending = std::string("failure: ") + e.what();
  }
  screen.finish();
  d.report = bytes.bytes();
  d.screen = out.str();
  d.err = err.str();
  return d;
}

TEST(FrontDoors, RandomMeasurementsGiveTheSameReportAndScreenTypedOrWritten) {
  testing::ScratchDir dir("twins");
  for (const char* f : {"DONNE.TAB", "small-bkg.dat", "small-src.dat", "h3-bkg.dat", "h3-src.dat", "c14-src.dat",
                        "cl36-bkg.dat", "cl36-src.dat"})
    dir.copy_example(f);
  const fs::path home = fs::current_path();
  fs::current_path(dir.path());
  std::mt19937 g(20260301);
  int stopped = 0, repeated = 0, rows = 0, complete = 0;
  for (int n = 0; n < 60; ++n) {
    const Choices c = random_choices(g);
    const std::string text = toml(c);
    SCOPED_TRACE("measurement " + std::to_string(n) + ":\n" + text);
    dir.write("m.toml", text);
    const Measurement m = read_measurement("m.toml");
    PlanDecisions planned(m);
    Settings from_file;
    from_file.table = m.table;
    from_file.model = m.model;
    const Door written = through(&planned, "", from_file);
    const Door typed_in = through(nullptr, typed(c), Settings{});
    EXPECT_FALSE(written.report.empty());
    EXPECT_TRUE(written.report == typed_in.report) << "the reports differ";
    EXPECT_TRUE(written.screen == typed_in.screen) << "the screens differ";
    EXPECT_EQ(written.err, typed_in.err);
    if (c.final_table) {
      EXPECT_EQ(written.ending, typed_in.ending);
    } else {
      // The file stops where the dialogue's typing runs out.
      EXPECT_EQ(written.ending, "stop 0");
      EXPECT_EQ(typed_in.ending.rfind("input error: ", 0), 0u) << typed_in.ending;
    }
    stopped += !c.final_table;
    repeated += c.activity && !c.repeat_with_L.empty();
    rows += !c.eta0.empty();
    complete += c.activity && written.ending == "end";
  }
  fs::current_path(home);
  // The draw covers each closing choice.
  EXPECT_GT(stopped, 0);
  EXPECT_GT(repeated, 0);
  EXPECT_GT(rows, 0);
  EXPECT_GT(complete, 0);
}

}  // namespace
}  // namespace orv
