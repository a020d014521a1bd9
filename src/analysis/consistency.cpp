/*
 * Tests values against their stated uncertainties and evaluates the sources of a run at one shared
 * kB. The inverse-variance mean and chi-squared come first, then a p-value from the incomplete
 * gamma function, by series or continued fraction. The common kB is the weighted mean of that same
 * test on the zero-slope values, so a set that cannot be weighed ends the work before any
 * interpolation.
 */
#include <cmath>

#include "analysis/analysis.h"

namespace orv {

namespace {

// P(a, x) by its series, for x < a + 1.
double lower_series(double a, double x) {
  // Each term is the last times x / (a + n). For a = x = 1 the terms 1, 1/2, 1/6, ... sum to e -
  // 1, and the factor exp(-1) makes that 0.632.
  double term = 1 / a, sum = term;
  for (int n = 1; n < 1000; ++n) {
    term *= x / (a + n);
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * 1e-16) break;
  }
  return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

// Q(a, x) by its continued fraction (modified Lentz), for x >= a + 1.
double upper_fraction(double a, double x) {
  const double tiny = 1e-300;
  double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
  for (int i = 1; i < 1000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    // Keeps the reciprocal below finite when the denominator vanishes; c is guarded likewise
    // because the next pass divides by it.
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < 1e-16) break;
  }
  return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

}  // namespace

double chi_squared_p(double chi2, std::int32_t dof) {
  if (!(chi2 > 0)) return 1;
  const double a = dof / 2.0, x = chi2 / 2;
  // Each expansion converges quickly on its own side of a + 1. For chi2 = 4 and dof = 2, a = 1 and
  // x = 2, so the fraction is used and gives exp(-2) = 0.135.
  return x < a + 1 ? 1 - lower_series(a, x) : upper_fraction(a, x);
}

std::optional<Consistency> consistency(const std::vector<double>& x, const std::vector<double>& u) {
  if (x.size() < 2 || u.size() != x.size()) return std::nullopt;
  double sw = 0, swx = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Written as a negation so that a NaN uncertainty is refused as well; one bad entry refuses
    // the whole set.
    if (!(u[i] > 0) || !std::isfinite(x[i])) return std::nullopt;
    const double w = 1 / (u[i] * u[i]);
    sw += w;
    swx += w * x[i];
  }
  Consistency c;
  c.n = std::int32_t(x.size());
  c.weighted_mean = swx / sw;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double r = (x[i] - c.weighted_mean) / u[i];
    c.chi_squared += r * r;
  }
  c.birge_ratio = std::sqrt(c.chi_squared / (c.n - 1));
  c.p_value = chi_squared_p(c.chi_squared, c.n - 1);
  // The ratio can only widen the uncertainty. Values 10 and 12, each with uncertainty 1, give mean
  // 11, chi-squared 2 and ratio 1.414, raising 0.707 to 1.
  c.weighted_mean_uncertainty = std::max(1.0, c.birge_ratio) / std::sqrt(sw);
  return c;
}

std::optional<Consistency> kB_consistency(const ActivityRun& run) {
  std::vector<double> x, u;
  for (const SourceResult& r : run.sources) x.push_back(r.zero_slope_kB), u.push_back(r.kB_uncertainty);
  return consistency(x, u);
}

std::optional<Consistency> activity_consistency(const ActivityRun& run) {
  std::vector<double> x, u;
  for (const SourceResult& r : run.sources) x.push_back(r.activity), u.push_back(r.activity_uncertainty);
  return consistency(x, u);
}

}  // namespace orv

namespace orv {

std::optional<CommonKb> common_kB(const ActivityRun& run, std::int32_t NKB) {
  const auto k = kB_consistency(run);
  if (!k) return std::nullopt;
  CommonKb c;
  c.kB = *k;
  const double x = k->weighted_mean;
  for (const SourceResult& r : run.sources) {
    // The three listed slots nearest x (the listed kB values are in order).
    std::vector<const SlotResult*> listed;
    // K counts from 0 here, so K + 1 < NKB stops short of the zero-slope slot and its bounds.
    for (std::int32_t K = 0; K + 1 < NKB && std::size_t(K) < r.slots.size(); ++K) listed.push_back(&r.slots[std::size_t(K)]);
    if (listed.size() < 3) return std::nullopt;
    std::size_t first = 0;
    for (std::size_t i = 0; i + 3 <= listed.size(); ++i)
      if (std::fabs(listed[i]->kB - x) + std::fabs(listed[i + 2]->kB - x) <
          std::fabs(listed[first]->kB - x) + std::fabs(listed[first + 2]->kB - x))
        first = i;
    double value = 0, slope = 0;
    for (std::size_t i = first; i < first + 3; ++i) {
      // Lagrange's basis polynomial of node i and its derivative at x.
      double l = 1, dl = 0;
      for (std::size_t j = first; j < first + 3; ++j) {
        if (j == i) continue;
        const double d = listed[i]->kB - listed[j]->kB;
        double others = 1;
        for (std::size_t m = first; m < first + 3; ++m)
          if (m != i && m != j) others *= (x - listed[m]->kB) / (listed[i]->kB - listed[m]->kB);
        // Product rule: each j contributes 1 / d times the remaining factor. The divisions need
        // distinct kB values among the three slots.
        dl += others / d;
        l *= (x - listed[j]->kB) / d;
      }
      value += l * listed[i]->activity;
      slope += dl * listed[i]->activity;
    }
    c.activities.push_back(value);
    c.slopes.push_back(slope);
  }
  // A plain mean: the sources count equally here, unlike in the weighted kB.
  double sum = 0;
  for (const double a : c.activities) sum += a;
  c.solution = sum / double(c.activities.size());
  return c;
}

}  // namespace orv
