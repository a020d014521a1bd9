#include "analysis/analysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/format.h"
#include "efficiency/efficiency.h"
#include "quenching/quenching.h"
#include "statistics/statistics.h"

namespace orv {

namespace {

const char* const CHANNEL_NAME[] = {"", "AB", "BC", "AC", "T", "D"};

std::string at_source(std::int32_t IS) { return "source " + std::to_string(IS); }
std::string at_point(std::int32_t IS, std::int32_t IP) {
  return at_source(IS) + ", counting point " + std::to_string(IP);
}
std::string at_kb(double XKB) { return "kB = " + format_fixed(5, XKB) + " cm/MeV"; }

// The message the run stops with: `where` names the source (and point, kB value).
std::string stop_at(const std::string& where, const std::string& cause) {
  return "the activity run stops at " + where + ": " + cause;
}

const char* const FIT_FAILED =
    "the figure-of-merit fit found no figures of merit at which the counting efficiencies and the "
    "ratios T/AB, T/BC, T/AC are defined";

// Experimental TDCR = T/D of point IP of source IS.
double point_tdcr(const CountingData& cd, std::int32_t IP, std::int32_t IS) {
  return double(cd.COUNT(CH_T, IP, IS)) / cd.COUNT(CH_D, IP, IS);
}

// Why the counting data of source IS cannot give the ratios, the TDCR or the
// regression on TDCR; empty when they can.
std::string refusal(const CountingData& cd, std::int32_t IS) {
  if (cd.NP < 3)
    return stop_at(at_source(IS), std::to_string(cd.NP) +
                                      " counting point(s); the regression of activity on TDCR needs at least 3");
  for (std::int32_t IP = 1; IP <= cd.NP; ++IP) {
    for (const std::int32_t c : {CH_AB, CH_BC, CH_AC, CH_D}) {
      if (cd.COUNT(c, IP, IS) == 0.0f)
        return stop_at(at_point(IS, IP), std::string("the net count rate of channel ") + CHANNEL_NAME[c] +
                                             " is 0 cps/mg, so " +
                                             (c == CH_D ? std::string("TDCR = T/D and the activity")
                                                        : std::string("the ratio T/") + CHANNEL_NAME[c]) +
                                             " cannot be formed");
    }
  }
  for (std::int32_t IP = 2; IP <= cd.NP; ++IP)
    if (point_tdcr(cd, IP, IS) != point_tdcr(cd, 1, IS)) return {};
  return stop_at(at_source(IS),
                 "every counting point has the same TDCR, so the slope of activity against TDCR cannot be formed");
}

// One source's analysis. `failure` is empty when the source could be
// evaluated; otherwise it is the message the analysis stops with, and
// `result` holds what was worked out before it in print order: no slot when
// the counting data of the source were refused, else the complete slots and,
// last, the slot that failed with the fits made before the failure.
struct SourceOutcome {
  SourceResult result;
  std::string failure;
};

// The quenched energies and the fits of one kB slot.
struct SlotWork {
  double XKB = 0;
  // A derived kB held inside the kB range, and what the interpolation gave.
  bool held = false;
  double interpolated = 0;
  std::vector<DroppedPoint> dropped;  // by the interpolation of a derived kB
  const char* quench_error = nullptr;
  Bins FE;
  PerPoint<FitResult> fit;
  EvaluationCache* cache = nullptr;  // while its fits run
  RecordedEvaluations* recorded = nullptr;  // a listed kB value's, when the run has them
  std::unique_ptr<EvaluationCache> own_cache;
};
using SourceWork = Fixed<SlotWork, MAXSLOT>;

PointResult point_result(const CountingData& cd, std::int32_t IS, std::int32_t IP, const FitResult& fit) {
  const auto rate = [&](std::int32_t c) { return cd.COUNT(c, IP, IS); };
  PointResult p;
  p.point = IP;
  p.tdcr = point_tdcr(cd, IP, IS);
  p.eta[0] = fit.ETA1M;
  p.eta[1] = fit.ETA2M;
  p.eta[2] = fit.ETA3M;
  p.eff_ab = fit.CEAB;
  p.eff_bc = fit.CEBC;
  p.eff_ac = fit.CEAC;
  p.eff_t = fit.CET;
  p.eff_d = fit.CED;
  p.photoelectrons = fit.PHEL;
  p.activity = rate(CH_D) / fit.CED;
  p.activity_uncertainty = double(cd.ERRC(CH_D, IP, IS)) / fit.CED;
  p.diff = (double(rate(CH_AB)) + rate(CH_BC) + rate(CH_AC)) / (2.0 * rate(CH_T) + rate(CH_D)) - 1;
  p.iterations = fit.ITER;
  p.iteration_limit_reached = fit.iteration_limit;
  p.evaluations = fit.evaluations;
  return p;
}

// Slot K of source IS from its fits: the points, the regression of their
// activities on TDCR and the relative slope [%] with its uncertainty. The
// slot goes to out.result, complete or as far as it got, with the points the
// interpolation of its kB dropped; returns false (with out.failure set) when
// it fails.
bool take_slot(const CountingData& cd, std::int32_t IS, std::int32_t K, SlotWork& w, SourceOutcome& out) {
  SlotResult& slot = out.result.slots.emplace_back();
  slot.slot = K;
  slot.kB = w.XKB;
  slot.dropped = std::move(w.dropped);
  slot.kB_held = w.held;
  slot.interpolated_kB = w.interpolated;
  if (w.quench_error) {
    out.failure = stop_at(at_source(IS) + ", " + at_kb(w.XKB),
                          std::string("the quenched energies cannot be computed: ") + w.quench_error);
    return false;
  }
  const std::int32_t NP = cd.NP;
  PerPoint<double> A, TDCR;
  slot.points.reserve(static_cast<std::size_t>(NP));
  for (std::int32_t IP = 1; IP <= NP; ++IP) {
    const PointResult& p = slot.points.emplace_back(point_result(cd, IS, IP, w.fit(IP)));
    if (!w.fit(IP).finite) {
      out.failure = stop_at(at_point(IS, IP) + ", " + at_kb(w.XKB), FIT_FAILED);
      return false;
    }
    A(IP) = p.activity;
    TDCR(IP) = p.tdcr;
  }
  double AX = 0, BX = 0, SIGAXK = 0;
  const std::string where = at_source(IS) + ", " + at_kb(w.XKB);
  if (const char* why = SOURCE(NP, A, TDCR, slot.activity, slot.sigma, AX, BX, SIGAXK)) {
    out.failure = stop_at(where, why);
    return false;
  }
  const double ACT = slot.activity;
  if (ACT == 0) {
    out.failure = stop_at(where, "the mean activity is 0 kBq/g, so the relative slope cannot be formed");
    return false;
  }
  slot.regression_slope = AX;
  slot.regression_intercept = BX;
  const RelativeSlope rs = relative_slope(ACT, slot.sigma, AX, SIGAXK);
  slot.slope_percent = rs.percent;
  slot.slope_uncertainty_percent = rs.uncertainty_percent;
  slot.complete = true;
  return true;
}

// One source's analysis in its three steps: the listed kB slots, the
// zero-slope slot, the two bounds. Each step sets up its slots' quenched
// energies (cheap, on the caller), then hands out one independent fit per
// slot and point, which the caller runs on the pool, possibly beside the
// fits of another source.
class SourceAnalysis {
 public:
  SourceAnalysis(const Settings& s, const CountingData& cd, const Spectrum& sp, std::int32_t IS,
                 RunCaches& caches)
      : s_(s), cd_(cd), sp_(sp), IS_(IS), caches_(caches), work_(std::make_unique<SourceWork>()) {
    SourceResult& r = out_.result;
    r.number = IS;
    r.mass_mg = cd.MASS(IS);
    r.counting_time_s = cd.T(IS);
    r.repetitions = cd.NR(IS);
    out_.failure = refusal(cd, IS);
    if (!out_.failure.empty()) return;
    for (std::int32_t IP = 1; IP <= cd.NP; ++IP) r.max_tdcr = std::max(r.max_tdcr, point_tdcr(cd, IP, IS));
    r.slots.reserve(MAXSLOT);
    for (std::int32_t K = 1; K < s.NKB; ++K) (*work_)(K).XKB = s.KB(K);
    begin_step(1, s.NKB - 1);
  }

