// The converged analysis: the classic steps with every point fit solved to
// convergence, started from a nominal solution.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/points.h"
#include "core/format.h"
#include "efficiency/efficiency.h"
#include "quenching/quenching.h"
#include "statistics/statistics.h"

namespace orv {

namespace {

std::string stop_at(std::int32_t IS, std::int32_t IP, double XKB, const std::string& cause) {
  std::string where = "source " + std::to_string(IS);
  if (IP > 0) where += ", counting point " + std::to_string(IP);
  if (XKB >= 0) where += ", kB = " + format_fixed(5, XKB) + " cm/MeV";
  return "the converged analysis stops at " + where + ": " + cause;
}

FitResult as_fit(const ConvergedFit& c) {
  FitResult f;
  f.ETA1M = c.eta[0];
  f.ETA2M = c.eta[1];
  f.ETA3M = c.eta[2];
  f.CEAB = c.CEAB;
  f.CEBC = c.CEBC;
  f.CEAC = c.CEAC;
  f.CET = c.CET;
  f.CED = c.CED;
  f.PHEL = c.PHEL;
  f.ITER = c.iterations;
  f.evaluations = c.evaluations;
  f.finite = c.CED != 0 && std::isfinite(c.CED);
  return f;
}

NewtonStart start_at(const double (&eta)[3]) {
  NewtonStart s;
  for (int i = 0; i < 3; ++i) s.eta[i] = eta[i];
  return s;
}

void hand_over_jacobian(const ConvergedFit& from, NewtonStart& s) {
  s.has_jacobian = true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s.J[i][j] = from.J[i][j];
}

}  // namespace

using Fits = Fixed<ConvergedFit, MAXSLOT, MAXPOINT, MAXSOURCE>;

struct ConvergedAnalysis::Nominal {
  Settings s;
  Spectrum sp;
  std::vector<Bins> listed_FE;  // of the listed kB values 1..NKB-1
  std::unique_ptr<Fits> fits = std::make_unique<Fits>();  // the nominal converged fits
  ActivityRun run;

  // How a fit starts: from the classic run (the nominal polish) or from the
  // nominal converged fits (a rerun). The nominal derived slots start from
  // their own listed slots' figures of merit interpolated in kB.
  const ActivityRun* classic = nullptr;

  // Source IS of `cd` into `r`: listed slots, zero-slope slot and, with
  // `bounds`, its two bounds; the fits into `out` when given. Empty when
  // the source is worked out, else the reason it is not.
  std::string source(const CountingData& cd, std::int32_t IS, bool bounds, SourceResult& r, Fits* out) const;

  // The fits of slot K (kB XKB, quenched energies FE) of source IS.
  std::string slot(const CountingData& cd, std::int32_t IS, std::int32_t K, double XKB, const Bins& FE,
                   const SourceResult& so_far, SlotResult& result, Fits* out) const;

  // The start of the fit of point IP at slot K.
  NewtonStart start(std::int32_t IS, std::int32_t K, std::int32_t IP, double XKB, const SourceResult& so_far) const;

