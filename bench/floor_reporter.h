// The console report of a benchmark run that also keeps every benchmark's
// time, for the summary lines that compare a routine with its floor.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace orv::bench {

class FloorReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Real time per iteration, in each benchmark's own time unit, by name.
  std::map<std::string, double> times;
};

// A bench's main up to its summary: runs the benchmarks the command line
// selects into `reporter`. False, having said why, on an argument it does not
// know.
inline bool run_benchmarks(int& argc, char** argv, FloorReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return true;
}

}  // namespace orv::bench
