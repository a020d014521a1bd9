#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include "core/worker_pool.h"
#include "counting/counting.h"
#include "uncertainty/uncertainty.h"

namespace orv {

namespace {

// One repetition's five channel counts redrawn through their patterns.
void redraw_repetition(Xoshiro256& g, const double (&nominal)[NCHANNEL + 1], double (&trial)[NCHANNEL + 1]) {
  const double T = nominal[CH_T];
  const double AB = nominal[CH_AB], BC = nominal[CH_BC], AC = nominal[CH_AC];
  // What the file's D departs from the counter's identity, kept as it is.
  const double offset = nominal[CH_D] - (AB + BC + AC - 2 * T);
  const auto draw = [&](double mean) { return double(poisson(g, std::max(0.0, mean))); };
  const double ab = draw(AB - T), bc = draw(BC - T), ac = draw(AC - T), t = draw(T);
  trial[CH_AB] = ab + t;
  trial[CH_BC] = bc + t;
  trial[CH_AC] = ac + t;
  trial[CH_T] = t;
  trial[CH_D] = ab + bc + ac + t + offset;
}

// A standard normal variate (Box-Muller, one of the pair).
double normal(Xoshiro256& g) {
  const double u1 = 1 - g.uniform();  // in (0, 1]
  const double u2 = g.uniform();
  return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// A relative deviation drawn from a component's law.
double deviation(Xoshiro256& g, const UserComponent& c) {
  switch (c.distribution) {
    case Distribution::rectangular: return c.half_width_percent / 100 * (2 * g.uniform() - 1);
    case Distribution::triangular: return c.half_width_percent / 100 * (g.uniform() + g.uniform() - 1);
    case Distribution::normal: break;
  }
  return c.percent / 100 * normal(g);
}

// Scratch of one trial.
struct Worker {
  RawCounts raw;
  CountingData cd;
};

double one_trial(const CountingData& cd, const RawCounts& raw, const UncertaintyOptions& o,
                 const Analysis& analysis, std::uint64_t t, Worker& w) {
  Xoshiro256 g = trial_generator(o.seed, t);
  redraw_counts(cd, raw, g, w.raw);
  w.cd = cd;
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    double factor = 1;
    for (const UserComponent& c : o.components)
      if (c.scope == Scope::source) factor *= 1 + deviation(g, c);
    w.cd.MASS(IS) = float(double(cd.MASS(IS)) * factor);
  }
  double factor = 1;
  for (const UserComponent& c : o.components)
    if (c.scope == Scope::solution) factor *= 1 + deviation(g, c);
  // A trial without an activity keeps its place as NaN, to be counted.
  if (rates_from_counts(w.raw, w.cd) != nullptr) return std::numeric_limits<double>::quiet_NaN();
  try {
    const Fallible<double> a = analysis(w.cd);
    return a.ok() ? *a * factor : std::numeric_limits<double>::quiet_NaN();
  } catch (...) {
    return std::numeric_limits<double>::quiet_NaN();
  }
}

// Trials first..first+n-1 into values[0..n-1], each an item on `pool`; trial
// t always lands in values[t - first] whoever runs it. The progress is
// reported by whichever thread ends a trial once its interval is past.
void run_trials(const CountingData& cd, const RawCounts& raw, const UncertaintyOptions& o,
                const Analysis& analysis, WorkerPool& pool, std::int64_t first, std::int64_t n,
                double* values, std::int64_t done_before, std::int64_t total, const Progress& progress) {
  constexpr auto INTERVAL = std::chrono::milliseconds(200);
  std::atomic<std::int64_t> done{0};
  std::mutex showing;
  auto shown = std::chrono::steady_clock::now() - INTERVAL;
  if (progress) progress(done_before, total);
  pool.run(std::size_t(n), [&](std::size_t i) {
    const auto w = std::make_unique<Worker>();
    values[i] = one_trial(cd, raw, o, analysis, std::uint64_t(first + std::int64_t(i)), *w);
    done.fetch_add(1);
    if (!progress) return;
    std::unique_lock<std::mutex> lock(showing, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const auto now = std::chrono::steady_clock::now();
    // The count as it stands, never behind one shown; the last is the caller's.
    const std::int64_t d = done.load();
    if (now - shown < INTERVAL || d >= n) return;
    shown = now;
    progress(done_before + d, total);
  });
  if (progress) progress(done_before + n, total);
}

// Trials first..first+n-1 into values as run_trials, the warm-up's first
// apart when they end inside.
void run_batch(const CountingData& cd, const RawCounts& raw, const UncertaintyOptions& o,
               const Analysis& analysis, WorkerPool& pool, std::int64_t first, std::int64_t n,
               std::vector<double>& values, std::int64_t done_before, std::int64_t total,
               const Progress& progress, const WarmUp& warm_up) {
  values.assign(std::size_t(n), 0);
  std::int64_t from = 0;
  const std::int64_t w = warm_up.trials - first;  // trials of this batch in the warm-up
  if (w >= 0 && w < n) {
    // The warm-up ends in this batch, before trial first + w.
    if (w > 0) run_trials(cd, raw, o, analysis, pool, first, w, values.data(), done_before, total, progress);
    if (warm_up.done) warm_up.done();
    from = w;
  }
  run_trials(cd, raw, o, analysis, pool, first + from, n - from, values.data() + from, done_before + from,
             total, progress);
}

// The values that gave an activity, in trial order.
void keep_finite(const std::vector<double>& values, std::vector<double>& kept, std::int64_t& failed) {
  for (const double v : values) {
    if (std::isfinite(v))
      kept.push_back(v);
    else
      ++failed;
  }
}

double sd_over_batches(const std::vector<double>& v) {
  double m = 0;
  for (const double x : v) m += x;
  m /= double(v.size());
  double s = 0;
  for (const double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / double(v.size() - 1) / double(v.size()));
}

}  // namespace

Xoshiro256 trial_generator(std::uint64_t seed, std::uint64_t t) {
  // splitmix64 of the trial number is a bijection, so every trial of a seed
  // has a generator of its own.
  std::uint64_t k = t;
  return Xoshiro256(splitmix64(k) ^ seed);
}

void redraw_counts(const CountingData& cd, const RawCounts& nominal, Xoshiro256& g, RawCounts& trial) {
  trial.background = nominal.background;
  trial.TMP = nominal.TMP;
  trial.NREPS = nominal.NREPS;
  trial.NPB = nominal.NPB;
  double in[NCHANNEL + 1], out[NCHANNEL + 1];
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS)
    for (std::int32_t L = 1; L <= cd.NP; ++L)
      for (std::int32_t I = 1; I <= cd.NR(IS); ++I) {
        for (std::int32_t J = 1; J <= NCHANNEL; ++J) in[J] = nominal.SRC(J, I, L, IS);
        redraw_repetition(g, in, out);
        for (std::int32_t J = 1; J <= NCHANNEL; ++J) trial.SRC(J, I, L, IS) = out[J];
      }
  if (!nominal.background) return;
  for (std::int32_t L = 1; L <= nominal.NPB; ++L)
    for (std::int32_t I = 1; I <= nominal.NREPS; ++I) {
      for (std::int32_t J = 1; J <= NCHANNEL; ++J) in[J] = nominal.BKG(J, I, L);
      redraw_repetition(g, in, out);
      for (std::int32_t J = 1; J <= NCHANNEL; ++J) trial.BKG(J, I, L) = out[J];
    }
}

double numerical_tolerance(double u) {
  if (!(u > 0)) return 0;
  const double l = std::floor(std::log10(u)) - 1;
  return 0.5 * std::pow(10.0, l);
}

MonteCarloResult summarise(std::vector<double>& values, double p, std::int32_t bins) {
  MonteCarloResult r;
  std::sort(values.begin(), values.end());
  const auto M = std::int64_t(values.size());
  r.trials = M;
  double sum = 0;
  for (const double v : values) sum += v;
  r.mean = sum / double(M);
  double s = 0;
  for (const double v : values) s += (v - r.mean) * (v - r.mean);
  r.standard_uncertainty = M > 1 ? std::sqrt(s / double(M - 1)) : 0;
  // q trials inside the interval: pM, rounded to nearest when not whole.
  const double pM = p * double(M);
  const auto q = std::int64_t(pM == std::floor(pM) ? pM : std::floor(pM + 0.5));
  const std::int64_t rest = M - q;
  const std::int64_t rs = rest % 2 == 0 ? rest / 2 : (rest + 1) / 2;  // 1-based
  const auto at = [&](std::int64_t i) { return values[std::size_t(std::clamp<std::int64_t>(i, 1, M) - 1)]; };
  r.low = at(rs);
  r.high = at(rs + q);
  std::int64_t best = 1;
  for (std::int64_t i = 1; i + q <= M; ++i)
    if (at(i + q) - at(i) < at(best + q) - at(best)) best = i;
  r.shortest_low = at(best);
  r.shortest_high = at(best + q);
  r.histogram.low = values.front();
  r.histogram.width = (values.back() - values.front()) / bins;
  r.histogram.counts.assign(std::size_t(bins), 0);
  for (const double v : values) {
    auto b = r.histogram.width > 0 ? std::int64_t((v - r.histogram.low) / r.histogram.width) : 0;
    ++r.histogram.counts[std::size_t(std::clamp<std::int64_t>(b, 0, bins - 1))];
  }
  r.tolerance = numerical_tolerance(r.standard_uncertainty);
  return r;
}

MonteCarloResult monte_carlo(const CountingData& cd, const RawCounts& raw, const UncertaintyOptions& o,
                             const Analysis& analysis, unsigned threads, const Progress& progress,
                             const WarmUp& warm_up) {
  validate(o);
  WorkerPool pool(threads);
  const auto least = std::int64_t(std::ceil(1 / (1 - o.coverage)));
  std::vector<double> values, kept;
  std::int64_t failed = 0;
  MonteCarloResult r;
  if (o.trials > 0) {
    run_batch(cd, raw, o, analysis, pool, 0, o.trials, values, 0, o.trials, progress, warm_up);
    keep_finite(values, kept, failed);
    if (std::int64_t(kept.size()) < least)
      throw UncertaintyError("only " + std::to_string(kept.size()) + " of " + std::to_string(o.trials) +
                             " Monte Carlo trials could be evaluated");
    r = summarise(kept, o.coverage);
  } else {
    // Batches until the batch means of the four figures are stable to
    // within the tolerance; the cap keeps a result that never settles from
    // running for ever.
    const auto M = std::max<std::int64_t>(10000, std::int64_t(std::ceil(100 / (1 - o.coverage))));
    constexpr std::int64_t MAX_BATCHES = 100;
    std::vector<double> means, sds, lows, highs;
    for (std::int64_t h = 0; h < MAX_BATCHES; ++h) {
      run_batch(cd, raw, o, analysis, pool, h * M, M, values, h * M, 0, progress, warm_up);
      std::vector<double> batch;
      std::int64_t batch_failed = 0;
      keep_finite(values, batch, batch_failed);
      failed += batch_failed;
      kept.insert(kept.end(), batch.begin(), batch.end());
      if (std::int64_t(batch.size()) < least)
        throw UncertaintyError("only " + std::to_string(batch.size()) + " of " + std::to_string(M) +
                               " Monte Carlo trials of a batch could be evaluated");
      const MonteCarloResult b = summarise(batch, o.coverage, 1);
      means.push_back(b.mean);
      sds.push_back(b.standard_uncertainty);
      lows.push_back(b.low);
      highs.push_back(b.high);
      if (h == 0) continue;
      // Without a given tolerance, that of all trials so far; summarising
      // sorts `kept`, which the final summary sorts anyway.
      const double delta = o.tolerance > 0 ? o.tolerance : summarise(kept, o.coverage, 1).tolerance;
      if (2 * sd_over_batches(means) <= delta && 2 * sd_over_batches(sds) <= delta &&
          2 * sd_over_batches(lows) <= delta && 2 * sd_over_batches(highs) <= delta)
        break;
    }
    r = summarise(kept, o.coverage);
    if (o.tolerance > 0) r.tolerance = o.tolerance;
  }
  r.failed = failed;
  r.seed = o.seed;
  return r;
}

void compare(const Budget& gum, MonteCarloResult& mc) {
  mc.d_low = std::fabs(gum.low - mc.low);
  mc.d_high = std::fabs(gum.high - mc.high);
  mc.gum_validated = mc.d_low <= mc.tolerance && mc.d_high <= mc.tolerance;
}

}  // namespace orv