  bool done() const { return K1_ > K2_; }
  // The fits of the current step; fit(i) may run on any thread, each once.
  std::size_t fits() const { return done() ? 0 : static_cast<std::size_t>((K2_ - K1_ + 1) * cd_.NP); }
  void fit(std::size_t i);
  // The slot and the point of fit i of the current step.
  std::int32_t slot_of(std::size_t i) const { return K1_ + static_cast<std::int32_t>(i) / cd_.NP; }
  std::int32_t point_of(std::size_t i) const { return static_cast<std::int32_t>(i) % cd_.NP + 1; }
  // The evaluations fit i made, once it has run.
  std::int32_t evaluations(std::size_t i) const { return (*work_)(slot_of(i)).fit(point_of(i)).evaluations; }
  // Takes the step's slots and sets up the next step, if any.
  void advance();
  SourceOutcome take() { return std::move(out_); }
  // The source as far as it is worked out: its slots so far are complete
  // and stay where they are until take().
  const SourceResult& so_far() const { return out_.result; }

 private:
  void begin_step(std::int32_t K1, std::int32_t K2);
  // The kB of derived slot K at relative slope SLOPEX, held in the kB range.
  void derive(std::int32_t K, double SLOPEX);
  bool take(std::int32_t K) { return take_slot(cd_, IS_, K, (*work_)(K), out_); }
  void finish();

