#include <algorithm>
#include <cmath>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "uncertainty/uncertainty.h"

namespace orv {

double coverage_factor(double p, double dof) {
  const double tail = (1 - p) / 2;
  if (!std::isfinite(dof))
    return boost::math::quantile(boost::math::complement(boost::math::normal_distribution<double>(), tail));
  return boost::math::quantile(boost::math::complement(boost::math::students_t_distribution<double>(dof), tail));
}

double effective_dof(const std::vector<double>& contributions, const std::vector<double>& dofs) {
  double uc2 = 0, denominator = 0;
  for (std::size_t i = 0; i < contributions.size(); ++i) {
    const double u2 = contributions[i] * contributions[i];
    uc2 += u2;
    if (std::isfinite(dofs[i])) denominator += u2 * u2 / dofs[i];
  }
  if (denominator == 0 || uc2 == 0) return INFINITE_DOF;
  return uc2 * uc2 / denominator;
}

namespace {

double mean_of(const std::vector<double>& v) {
  double s = 0;
  for (const double x : v) s += x;
  return s / double(v.size());
}

// Standard deviation of the mean.
double sd_of_mean(const std::vector<double>& v) {
  const double m = mean_of(v);
  double s = 0;
  for (const double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / (double(v.size()) * double(v.size() - 1)));
}

BudgetRow activity_row(std::string name, std::string type, double y, double u, double dof, bool counted) {
  BudgetRow r;
  r.name = std::move(name);
  r.type = std::move(type);
  r.unit = "kBq/g";
  r.value = y;
  r.standard_uncertainty = u;
  r.dof = dof;
  r.contribution = u;
  r.counted = counted;
  return r;
}

}  // namespace

Budget gum_budget(const BudgetInputs& in, const UncertaintyOptions& o) {
  Budget b;
  const auto NS = in.sources.size();
  std::vector<double> A, kB;
  for (const SourceFigures& s : in.sources) {
    A.push_back(s.activity);
    kB.push_back(s.kB);
  }
  const double y = mean_of(A);
  const double kbar = mean_of(kB);
  b.activity = y;

  // Scatter of the sources at one kB: each activity moved along its own
  // activity-kB line to the mean kB, so that the scatter of the kB values
  // is left to the kB row.
  if (NS >= 2) {
    std::vector<double> at_mean;
    for (const SourceFigures& s : in.sources) at_mean.push_back(s.activity + s.activity_per_kB * (kbar - s.kB));
    b.rows.push_back(activity_row("sources, Type A", "A", y, sd_of_mean(at_mean), double(NS - 1), true));
  } else {
    const SourceFigures& s = in.sources.front();
    b.rows.push_back(activity_row("points, Type A", "A", y, s.point_scatter, double(s.points - 1), true));
  }

  // The kB row: each source's activity change across its own kB band. The
  // sources share the scintillator, but each finds its zero-slope kB from
  // its own counts, so the errors of those estimates are independent and add
  // in quadrature (the Monte Carlo redraw shows the same); summed linearly,
  // as for one kB error common to all, the simulated 95 % intervals held the
  // truth in 200 of 200 measurements. Their scatter is kept out of the Type A
  // row above. Degrees of freedom by Welch-Satterthwaite over the sources.
  {
    double a2 = 0, slope = 0, band = 0, a4_dof = 0;
    bool finite = true;
    for (const SourceFigures& s : in.sources) {
      const double ai = std::fabs(s.activity_per_kB) * s.kB_uncertainty / double(NS);
      a2 += ai * ai;
      slope += s.activity_per_kB / double(NS);
      band += s.kB_uncertainty * s.kB_uncertainty;
      if (s.points > 2)
        a4_dof += ai * ai * ai * ai / double(s.points - 2);
      else
        finite = false;
    }
    double a = std::sqrt(a2);
    band = std::sqrt(band) / double(NS);  // u of the mean kB
    if (in.common_kB) {
      // One kB, one error for every source: the slopes add before the square.
      band = in.sources.front().kB_uncertainty;
      a = std::fabs(slope) * band;
      a2 = a * a;
      finite = false;
    }
    BudgetRow r;
    r.name = std::string("kB");  // not from a literal: GCC 12 sees a false overlap there (-Wrestrict)
    r.type = "A";
    r.unit = "cm/MeV";
    r.value = kbar;
    r.standard_uncertainty = band;
    r.sensitivity = band > 0 ? std::copysign(a / band, slope) : slope;
    r.contribution = a;
    r.dof = in.common_kB ? in.common_kB_dof : finite && a4_dof > 0 ? a2 * a2 / a4_dof : INFINITE_DOF;
    b.rows.push_back(r);
  }

  double counting2 = 0;
  for (const SourceFigures& s : in.sources) counting2 += s.counting * s.counting;
  b.rows.push_back(activity_row("counting statistics, sources", "B", y, std::sqrt(counting2) / double(NS),
                                INFINITE_DOF, false));
  if (in.background > 0)
    b.rows.push_back(activity_row("counting statistics, background", "B", y, in.background, INFINITE_DOF, true));

  for (const UserComponent& c : o.components) {
    const double rel = standard_percent(c) / 100;
    double u = rel * y;
    if (c.scope == Scope::source) {
      double s2 = 0;
      for (const double a : A) s2 += (rel * a) * (rel * a);
      u = std::sqrt(s2) / double(NS);
    }
    // A source component varies from source to source: the scatter of
    // several sources already holds it.
    const bool counted = c.scope == Scope::solution || NS == 1;
    b.rows.push_back(activity_row(c.name, "B", y, u, c.dof, counted));
  }

  std::vector<double> contributions, dofs;
  double uc2 = 0;
  for (const BudgetRow& r : b.rows) {
    if (!r.counted) continue;
    contributions.push_back(r.contribution);
    dofs.push_back(r.dof);
    uc2 += r.contribution * r.contribution;
  }
  for (BudgetRow& r : b.rows) {
    r.relative_standard_uncertainty_percent = y != 0 ? 100 * r.contribution / std::fabs(y) : 0;
    r.contribution_percent = r.counted && uc2 > 0 ? 100 * r.contribution * r.contribution / uc2 : 0;
  }
  b.combined_standard_uncertainty = std::sqrt(uc2);
  b.effective_degrees_of_freedom = effective_dof(contributions, dofs);
  b.coverage_probability = o.coverage;
  b.coverage_factor = coverage_factor(o.coverage, b.effective_degrees_of_freedom);
  b.expanded_uncertainty = b.coverage_factor * b.combined_standard_uncertainty;
  b.low = y - b.expanded_uncertainty;
  b.high = y + b.expanded_uncertainty;
  return b;
}

void at_common_kB(BudgetInputs& in, const CommonKb& c) {
  for (std::size_t i = 0; i < in.sources.size() && i < c.activities.size(); ++i) {
    SourceFigures& s = in.sources[i];
    s.activity = c.activities[i];
    s.activity_per_kB = c.slopes[i];
    s.kB = c.kB.weighted_mean;
    s.kB_uncertainty = c.kB.weighted_mean_uncertainty;
  }
  in.common_kB = true;
  // A weighted mean whose scatter inflated its uncertainty is known to n - 1
  // degrees of freedom; one within its uncertainties to the sources' own.
  in.common_kB_dof = c.kB.birge_ratio > 1 ? double(c.kB.n - 1) : INFINITE_DOF;
}

// ----------------------------------------------------- from a complete run

namespace {

// Least-squares slope of y on x.
double slope_of(const std::vector<double>& x, const std::vector<double>& y) {
  const double mx = mean_of(x), my = mean_of(y);
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
  }
  return sxx > 0 ? sxy / sxx : 0;
}

// dA/dkB of a source: across its kB band, or over the listed kB values when
// both bounds fell on the same kB.
double activity_per_kB(const SourceResult& src, std::int32_t NKB) {
  const SlotResult& lo = src.slots[std::size_t(NKB)];
  const SlotResult& hi = src.slots[std::size_t(NKB + 1)];
  if (hi.kB != lo.kB) return (hi.activity - lo.activity) / (hi.kB - lo.kB);
  std::vector<double> k, a;
  for (std::int32_t K = 0; K + 1 < NKB; ++K) {
    k.push_back(src.slots[std::size_t(K)].kB);
    a.push_back(src.slots[std::size_t(K)].activity);
  }
  return slope_of(k, a);
}

// Variance of the mean rate [cps] of each exclusive pattern (AB only, BC
// only, AC only, all three) over `NR` repetitions of time `T`: Poisson, the
// variance of a count is its mean, estimated by the count.
struct PatternVariance {
  double doubles = 0;  // the three double-only patterns together
  double triple = 0;
};

template <class Count>
PatternVariance pattern_variance(std::int32_t NR, double T, const Count& count) {
  PatternVariance v;
  const double scale = 1 / (double(NR) * T * double(NR) * T);
  for (std::int32_t I = 1; I <= NR; ++I) {
    const double t = std::max(0.0, count(CH_T, I));
    for (const std::int32_t c : {CH_AB, CH_BC, CH_AC}) v.doubles += std::max(0.0, count(c, I) - count(CH_T, I)) * scale;
    v.triple += t * scale;
  }
  return v;
}

}  // namespace

