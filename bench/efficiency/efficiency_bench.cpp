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
#include "efficiency/kernel.h"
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

// The seven sums of figures of merit of the point, and the 3500 exponents
// EFFIC2 forms there.
const double SUMS[7] = {kEta1, kEta2, kEta3, kEta1 + kEta2, kEta1 + kEta3, kEta2 + kEta3, kEta1 + kEta2 + kEta3};

const std::vector<double>& exponents() {
  static const std::vector<double> args = [] {
    const auto& t = tritium();
    const double HL = t.PARL / 0.0032;
    std::vector<double> v;
    for (int I = 1; I <= 500; ++I)
      for (double e : SUMS) v.push_back(t.FE(I) * HL * std::log(1 - e / 3));
    return v;
  }();
  return args;
}

// The 3500 exponentials one after the other.
void BM_exp_floor(benchmark::State& state) {
  const std::vector<double>& args = exponents();
  std::vector<double> out(args.size());
  for (auto _ : state) {
    for (std::size_t k = 0; k < args.size(); ++k) out[k] = std::exp(args[k]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_exp_floor);

// The tritium point's channel sums alone, by each kernel.
void kernel_at_point(benchmark::State& state, orv::kernel::Kernel k) {
  const auto& t = tritium();
  const double HL = t.PARL / 0.0032;
  double Q[7];
  for (int i = 0; i < 7; ++i) Q[i] = std::log(1 - SUMS[i] / 3);
  for (auto _ : state) {
    const orv::kernel::ChannelSums s = k(Q, HL, 500, t.FE.data(), t.SPEB.data());
    benchmark::DoNotOptimize(s);
  }
}
void BM_kernel_plain(benchmark::State& state) { kernel_at_point(state, orv::kernel::channel_sums_plain); }
BENCHMARK(BM_kernel_plain);
void BM_kernel_chosen(benchmark::State& state) { kernel_at_point(state, orv::kernel::chosen_kernel()); }
BENCHMARK(BM_kernel_chosen);

// The vector exp on the same 3500 arguments.
void BM_vector_exp_floor(benchmark::State& state) {
  if (!orv::kernel::std_exp_is_fma_variant()) {
    state.SkipWithError("no vector exp on this machine");
    return;
  }
  const std::vector<double>& args = exponents();
  std::vector<double> out(args.size());
  for (auto _ : state) {
    orv::kernel::exp_avx2(args.data(), out.data(), args.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_vector_exp_floor);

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
  orv::bench::FloorReporter reporter;
  if (!orv::bench::run_benchmarks(argc, argv, reporter)) return 1;
  const auto f = reporter.times.find("BM_exp_floor");
  if (f != reporter.times.end()) {
    for (const char* name : {"BM_EFFIC2", "BM_kernel_plain", "BM_kernel_chosen", "BM_vector_exp_floor"}) {
      const auto e = reporter.times.find(name);
      if (e != reporter.times.end())
        std::printf("%-20s / 3500 std::exp: %.3f\n", name + 3, e->second / f->second);
    }
  }
  return 0;
}