  const Settings& s_;
  const CountingData& cd_;
  const Spectrum& sp_;
  const std::int32_t IS_;
  RunCaches& caches_;
  std::unique_ptr<SourceWork> work_;
  std::int32_t K1_ = 1, K2_ = 0;  // slots of the current step; none when done
  SourceOutcome out_;
};

void SourceAnalysis::begin_step(std::int32_t K1, std::int32_t K2) {
  K1_ = K1;
  K2_ = K2;
  for (std::int32_t K = K1; K <= K2; ++K) {
    SlotWork& w = (*work_)(K);
    w.quench_error = FJON(s_.NCAN, sp_.EB, w.XKB, s_.R, s_.H, s_.RO, s_.ZA, s_.EJ, s_.model.quenched_energy, w.FE);
    // A listed kB value's cache is the run's; a derived one's is this
    // source's own, for the time of its fits.
    if (K < s_.NKB) {
      w.cache = caches_.at(K);
      w.recorded = caches_.recorded(K);
    } else {
      w.own_cache = caches_.lend();
      w.cache = w.own_cache.get();
    }
  }
}

void SourceAnalysis::fit(std::size_t i) {
  const std::int32_t K = slot_of(i);
  const std::int32_t IP = point_of(i);
  SlotWork& w = (*work_)(K);
  if (w.quench_error) return;
  const double T = cd_.COUNT(CH_T, IP, IS_);
  const double TDCR1 = T / cd_.COUNT(CH_AB, IP, IS_);
  const double TDCR2 = T / cd_.COUNT(CH_BC, IP, IS_);
  const double TDCR3 = T / cd_.COUNT(CH_AC, IP, IS_);
  w.fit(IP) = fit_point(s_.NCAN, w.FE, sp_.SPEB, TDCR1, TDCR2, TDCR3, s_.DEL, s_.PARL, s_.PAR3(), w.cache,
                        w.recorded);
}

void SourceAnalysis::derive(std::int32_t K, double SLOPEX) {
  SlotWork& w = (*work_)(K);
  // The relative slopes of the listed kB values, all taken by now.
  Fixed<double, MAXSLOT> SLOPE;
  for (std::int32_t J = 1; J < s_.NKB; ++J)
    SLOPE(J) = out_.result.slots[static_cast<std::size_t>(J - 1)].slope_percent;
  w.XKB = kb_at_slope(s_, SLOPE, SLOPEX, w.dropped, &w.interpolated);
  const ModelOptions& m = s_.model;
  // Slopes that hardly change with kB send the interpolation far out (1e35
  // cm/MeV, or past the double range), where no fit works; the range keeps
  // the slot evaluable. A NaN has no nearer end and is left to fail.
  if (m.kB_bounded && (w.XKB < m.kB_low || w.XKB > m.kB_high)) {
    w.XKB = w.XKB < m.kB_low ? m.kB_low : m.kB_high;
    w.held = true;
  }
}

void SourceAnalysis::advance() {
  if (done()) return;
  const std::int32_t N6 = s_.NKB, N7 = s_.NKB + 1, N8 = s_.NKB + 2;
  const std::int32_t K1 = K1_, K2 = K2_;
  K1_ = 1;
  K2_ = 0;
  for (std::int32_t K = K1; K <= K2; ++K) {
    (*work_)(K).cache = nullptr;
    if ((*work_)(K).own_cache) caches_.give_back(std::move((*work_)(K).own_cache));
  }
  for (std::int32_t K = K1; K <= K2; ++K) {
    if (!take(K)) return;
  }
  if (K2 < N6) {
    derive(N6, 0);
    begin_step(N6, N6);
  } else if (K2 == N6) {
    // The bounds: the kB values at plus (slot 7) and minus (slot 8) the
    // uncertainty of the relative slope at the zero-slope kB.
    const double SIGAX6 = out_.result.slots.back().slope_uncertainty_percent;
    derive(N7, SIGAX6);
    derive(N8, -SIGAX6);
    if ((*work_)(N6).held) {
      // The slopes do not place the zero-slope kB inside the range: all the
      // range says is that kB lies in it, so its ends are the bounds.
      (*work_)(N7).XKB = s_.model.kB_low;
      (*work_)(N8).XKB = s_.model.kB_high;
      (*work_)(N7).held = (*work_)(N8).held = true;
    }
    begin_step(N7, N8);
  } else {
    finish();
  }
}

void SourceAnalysis::finish() {
  const auto slot = [&](std::int32_t K) -> const SlotResult& { return out_.result.slots[static_cast<std::size_t>(K - 1)]; };
  combine_bounds(slot(s_.NKB), slot(s_.NKB + 1), slot(s_.NKB + 2), out_.result);
}

}  // namespace

RelativeSlope relative_slope(double ACT, double SIGMA, double AX, double SIGAX) {
  RelativeSlope r;
  r.percent = 100 * AX / ACT;
  const double rel = SIGMA * AX / ACT;
  r.uncertainty_percent = 100 * std::sqrt(rel * rel + SIGAX * SIGAX) / ACT;
  return r;
}

double kb_at_slope(const Settings& s, const Fixed<double, MAXSLOT>& SLOPE, double SLOPEX,
                   std::vector<DroppedPoint>& dropped, double* interpolated) {
  double FIN = 0;
  INTRP(s.NKB - 1, SLOPE, s.KB, SLOPEX, FIN, dropped);
  if (interpolated) *interpolated = FIN;
  return FIN < 0 ? 0 : FIN;
}

void combine_bounds(const SlotResult& zero, const SlotResult& plus, const SlotResult& minus, SourceResult& r) {
  r.zero_slope_kB = zero.kB;
  r.activity = zero.activity;
  const double half_band = (minus.activity - plus.activity) / 2;
  r.activity_uncertainty = std::sqrt(zero.sigma * zero.sigma + half_band * half_band);
  r.kB_uncertainty = std::fabs(minus.kB - plus.kB) / 2;
}

// A listed kB value's fits share about 14 evaluations a fit (5,000 of the
// 360 fits of the capacity set); room for 16 keeps nearly all of them. A
// derived slot's fits each keep their first evaluations.
RunCaches::RunCaches(const Settings& s, const CountingData& cd, ListedEvaluations* listed)
    : derived_room_(static_cast<std::size_t>(cd.NP) * CACHED_PER_FIT), listed_(listed) {
  ORVANTIS_EXPECTS(!listed || listed->listed() == s.NKB - 1);
  const std::size_t shared = static_cast<std::size_t>(cd.NS) * cd.NP * 16;
  for (std::int32_t K = 1; K < s.NKB; ++K) caches_.push_back(std::make_unique<EvaluationCache>(shared));
}

std::unique_ptr<EvaluationCache> RunCaches::lend() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spares_.empty()) {
      std::unique_ptr<EvaluationCache> lent = std::move(spares_.back());
      spares_.pop_back();
      return lent;
    }
  }
  return std::make_unique<EvaluationCache>(derived_room_);
}