BudgetInputs budget_inputs(const ActivityRun& run, const CountingData& cd, const RawCounts& raw,
                           std::int32_t NKB) {
  BudgetInputs in;
  const auto NS = run.sources.size();
  // Sensitivities of the solution to each background pattern rate, point by
  // point: the background is one for every source.
  std::vector<double> bkg_doubles(std::size_t(cd.NP) + 1), bkg_triple(std::size_t(cd.NP) + 1);
  for (std::size_t i = 0; i < NS; ++i) {
    const SourceResult& src = run.sources[i];
    const auto IS = std::int32_t(i + 1);
    const SlotResult& zero = src.slots[std::size_t(NKB - 1)];
    SourceFigures f;
    f.activity = src.activity;
    f.kB = src.zero_slope_kB;
    f.kB_uncertainty = src.kB_uncertainty;
    f.activity_per_kB = activity_per_kB(src, NKB);
    f.point_scatter = zero.sigma;
    f.points = cd.NP;
    // ln(efficiency of D) against TDCR over the points: how a change of the
    // measured TDCR moves the efficiency the fit finds.
    std::vector<double> tdcr, lneff;
    for (const PointResult& p : zero.points) {
      tdcr.push_back(p.tdcr);
      lneff.push_back(std::log(p.eff_d));
    }
    const double g = slope_of(tdcr, lneff);
    double var = 0;
    const double m = cd.MASS(IS);
    for (const PointResult& p : zero.points) {
      const std::int32_t L = p.point;
      const double D = cd.COUNT(CH_D, L, IS);
      const double tau = p.tdcr;
      // d(point activity) / d(net pattern rate per mass).
      const double dA_triple = p.activity * (1 - g * (1 - tau)) / D;
      const double dA_double = p.activity * (1 + g * tau) / D;
      const PatternVariance v = pattern_variance(cd.NR(IS), cd.T(IS), [&](std::int32_t c, std::int32_t I) {
        return raw.SRC(c, I, L, IS);
      });
      const double NP = double(cd.NP);
      var += (dA_triple * dA_triple * v.triple + dA_double * dA_double * v.doubles) / (m * m * NP * NP);
      bkg_triple[std::size_t(L)] += dA_triple / (m * NP * double(NS));
      bkg_doubles[std::size_t(L)] += dA_double / (m * NP * double(NS));
    }
    f.counting = std::sqrt(var);
    in.sources.push_back(f);
  }
  if (raw.background) {
    double var = 0;
    for (std::int32_t L = 1; L <= std::min(cd.NP, raw.NPB); ++L) {
      const PatternVariance v = pattern_variance(raw.NREPS, raw.TMP, [&](std::int32_t c, std::int32_t I) {
        return raw.BKG(c, I, L);
      });
      var += bkg_triple[std::size_t(L)] * bkg_triple[std::size_t(L)] * v.triple +
             bkg_doubles[std::size_t(L)] * bkg_doubles[std::size_t(L)] * v.doubles;
    }
    in.background = std::sqrt(var);
  }
  return in;
}

}  // namespace orv
