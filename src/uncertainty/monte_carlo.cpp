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

// A gamma variate of shape a and scale 1 (Marsaglia and Tsang; below shape
// 1 through shape a + 1).
double gamma_variate(Xoshiro256& g, double a) {
  if (a < 1) return gamma_variate(g, a + 1) * std::pow(1 - g.uniform(), 1 / a);
  const double d = a - 1.0 / 3, c = 1 / std::sqrt(9 * d);
  for (;;) {
    double x, v;
    do {
      x = normal(g);
      v = 1 + c * x;
    } while (v <= 0);
    v = v * v * v;
    const double u = 1 - g.uniform();
    if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) return d * v;
  }
}

// A relative deviation drawn from a component's law. A normal component
// with finite degrees of freedom is the Type A estimate the GUM row takes
// it for: its value is then distributed as Student's t with those degrees
// of freedom, scaled by the standard uncertainty.
double deviation(Xoshiro256& g, const UserComponent& c) {
  switch (c.distribution) {
    case Distribution::rectangular: return c.half_width_percent / 100 * (2 * g.uniform() - 1);
    case Distribution::triangular: return c.half_width_percent / 100 * (g.uniform() + g.uniform() - 1);
    case Distribution::normal: break;
  }
  if (!std::isfinite(c.dof)) return c.percent / 100 * normal(g);
  const double z = normal(g);
  return c.percent / 100 * z / std::sqrt(2 * gamma_variate(g, c.dof / 2) / c.dof);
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
      if (c.scope == Scope::source && c.drawn == UserComponent::Drawn::factor) factor *= 1 + deviation(g, c);
    w.cd.MASS(IS) = float(double(cd.MASS(IS)) * factor);
  }
  double factor = 1;
  for (const UserComponent& c : o.components) {
    using Drawn = UserComponent::Drawn;
    if (c.drawn != Drawn::factor) {
      // A correction's input, one value for every source of the trial.
      const double v = c.input + c.input_uncertainty * normal(g);
      if (!(v > 0)) return std::numeric_limits<double>::quiet_NaN();
      Corrections& k = w.cd.corrections;
      if (c.drawn == Drawn::half_life) k.decay->half_life_s = v;
      else if (c.drawn == Drawn::dead_time) k.clock->dead_time_s = v;
      else k.solution->dilution_factor = v;
      continue;
    }
    if (c.scope == Scope::solution) factor *= 1 + deviation(g, c);
  }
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