void RunCaches::give_back(std::unique_ptr<EvaluationCache> cache) {
  cache->clear();
  std::lock_guard<std::mutex> lock(mutex_);
  spares_.push_back(std::move(cache));
}

Solution solve(const std::vector<SourceResult>& sources) {
  const std::int32_t NS = static_cast<std::int32_t>(sources.size());
  PerSource<double> SACT, SSIGMA;
  double MKB = 0;
  for (std::int32_t IS = 1; IS <= NS; ++IS) {
    const SourceResult& r = sources[static_cast<std::size_t>(IS - 1)];
    SACT(IS) = r.activity;
    SSIGMA(IS) = r.activity_uncertainty;
    MKB = MKB + r.zero_slope_kB;
  }
  Solution sol;
  SETSOUR(NS, SACT, SSIGMA, sol.activity, sol.uncertainty);
  sol.relative_uncertainty_percent = sol.uncertainty / sol.activity * 100;
  sol.mean_kB = MKB / NS;
  return sol;
}

namespace {

// The range of values in percent of the largest; not a number when the
// largest is 0, so that it prints as asterisks and raises no warning.
double spread_percent(double smallest, double largest) {
  if (largest == 0) return std::numeric_limits<double>::quiet_NaN();
  return std::fabs(smallest - largest) * 100 / largest;
}

}  // namespace

