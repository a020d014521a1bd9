// The uncertainty budget of the tritium budget example: the run without
// trials (the classic analysis, the converged one and the GUM budget's
// sensitivities) and the same run with 10,000 Monte Carlo trials, each on
// every hardware thread; the ratio of their times and the processor time a
// trial. The processor time a trial took before the trials reran the
// converged analysis (83 to 96 ms on this machine) is the yardstick.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "process_figures.h"
#include "run/program.h"

namespace {

namespace fs = std::filesystem;

using orv::bench::cpu_seconds;
using orv::bench::peak_kilobytes;

struct Timed {
  double seconds = 0, cpu = 0;
  int status = 0;
};

Timed run(const fs::path& dir, const std::string& file) {
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  std::istringstream in;
  std::ostringstream out, err;
  std::string report;
  const auto start = std::chrono::steady_clock::now();
  const double cpu = cpu_seconds();
  Timed t;
  t.status = orv::run_program({"run", file}, {in, out, err, false},
                              [&report](orv::ReportSink) -> orv::Fallible<std::unique_ptr<orv::Report>> {
                                return std::make_unique<orv::StringReport>(report);
                              });
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.cpu = cpu_seconds() - cpu;
  fs::current_path(back);
  if (t.status != 0) std::fprintf(stderr, "%s: status %d\n%s", file.c_str(), t.status, err.str().c_str());
  return t;
}

}  // namespace

int main() {
  const fs::path src(ORVANTIS_SOURCE_DIR);
  const fs::path dir = fs::temp_directory_path() / ("orvantis-budget-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* name : {"DONNE.TAB", "h3-bkg.dat", "h3-src.dat", "h3-budget.toml"})
    fs::copy_file(src / "examples" / name, dir / name, fs::copy_options::overwrite_existing);
  std::ifstream in(dir / "h3-budget.toml");
  const std::string toml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(dir / "h3-trials.toml")
      << std::regex_replace(toml, std::regex("# monte_carlo_trials = 10000"), "monte_carlo_trials = 10000");

  // The fastest of three runs without trials; one with.
  Timed gum = run(dir, "h3-budget.toml");
  for (int i = 0; i < 2; ++i) {
    const Timed again = run(dir, "h3-budget.toml");
    if (again.seconds < gum.seconds) gum = again;
  }
  const Timed mc = run(dir, "h3-trials.toml");
  fs::remove_all(dir);
  if (gum.status != 0 || mc.status != 0) return 1;
  const double per_trial = (mc.cpu - gum.cpu) / 10000;
  std::printf("h3-budget.toml without trials  %8.3f s  (%7.3f s of processor time)\n", gum.seconds, gum.cpu);
  std::printf("with 10,000 trials             %8.3f s  (%7.3f s of processor time)\n", mc.seconds, mc.cpu);
  std::printf("ratio %.1f (at most 50); a trial %.2f ms of processor time, 1/%.0f of the 83 ms before "
              "(at most 1/15); peak %ld kB\n",
              mc.seconds / gum.seconds, 1e3 * per_trial, 0.083 / per_trial, peak_kilobytes());
  return mc.seconds / gum.seconds <= 50 && per_trial <= 0.083 / 15 ? 0 : 1;
}