// Trials first..first+n-1 into values.
void run_batch(const CountingData& cd, const RawCounts& raw, const UncertaintyOptions& o,
               const Analysis& analysis, WorkerPool& pool, std::int64_t first, std::int64_t n,
               std::vector<double>& values, std::int64_t done_before, std::int64_t total,
               const Progress& progress) {
  values.assign(std::size_t(n), 0);
  run_trials(cd, raw, o, analysis, pool, first, n, values.data(), done_before, total, progress);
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

// The four figures of each batch, and their standard errors over the batches.
struct BatchFigures {
  std::vector<double> means, sds, lows, highs;
  void add(std::vector<double>& batch, double p) {
    const MonteCarloResult b = summarise(batch, p, 1);
    means.push_back(b.mean);
    sds.push_back(b.standard_uncertainty);
    lows.push_back(b.low);
    highs.push_back(b.high);
  }
  void errors(MonteCarloResult& r) const {
    r.batches = std::int32_t(means.size());
    r.se_mean = sd_over_batches(means);
    r.se_standard_uncertainty = sd_over_batches(sds);
    r.se_low = sd_over_batches(lows);
    r.se_high = sd_over_batches(highs);
  }
};

// Batches a fixed number of trials is cut into for its standard errors.
constexpr std::int32_t ACCURACY_BATCHES = 10;

double worst_error(const MonteCarloResult& r) {
  return std::max({r.se_mean, r.se_standard_uncertainty, r.se_low, r.se_high});
}

// Judged when every standard error lies within a fifth of the tolerance;
// otherwise the trials that would bring the worst there, as the errors fall
// with the root of the trials, rounded up to two significant digits.
void judge(MonteCarloResult& r) {
  const double limit = r.tolerance / 5;
  const double worst = worst_error(r);
  r.judged = limit > 0 && worst <= limit;
  r.trials_needed = 0;
  if (r.judged || !(limit > 0)) return;
  const double needed = std::ceil(double(r.trials) * (worst / limit) * (worst / limit));
  const double unit = std::pow(10.0, std::max(0.0, std::floor(std::log10(needed)) - 1));
  r.trials_needed = std::int64_t(std::ceil(needed / unit) * unit);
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
  if (!(u > 0) || !std::isfinite(u)) return 0;
  // Half a unit of the second significant digit of u as it is stated: u
  // rounded to two digits first, so that 0.0999, stated 0.10, gives 0.005.
  int e = int(std::floor(std::log10(u)));
  const double digits = std::round(u / std::pow(10.0, e - 1));
  if (digits >= 100) ++e;
  if (digits < 10) --e;
  return 0.5 * std::pow(10.0, e - 1);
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
                             const Analysis& analysis, WorkerPool& pool, const Progress& progress) {
  validate(o);
  const auto least = std::int64_t(std::ceil(1 / (1 - o.coverage)));
  std::vector<double> values, kept;
  std::int64_t failed = 0;
  MonteCarloResult r;
  BatchFigures figures;
  if (o.trials > 0) {
    run_batch(cd, raw, o, analysis, pool, 0, o.trials, values, 0, o.trials, progress);
    keep_finite(values, kept, failed);
    if (std::int64_t(kept.size()) < least)
      throw UncertaintyError("only " + std::to_string(kept.size()) + " of " + std::to_string(o.trials) +
                             " Monte Carlo trials could be evaluated");
    // The standard errors from batches of consecutive trials, before the
    // summary sorts them.
    const std::size_t per = kept.size() / ACCURACY_BATCHES;
    for (std::int32_t k = 0; k < ACCURACY_BATCHES; ++k) {
      std::vector<double> batch(kept.begin() + std::ptrdiff_t(per * std::size_t(k)),
                                kept.begin() + std::ptrdiff_t(per * std::size_t(k + 1)));
      figures.add(batch, o.coverage);
    }
    r = summarise(kept, o.coverage);
    figures.errors(r);
    judge(r);
  } else {
    // Batches until the standard errors of the four figures over the batches
    // are within a fifth of the tolerance; the cap keeps a result that never
    // settles from running for ever.
    const auto M = std::max<std::int64_t>(10000, std::int64_t(std::ceil(100 / (1 - o.coverage))));
    // At most MAX_TRIALS in all, so memory stays bounded for any accepted file.
    const std::int64_t MAX_BATCHES = std::min<std::int64_t>(100, MAX_TRIALS / M);
    bool met = false;
    for (std::int64_t h = 0; h < MAX_BATCHES && !met; ++h) {
      run_batch(cd, raw, o, analysis, pool, h * M, M, values, h * M, 0, progress);
      std::vector<double> batch;
      std::int64_t batch_failed = 0;
      keep_finite(values, batch, batch_failed);
      failed += batch_failed;
      kept.insert(kept.end(), batch.begin(), batch.end());
      if (std::int64_t(batch.size()) < least)
        throw UncertaintyError("only " + std::to_string(batch.size()) + " of " + std::to_string(M) +
                               " Monte Carlo trials of a batch could be evaluated");
      figures.add(batch, o.coverage);
      if (h == 0) continue;
      // Without a given tolerance, that of all trials so far; summarising
      // sorts `kept`, which the final summary sorts anyway.
      const double delta = o.tolerance > 0 ? o.tolerance : summarise(kept, o.coverage, 1).tolerance;
      MonteCarloResult e;
      figures.errors(e);
      met = worst_error(e) <= delta / 5;
    }
    r = summarise(kept, o.coverage);
    if (o.tolerance > 0) r.tolerance = o.tolerance;
    figures.errors(r);
    r.adaptive = true;
    r.cap_reached = !met;
    judge(r);
  }
  r.failed = failed;
  // A propagation that leaves out more than this of its trials may be
  // biased by what it leaves out.
  r.too_many_failed = failed * 1000 > failed + r.trials;
  r.seed = o.seed;
  return r;
}

void compare(const Budget& gum, MonteCarloResult& mc) {
  mc.d_low = std::fabs(gum.low - mc.low);
  mc.d_high = std::fabs(gum.high - mc.high);
  mc.gum_validated = mc.judged && mc.d_low <= mc.tolerance && mc.d_high <= mc.tolerance;
}

}  // namespace orv