Conclusions conclude(const std::vector<SourceResult>& sources, std::int32_t NKB) {
  const auto at = [&](std::int32_t IS) -> const SourceResult& { return sources[static_cast<std::size_t>(IS - 1)]; };
  const auto act = [&](std::int32_t IS) { return at(IS).slots[static_cast<std::size_t>(NKB - 1)].activity; };
  const auto skb = [&](std::int32_t IS) { return at(IS).zero_slope_kB; };
  const std::int32_t NS = static_cast<std::int32_t>(sources.size());
  Conclusions c;
  // Strict comparisons: among equal values the lowest source number is named.
  std::int32_t I1 = 1, I2 = 1, J1 = 1, J2 = 1;
  for (std::int32_t IS = 1; IS <= NS; ++IS) {
    if (skb(IS) < skb(I1)) I1 = IS;
    if (skb(IS) > skb(I2)) I2 = IS;
    if (act(IS) < act(J1)) J1 = IS;
    if (act(IS) > act(J2)) J2 = IS;
  }
  c.kB_lowest = I1;
  c.kB_highest = I2;
  c.activity_lowest = J1;
  c.activity_highest = J2;
  c.kB_spread_percent = spread_percent(skb(I1), skb(I2));
  c.activity_spread_percent = spread_percent(act(J1), act(J2));
  c.activity_spread_too_high = c.activity_spread_percent > DISTAM;
  c.kB_spread_too_high = c.kB_spread_percent > DISKBM;
  for (std::int32_t IS = 1; IS <= NS; ++IS) {
    if (skb(IS) <= LKB) c.kB_too_low.push_back(IS);
    if (skb(IS) >= HKB) c.kB_too_high.push_back(IS);
    if (std::fabs(tabulated_slope_percent(at(IS).slots[static_cast<std::size_t>(NKB - 1)])) >= HSL)
      c.too_inclined.push_back(IS);
  }
  return c;
}

