// The efficiency model against its physical floor: one EFFIC2 call over 500
// bins costs seven exponentials a bin, so 3500 calls of std::exp on the same
// arguments are the least it can take. The ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "efficiency/efficiency.h"
#include "floor_reporter.h"
#include "tritium.h"

namespace {

using orv::testing::tritium;

constexpr double kEta1 = 0.05, kEta2 = 0.045, kEta3 = 0.055;

void BM_EFFIC2(benchmark::State& state) {
  const auto& t = tritium();
  double AB, BC, AC, T, D;
  float PHEL;
  for (auto _ : state) {
    (void)orv::EFFIC2(kEta1, kEta2, kEta3, t.PARL, 1.0f, 500, t.FE, t.SPEB, AB, BC, AC, T, D, PHEL);
    benchmark::DoNotOptimize(D);
    benchmark::DoNotOptimize(PHEL);
  }
}
BENCHMARK(BM_EFFIC2);

// The 3500 exponents EFFIC2 forms at the same point, one after the other.
void BM_exp_floor(benchmark::State& state) {
  const auto& t = tritium();
  const double HL = t.PARL / 0.0032;
  const double sums[7] = {kEta1, kEta2, kEta3, kEta1 + kEta2, kEta1 + kEta3, kEta2 + kEta3,
                          kEta1 + kEta2 + kEta3};
  std::vector<double> args, out(3500);
  for (int I = 1; I <= 500; ++I)
    for (double e : sums) args.push_back(t.FE(I) * HL * std::log(1 - e / 3));
  for (auto _ : state) {
    for (std::size_t k = 0; k < args.size(); ++k) out[k] = std::exp(args[k]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_exp_floor);

// One fit of a tritium point measured at the figures of merit above; the
// counters give the EFFIC2 evaluations and iterations it needed.
void BM_FIT(benchmark::State& state) {
  const auto& t = tritium();
  double AB, BC, AC, T, D;
  float PHEL;
  (void)orv::EFFIC2(kEta1, kEta2, kEta3, t.PARL, 1.0f, 500, t.FE, t.SPEB, AB, BC, AC, T, D, PHEL);
  orv::FitResult r;
  for (auto _ : state) {
    r = orv::fit_point(500, t.FE, t.SPEB, T / AB, T / BC, T / AC, 1e-8, t.PARL, 1.0f);
    benchmark::DoNotOptimize(r.CED);
  }
  state.counters["evaluations"] = r.evaluations;
  state.counters["ITER"] = r.ITER;
}
BENCHMARK(BM_FIT)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  orv::bench::FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto e = reporter.times.find("BM_EFFIC2");
  const auto f = reporter.times.find("BM_exp_floor");
  if (e != reporter.times.end() && f != reporter.times.end())
    std::printf("EFFIC2 over 500 bins / 3500 std::exp: %.3f (target 1.3 or less)\n",
                e->second / f->second);
  benchmark::Shutdown();
  return 0;
}