  // The fit of point IP at slot K into `f`, from start() and, should that
  // fail, from other starts; the first start's fault when none converges.
  // `full`: everything a point of the results shows (the nominal analysis),
  // not only what a rerun's value needs.
  Fault fit(const CountingData& cd, std::int32_t IS, std::int32_t K, std::int32_t IP, double XKB, const Bins& FE,
            const SourceResult& so_far, bool full, ConvergedFit& f) const;
};

NewtonStart ConvergedAnalysis::Nominal::start(std::int32_t IS, std::int32_t K, std::int32_t IP, double XKB,
                                              const SourceResult& so_far) const {
  const auto IX = static_cast<std::size_t>(IP - 1);
  if (classic && K < s.NKB) {
    // The simplex's result at the same slot.
    return start_at(classic->sources[static_cast<std::size_t>(IS - 1)].slots[static_cast<std::size_t>(K - 1)].points[IX].eta);
  }
  const ConvergedFit& nominal = (*fits)(K, IP, IS);
  if (K < s.NKB && !classic) {
    NewtonStart st = start_at(nominal.eta);
    st.has_ratios = true;
    for (int i = 0; i < 3; ++i) st.ratios[i] = nominal.ratios[i];
    hand_over_jacobian(nominal, st);
    return st;
  }
  // At a derived kB the figures of merit change smoothly with kB: between
  // the two listed kB values nearest to it (along the line through them
  // outside), from this analysis's own fits.
  std::int32_t a = 1, b = 1;
  double da = std::numeric_limits<double>::infinity(), db = da;
  for (std::int32_t J = 1; J < s.NKB; ++J) {
    const double d = std::fabs(s.KB(J) - XKB);
    if (d < da) {
      b = a;
      db = da;
      a = J;
      da = d;
    } else if (d < db && s.KB(J) != s.KB(a)) {
      b = J;
      db = d;
    }
  }
  const double(&ea)[3] = so_far.slots[static_cast<std::size_t>(a - 1)].points[IX].eta;
  const double(&eb)[3] = so_far.slots[static_cast<std::size_t>(b - 1)].points[IX].eta;
  NewtonStart st = start_at(ea);
  if (s.KB(b) != s.KB(a)) {
    const double t = (XKB - s.KB(a)) / (s.KB(b) - s.KB(a));
    for (int i = 0; i < 3; ++i) {
      const double e = ea[i] + t * (eb[i] - ea[i]);
      if (e > 0) st.eta[i] = e;
    }
  }
  // The nominal analysis takes its Jacobians afresh.
  if (!classic) hand_over_jacobian(nominal, st);
  return st;
}

Fault ConvergedAnalysis::Nominal::fit(const CountingData& cd, std::int32_t IS, std::int32_t K, std::int32_t IP,
                                      double XKB, const Bins& FE, const SourceResult& so_far, bool full,
                                      ConvergedFit& f) const {
  const double T = cd.COUNT(CH_T, IP, IS);
  const double TDCR1 = T / cd.COUNT(CH_AB, IP, IS), TDCR2 = T / cd.COUNT(CH_BC, IP, IS),
               TDCR3 = T / cd.COUNT(CH_AC, IP, IS);
  const auto from = [&](NewtonStart st) {
    st.photoelectrons = full;
    return converge_point(s.NCAN, FE, sp.SPEB, s.PARL, s.PAR3(), TDCR1, TDCR2, TDCR3, st, f);
  };
  const Fault first = from(start(IS, K, IP, XKB, so_far));
  if (first == nullptr) return first;
  // A start far from the answer (a simplex stopped at its limit) may lead
  // Newton's iteration astray; the answer does not depend on the start, so
  // it starts again from the nearest listed slot's converged figures of
  // merit, then from the centre of the classic start simplex.
  const auto IX = static_cast<std::size_t>(IP - 1);
  const std::size_t listed = std::min(so_far.slots.size(), static_cast<std::size_t>(s.NKB - 1));
  std::size_t nearest = listed;
  for (std::size_t J = 0; J < listed; ++J)
    if (so_far.slots[J].points.size() > IX &&
        (nearest == listed || std::fabs(so_far.slots[J].kB - XKB) < std::fabs(so_far.slots[nearest].kB - XKB)))
      nearest = J;
  if (nearest < listed && from(start_at(so_far.slots[nearest].points[IX].eta)) == nullptr) return nullptr;
  // The centre of the simplex every classic fit starts from.
  const double centre[3] = {0.13, 0.13, 0.13};
  if (from(start_at(centre)) == nullptr) return nullptr;
  return first;
}

std::string ConvergedAnalysis::Nominal::slot(const CountingData& cd, std::int32_t IS, std::int32_t K, double XKB,
                                             const Bins& FE, const SourceResult& so_far, SlotResult& result,
                                             Fits* out) const {
  const std::int32_t NP = cd.NP;
  PerPoint<double> A, TDCR;
  result.points.reserve(static_cast<std::size_t>(NP));
  bool differ = false;
  for (std::int32_t IP = 1; IP <= NP; ++IP) {
    ConvergedFit f;
    if (const char* why = fit(cd, IS, K, IP, XKB, FE, so_far, out != nullptr, f))
      return stop_at(IS, IP, XKB, why);
    if (!(f.CED > 0) || !std::isfinite(cd.COUNT(CH_D, IP, IS) / f.CED))
      return stop_at(IS, IP, XKB, "the efficiency of D at the solution gives no activity");
    if (out) (*out)(K, IP, IS) = f;
    const PointResult& p = result.points.emplace_back(point_result(cd, IS, IP, as_fit(f)));
    A(IP) = p.activity;
    TDCR(IP) = p.tdcr;
    differ = differ || TDCR(IP) != TDCR(1);
  }
  if (!differ)
    return stop_at(IS, 0, -1, "every counting point has the same TDCR, so the slope of activity against TDCR cannot be formed");
  double AX = 0, BX = 0, SIGAXK = 0;
  if (const char* why = SOURCE(NP, A, TDCR, result.activity, result.sigma, AX, BX, SIGAXK))
    return stop_at(IS, 0, XKB, why);
  if (result.activity == 0)
    return stop_at(IS, 0, XKB, "the mean activity is 0 kBq/g, so the relative slope cannot be formed");
  result.regression_slope = AX;
  result.regression_intercept = BX;
  const RelativeSlope rs = relative_slope(result.activity, result.sigma, AX, SIGAXK);
  result.slope_percent = rs.percent;
  result.slope_uncertainty_percent = rs.uncertainty_percent;
  result.complete = true;
  return {};
}

std::string ConvergedAnalysis::Nominal::source(const CountingData& cd, std::int32_t IS, bool bounds, SourceResult& r,
                                               Fits* out) const {
  r.number = IS;
  r.mass_mg = cd.MASS(IS);
  r.counting_time_s = cd.T(IS);
  r.repetitions = cd.NR(IS);
  for (std::int32_t IP = 1; IP <= cd.NP; ++IP) r.max_tdcr = std::max(r.max_tdcr, point_tdcr(cd, IP, IS));
  r.slots.reserve(MAXSLOT);
  const std::int32_t N6 = s.NKB, N7 = N6 + 1, N8 = N6 + 2;
  for (std::int32_t K = 1; K < N6; ++K) {
    SlotResult& slot = r.slots.emplace_back();
    slot.slot = K;
    slot.kB = s.KB(K);
    const std::string why = this->slot(cd, IS, K, slot.kB, listed_FE[static_cast<std::size_t>(K - 1)], r, slot, out);
    if (!why.empty()) return why;
  }
  Fixed<double, MAXSLOT> SLOPE;
  for (std::int32_t J = 1; J < N6; ++J) SLOPE(J) = r.slots[static_cast<std::size_t>(J - 1)].slope_percent;
  // A derived slot as the classic analysis places it: interpolated in the
  // slopes, held in the kB range of the model options.
  const auto derived = [&](std::int32_t K, double SLOPEX, const double* held_at) -> std::string {
    SlotResult slot;
    slot.slot = K;
    slot.kB = kb_at_slope(s, SLOPE, SLOPEX, slot.dropped, &slot.interpolated_kB);
    const ModelOptions& m = s.model;
    if (held_at) {
      slot.kB = *held_at;
      slot.kB_held = true;
    } else if (m.kB_bounded && (slot.kB < m.kB_low || slot.kB > m.kB_high)) {
      slot.kB = slot.kB < m.kB_low ? m.kB_low : m.kB_high;
      slot.kB_held = true;
    }
    Bins FE;
    if (const char* why = FJON(s.NCAN, sp.EB, slot.kB, s.R, s.H, s.RO, s.ZA, s.EJ, m.quenched_energy, FE))
      return stop_at(IS, 0, slot.kB, std::string("the quenched energies cannot be computed: ") + why);
    const std::string why = this->slot(cd, IS, K, slot.kB, FE, r, slot, out);
    r.slots.push_back(std::move(slot));
    return why;
  };
  if (std::string why = derived(N6, 0, nullptr); !why.empty()) return why;
  r.zero_slope_kB = r.slots.back().kB;
  r.activity = r.slots.back().activity;
  r.activity_uncertainty = r.slots.back().sigma;
  if (!bounds) return {};
  const double SIGAX6 = r.slots.back().slope_uncertainty_percent;
  const bool held = r.slots.back().kB_held;
  if (std::string why = derived(N7, SIGAX6, held ? &s.model.kB_low : nullptr); !why.empty()) return why;
  if (std::string why = derived(N8, -SIGAX6, held ? &s.model.kB_high : nullptr); !why.empty()) return why;
  combine_bounds(r.slots[static_cast<std::size_t>(N6 - 1)], r.slots[static_cast<std::size_t>(N7 - 1)],
                 r.slots[static_cast<std::size_t>(N8 - 1)], r);
  return {};
}

ConvergedAnalysis::ConvergedAnalysis(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                     const ActivityRun& classic, WorkerPool* pool)
    : n_(new Nominal{s, sp, {}, std::make_unique<Fits>(), {}, &classic}) {
  Nominal& n = *n_;
  n.run.L = s.PARL;
  for (std::int32_t K = 1; K < s.NKB; ++K) {
    Bins& FE = n.listed_FE.emplace_back();
    if (const char* why = FJON(s.NCAN, sp.EB, s.KB(K), s.R, s.H, s.RO, s.ZA, s.EJ, s.model.quenched_energy, FE)) {
      n.run.failure = stop_at(1, 0, s.KB(K), std::string("the quenched energies cannot be computed: ") + why);
      n.classic = nullptr;
      return;
    }
  }
  // The sources polish their own fits only: each may run on its own thread.
  std::vector<SourceResult> sources(static_cast<std::size_t>(cd.NS));
  std::vector<std::string> failures(sources.size());
  const auto one = [&](std::size_t i) {
    failures[i] = n.source(cd, static_cast<std::int32_t>(i + 1), true, sources[i], n.fits.get());
  };
  if (pool)
    pool->run(sources.size(), one);
  else
    for (std::size_t i = 0; i < sources.size(); ++i) one(i);
  // As far as the first source that stops it, as the classic run.
  for (std::size_t i = 0; i < sources.size() && n.run.failure.empty(); ++i) {
    n.run.sources.push_back(std::move(sources[i]));
    n.run.failure = failures[i];
  }
  n.classic = nullptr;
  if (!n.run.failure.empty()) return;
  n.run.solution = solve(n.run.sources);
  n.run.conclusions = conclude(n.run.sources, s.NKB);
  n.run.complete = true;
}

ConvergedAnalysis::~ConvergedAnalysis() = default;

const ActivityRun& ConvergedAnalysis::run() const { return n_->run; }

ActivityRun ConvergedAnalysis::rerun(const CountingData& cd, bool bounds) const {
  ORVANTIS_EXPECTS(n_->run.complete && cd.NS == static_cast<std::int32_t>(n_->run.sources.size()));
  ActivityRun run;
  run.L = n_->s.PARL;
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    SourceResult& r = run.sources.emplace_back();
    run.failure = n_->source(cd, IS, bounds, r, nullptr);
    if (!run.failure.empty()) return run;
  }
  run.solution = solve(run.sources);
  if (bounds) run.conclusions = conclude(run.sources, n_->s.NKB);
  run.complete = true;
  return run;
}

Fallible<double> ConvergedAnalysis::solution(const CountingData& cd) const {
  const ActivityRun run = rerun(cd, false);
  if (!run.complete) return Fault(run.failure);
  return run.solution.activity;
}

}  // namespace orv