namespace {

// The fits of an analysis as one flow on the pool, with no wait between the
// steps of the sources: the last fit of a step to end takes its slots and
// hands out the next step's fits, and the observing item passes on, in
// order, whatever is complete. Sources IS and IS + 1 are computed while IS
// is not yet wholly observed; IS + 2 is begun once it is.
//
// The fits of the lowest source are taken first and, within a step, those
// expected to take longest, so that few fits are left to end a step while
// the threads have nothing else to do. A fit is pure and a cached
// evaluation gives the very doubles, so the order changes only the time.
class Flow final : public WorkerPool::Task {
 public:
  Flow(const Settings& s, const CountingData& cd, const Spectrum& sp, WorkerPool& pool, ActivityRun& run,
       AnalysisObserver* observer, ListedEvaluations* listed)
      : s_(s), cd_(cd), sp_(sp), pool_(pool), run_(run), observer_(observer), caches_(s, cd, listed),
        sources_(static_cast<std::size_t>(cd.NS) + 1) {}

  // Computes and observes every source, up to one that cannot be evaluated;
  // throws what an observer threw.
  void go() {
    start(1);
    if (cd_.NS > 1) start(2);
    pool_.drain();
    if (error_) std::rethrow_exception(error_);
  }

  // Item OBSERVE passes on what is complete; item IS * STRIDE + i is fit i
  // of the current step of source IS.
  void run(std::size_t item) override {
    try {
      if (item == OBSERVE)
        observe();
      else
        fit(static_cast<std::int32_t>(item / STRIDE), item % STRIDE);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
      stopped_ = true;
    }
  }

 private:
  static constexpr std::size_t OBSERVE = 0;
  static constexpr std::size_t STRIDE = std::size_t{1} << 16;  // above the fits of a step, 2 * MAXPOINT

  struct InFlight {
    std::unique_ptr<SourceAnalysis> a;
    std::size_t left = 0;      // fits of the current step still to end
    std::size_t complete = 0;  // slots taken
    bool done = false;
  };

  void start(std::int32_t IS) {
    auto a = std::make_unique<SourceAnalysis>(s_, cd_, sp_, IS, caches_);
    std::lock_guard<std::mutex> lock(mutex_);
    InFlight& f = at(IS);
    f.a = std::move(a);
    stepped(IS);
  }

  // After source IS has set up a step, or has none left: hands out its fits,
  // longest expected first, and calls the observing item when IS is next.
  void stepped(std::int32_t IS) {
    InFlight& f = at(IS);
    const SourceAnalysis& a = *f.a;
    f.complete = a.so_far().slots.size();
    f.done = a.done();
    f.left = a.fits();
    for (std::size_t i = 0; i < f.left; ++i) {
      const std::uint32_t expected = static_cast<std::uint32_t>(std::max(0, expected_evaluations(a, i)));
      pool_.post(*this, static_cast<std::size_t>(IS) * STRIDE + i,
                 (static_cast<std::uint64_t>(IS) << 32) | (0xffffffffu - expected));
    }
    if (IS == observing_ && !observe_posted_) {
      observe_posted_ = true;
      pool_.post(*this, OBSERVE, 0);
    }
  }

  // A fit takes much the same path as the fit of its point at the kB value
  // before, and as the previous source's at the same listed kB value.
  std::int32_t expected_evaluations(const SourceAnalysis& a, std::size_t i) const {
    const std::int32_t K = a.slot_of(i), IP = a.point_of(i);
    if (K < s_.NKB) return last_evaluations_(K, IP);
    const std::size_t before = static_cast<std::size_t>(K == s_.NKB ? s_.NKB - 1 : s_.NKB);
    const std::vector<SlotResult>& slots = a.so_far().slots;
    if (before < 1 || before > slots.size() || slots[before - 1].points.size() < static_cast<std::size_t>(IP))
      return 0;
    return slots[before - 1].points[static_cast<std::size_t>(IP - 1)].evaluations;
  }

