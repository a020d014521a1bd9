// The whole activity run on the capacity data set (12 sources, 30 counting
// points, 8 kB values: 2,880 fits) against its physical floor: the number of
// efficiency-model evaluations it made times 3,500 exponentials times the
// measured cost of one std::exp. Run on one thread and on more, up to every
// hardware thread, the fastest of a few runs at each count; the reports and
// the screens must be the same bytes. Beside it, what the machine itself
// loses on all threads: the efficiency model alone, sharing nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/dialogue.h"
#include "efficiency/efficiency.h"
#include "floor_reporter.h"
#include "process_figures.h"
#include "run/jobs.h"
#include "run/startup.h"
#include "core/workspace.h"
#include "tritium.h"

namespace {

namespace fs = std::filesystem;

using orv::bench::cpu_seconds;
using orv::bench::peak_kilobytes;

struct RunFigures {
  double seconds = 0;
  double cpu = 0;  // processor time of all threads: more than one thread's shows work lost to sharing
  std::int64_t evaluations = 0;
  std::string report, screen;
};

// The dialogue of the capacity answers file in this process, in the data
// set's folder, with the fits on `threads`.
RunFigures activity_run(unsigned threads) {
  // The data set and the shipped table in a folder of their own, where the
  // program finds them by the names the answers give.
  const fs::path src(ORVANTIS_SOURCE_DIR);
  const fs::path dir = fs::temp_directory_path() / ("orvantis-capacity-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* name : {"cap-bkg.dat", "cap-src.dat", "capacity.answers"})
    fs::copy_file(src / "bench" / "capacity" / name, dir / name, fs::copy_options::overwrite_existing);
  fs::copy_file(src / "examples" / "DONNE.TAB", dir / "DONNE.TAB", fs::copy_options::overwrite_existing);
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  std::ifstream answers("capacity.answers");
  std::ostringstream screen_text;
  RunFigures f;
  {
    orv::Screen screen(screen_text);
    orv::Keyboard keyboard(answers, screen);
    orv::DialogueDecisions dialogue(keyboard, screen);
    auto ws = std::make_unique<orv::Workspace>();
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    auto report = orv::start_up(screen, dialogue, ws->settings, [&f](orv::ReportSink) -> orv::Fallible<std::unique_ptr<orv::Report>> {
      return std::make_unique<orv::StringReport>(f.report);
    });
    orv::Io io{screen, dialogue, *report};
    orv::Results results;
    orv::run_job(*ws, io, results, threads);
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu = cpu_seconds() - cpu_start;
    for (const orv::ActivityRun& run : results.runs)
      for (const orv::SourceResult& source : run.sources)
        for (const orv::SlotResult& slot : source.slots)
          for (const orv::PointResult& point : slot.points) f.evaluations += point.evaluations;
  }
  fs::current_path(back);
  fs::remove_all(dir);
  f.screen = screen_text.str();
  return f;
}

// 3500 calls of std::exp on arguments like those of the efficiency model
// (photon numbers times logarithms of no-response probabilities): the cost of
// one model evaluation's exponentials.
void BM_exp_3500(benchmark::State& state) {
  std::vector<double> args(3500), out(3500);
  for (std::size_t k = 0; k < args.size(); ++k)
    args[k] = -(1.0 + double(k % 500)) * 15.625 * 0.017 * (1 + double(k % 7) / 3);
  for (auto _ : state) {
    for (std::size_t k = 0; k < args.size(); ++k) out[k] = std::exp(args[k]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_exp_3500);

// The fastest run by thread count; `same` is false once any run's report or
// screen differs from the first run's.
std::map<long, RunFigures> g_runs;
bool g_same = true;
std::string g_report, g_screen;

// Other work on the machine, and other machines on its host, stretched single
// runs by up to half, the runs on many threads the most: the fastest of a few
// is nearest the program's own time.
constexpr int RUNS = 3;

void BM_activity_run(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  RunFigures best;
  for (auto _ : state) {
    for (int k = 0; k < RUNS; ++k) {
      RunFigures f = activity_run(threads);
      if (g_report.empty() && g_screen.empty()) {
        g_report = f.report;
        g_screen = f.screen;
      }
      g_same = g_same && f.report == g_report && f.screen == g_screen;
      if (k == 0 || f.seconds < best.seconds) best = std::move(f);
    }
    state.SetIterationTime(best.seconds);
  }
  state.counters["evaluations"] = double(best.evaluations);
  state.counters["threads"] = threads;
  g_runs[state.range(0)] = std::move(best);
}

// Seconds an evaluation of the efficiency model takes when `threads` threads
// each evaluate it over and over at a tritium point, on data of their own:
// what the machine gives a thread when that many are busy.
double model_seconds(unsigned threads) {
  constexpr int EVALUATIONS = 20000;
  const auto work = [] {
    const orv::testing::Tritium own = orv::testing::tritium();  // nothing shared
    double AB, BC, AC, T, D, sink = 0;
    float PHEL;
    for (int e = 0; e < EVALUATIONS; ++e) {
      (void)orv::EFFIC2(0.05, 0.045, 0.055, own.PARL, 1.0f, 500, own.FE, own.SPEB, AB, BC, AC, T, D, PHEL);
      sink += D;
    }
    benchmark::DoNotOptimize(sink);
  };
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> others;
  for (unsigned i = 1; i < threads; ++i) others.emplace_back(work);
  work();
  for (std::thread& o : others) o.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / EVALUATIONS;
}

// One thread, then 2, 3, 4, 8, ... and every hardware thread.
void thread_counts(benchmark::internal::Benchmark* b) {
  const long cores = std::max(1u, std::thread::hardware_concurrency());
  for (long t = 1; t < cores; t = t < 4 ? t + 1 : 2 * t) b->Arg(t);
  b->Arg(cores);
}
BENCHMARK(BM_activity_run)->Apply(thread_counts)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  orv::bench::FloorReporter reporter;
  if (!orv::bench::run_benchmarks(argc, argv, reporter)) return 1;
  const auto exp_run = reporter.times.find("BM_exp_3500");
  if (exp_run == reporter.times.end() || g_runs.empty()) return 0;

  const RunFigures& one = g_runs.begin()->second;
  const double floor_s = double(one.evaluations) * exp_run->second * 1e-9;  // ns per 3500 exp
  std::printf("\nActivity run on the capacity set (12 sources x 30 points x 8 kB values)\n");
  std::printf("  model evaluations              %lld\n", static_cast<long long>(one.evaluations));
  std::printf("  floor, evaluations x 3500 exp  %.3f s\n", floor_s);
  std::printf("  1 thread                       %.3f s = %.3f x floor (target 0.40 or less, stretch 0.30)\n",
              one.seconds, one.seconds / floor_s);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // The fastest of a few at each count, as for the runs.
  double alone = 0, all = 0;
  for (int k = 0; k < RUNS; ++k) {
    const double a = model_seconds(1), b = model_seconds(cores);
    alone = k == 0 ? a : std::min(alone, a);
    all = k == 0 ? b : std::min(all, b);
  }
  const double machine = all / alone;
  for (const auto& [threads, run] : g_runs) {
    if (threads == 1) continue;
    std::printf("  %-2ld threads                     %.3f s = %.3f x (1-thread time / %ld) (target 1.6 or less);"
                " processor time %.2f x one thread's\n",
                threads, run.seconds, run.seconds / (one.seconds / double(threads)), threads, run.cpu / one.cpu);
  }
  std::printf("  the machine on %-2u threads        the efficiency model alone, sharing nothing, takes %.2f x its time on one\n",
              cores, machine);
  std::printf("  reports and screens the same bytes  %s (%d runs at each thread count, the fastest shown)\n",
              g_same ? "yes" : "NO", RUNS);
  // Other work on the machine stretches the many-thread times, not the one-thread one.
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1) std::printf("  load average (1 min)           %.1f on %u hardware threads\n", load[0],
                                              std::thread::hardware_concurrency());
  std::printf("  peak resident memory           %ld KiB\n", peak_kilobytes());
  return g_same ? 0 : 1;
}