  void fit(std::int32_t IS, std::size_t i) {
    InFlight& f = at(IS);
    if (!stopped_) f.a->fit(i);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::int32_t K = f.a->slot_of(i);
      if (K < s_.NKB) last_evaluations_(K, f.a->point_of(i)) = f.a->evaluations(i);
      if (--f.left != 0 || stopped_) return;
    }
    // The step's last fit: no other thread touches the source until the
    // next step is handed out.
    f.a->advance();
    std::lock_guard<std::mutex> lock(mutex_);
    stepped(IS);
  }

  // Passes on what is complete of the source being observed, and of the
  // sources after it that are complete too; a source wholly worked out goes
  // to the run. One at a time.
  void observe() {
    for (;;) {
      std::int32_t IS;
      std::size_t to;
      bool done;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        IS = observing_;
        to = IS <= cd_.NS ? at(IS).complete : 0;
        done = IS <= cd_.NS && at(IS).done;
        if (stopped_ || IS > cd_.NS || (to == observed_ && !done)) {
          observe_posted_ = false;
          return;
        }
      }
      InFlight& f = at(IS);
      if (!done) {
        // Slots taken before the source's next fits end.
        if (observer_) observer_->slots_taken(f.a->so_far(), observed_, to);
        observed_ = to;
        continue;
      }
      SourceOutcome o = f.a->take();
      f.a.reset();
      run_.sources.push_back(std::move(o.result));
      const SourceResult& r = run_.sources.back();
      if (observer_) {
        if (observed_ < r.slots.size()) observer_->slots_taken(r, observed_, r.slots.size());
        observer_->source_done(r, o.failure);
      }
      if (!o.failure.empty()) {
        run_.failure = std::move(o.failure);
        stopped_ = true;
        return;
      }
      observed_ = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++observing_;
      }
      if (IS + 2 <= cd_.NS) start(IS + 2);
    }
  }

  InFlight& at(std::int32_t IS) { return sources_[static_cast<std::size_t>(IS)]; }
  const InFlight& at(std::int32_t IS) const { return sources_[static_cast<std::size_t>(IS)]; }

  const Settings& s_;
  const CountingData& cd_;
  const Spectrum& sp_;
  WorkerPool& pool_;
  ActivityRun& run_;
  AnalysisObserver* const observer_;
  RunCaches caches_;

  std::mutex mutex_;  // guards what follows, but the observing item's own observed_
  std::vector<InFlight> sources_;  // by source number
  Fixed<std::int32_t, MAXSLOT, MAXPOINT> last_evaluations_{};  // of the last fit at a listed slot and point
  std::int32_t observing_ = 1;  // the first source not wholly observed
  std::size_t observed_ = 0;    // its slots observed
  bool observe_posted_ = false;
  std::atomic<bool> stopped_{false};
  std::exception_ptr error_;
};

}  // namespace

void analyse(const Settings& s, const CountingData& cd, const Spectrum& sp, WorkerPool& pool, ActivityRun& run,
             AnalysisObserver* observer, ListedEvaluations* listed) {
  run.L = s.PARL;
  Flow(s, cd, sp, pool, run, observer, listed).go();
  if (!run.failure.empty()) return;
  run.solution = solve(run.sources);
  run.conclusions = conclude(run.sources, s.NKB);
  run.complete = true;
}

ActivityRun analyse_activity(const Settings& s, const CountingData& cd, const Spectrum& sp, WorkerPool& pool,
                             ListedEvaluations* listed) {
  ActivityRun run;
  analyse(s, cd, sp, pool, run, nullptr, listed);
  return run;
}

}  // namespace orv
