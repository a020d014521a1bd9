#include "run/activity.h"

#include <cmath>
#include <memory>
#include <string>

#include "efficiency/fit.h"
#include "quenching/quenching.h"
#include "report/report.h"
#include "core/format.h"
#include "core/ending.h"
#include "statistics/statistics.h"

namespace orv {

namespace {

const char* const CHANNEL_NAME[] = {"", "AB", "BC", "AC", "T", "D"};

std::string at_source(std::int32_t IS) { return "source " + std::to_string(IS); }
std::string at_point(std::int32_t IS, std::int32_t IP) {
  return at_source(IS) + ", counting point " + std::to_string(IP);
}
std::string at_kb(double XKB) { return "kB = " + format_fixed(5, XKB) + " cm/MeV"; }

// The run cannot go on: `where` names the source (and point, kB value).
[[noreturn]] void stop_at(const std::string& where, const std::string& cause) {
  throw RunFailure("the activity run stops at " + where + ": " + cause);
}

// Experimental TDCR = T/D of point IP of source IS.
double point_tdcr(const CountingData& cd, std::int32_t IP, std::int32_t IS) {
  return double(cd.COUNT(CH_T, IP, IS)) / cd.COUNT(CH_D, IP, IS);
}

// Refuses, before anything of the run is printed, counting data from which
// the ratios, the TDCR or the regression on TDCR cannot be formed.
void check_counting_data(const CountingData& cd) {
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    if (cd.NP < 3)
      stop_at(at_source(IS), std::to_string(cd.NP) +
                                 " counting point(s); the regression of activity on TDCR needs at least 3");
    for (std::int32_t IP = 1; IP <= cd.NP; ++IP) {
      for (const std::int32_t c : {CH_AB, CH_BC, CH_AC, CH_D}) {
        if (cd.COUNT(c, IP, IS) == 0.0f)
          stop_at(at_point(IS, IP), std::string("the net count rate of channel ") + CHANNEL_NAME[c] +
                                        " is 0 cps/mg, so " +
                                        (c == CH_D ? std::string("TDCR = T/D and the activity")
                                                   : std::string("the ratio T/") + CHANNEL_NAME[c]) +
                                        " cannot be formed");
      }
    }
    bool spread = false;
    for (std::int32_t IP = 2; IP <= cd.NP && !spread; ++IP)
      spread = point_tdcr(cd, IP, IS) != point_tdcr(cd, 1, IS);
    if (!spread)
      stop_at(at_source(IS),
              "every counting point has the same TDCR, so the slope of activity against TDCR cannot be formed");
  }
}

void source_heading(Io& io, const CountingData& cd, std::int32_t IS) {
  io.report.put(Record()
                    .slash()
                    .lit(" SOURCE No.")
                    .I(2, IS)
                    .X(4)
                    .lit("MASS=")
                    .F(9, 4, cd.MASS(IS))
                    .lit(" mg")
                    .X(3)
                    .lit("COUNTING TIME=")
                    .F(5, 0, cd.T(IS))
                    .lit(" s")
                    .X(3)
                    .lit("REPETITIONS=")
                    .I(2, cd.NR(IS)));
}

// The current source's rates, TDCR and D uncertainty point by point.
void set_up_points(const CountingData& cd, std::int32_t IS, PointArrays& pt, RunResults& res) {
  res.TDCRM(IS) = 0;
  for (std::int32_t IP = 1; IP <= cd.NP; ++IP) {
    pt.TDCR(IP) = point_tdcr(cd, IP, IS);
    if (pt.TDCR(IP) > res.TDCRM(IS)) res.TDCRM(IS) = pt.TDCR(IP);
    pt.ERR(IP) = cd.ERRC(CH_D, IP, IS);
    for (std::int32_t c = 1; c <= NCHANNEL; ++c) pt.SCOUNT(c, IP) = cd.COUNT(c, IP, IS);
  }
}

// kB of a derived slot: the interpolation at relative slope SLOPEX through
// the five pairs (SLOPE(i), KB(i)) of the listed kB values; a negative value
// is raised to 0. Repeated abscissae are reported as warnings on `report`.
double interpolated_kb(Report& report, const Settings& s, const Fixed<double, MAXSLOT>& SLOPE,
                       double SLOPEX) {
  const std::int32_t IK = s.NKB - 1;
  double FIN = 0;
  INTRP(report, IK, SLOPE, s.KB, SLOPEX, FIN);
  return FIN < 0 ? 0 : FIN;
}

// The relative slope at which slot K (6, 7 or 8) is interpolated: 0 for the
// zero-slope kB, then plus and minus the slope's uncertainty at slot 6.
double slot_slope(const Settings& s, const RunResults& res, std::int32_t K, std::int32_t IS) {
  if (K == s.NKB) return 0;
  const std::int32_t JJ = K == s.NKB + 1 ? 1 : -1;
  return JJ * res.SIGAX(s.NKB, IS);
}

// The quenched energies and the fits of one kB slot of one source.
struct SlotFits {
  double XKB = 0;
  const char* quench_error = nullptr;
  Bins FE;
  Fixed<FitResult, MAXPOINT> fit;
};

// What the run works out ahead for one source.
struct SourceWork {
  Fixed<SlotFits, MAXSLOT> slot;
  Fixed<double, MAXSLOT> SLOPE;  // relative slopes of the listed kB values
  bool failed = false;           // a slot fails: the later ones are not worked out
};
using RunWork = Fixed<SourceWork, MAXSOURCE>;

// The point activities of a slot from its fits; the first point whose fit
// has no finite result, or 0.
std::int32_t fill_points(std::int32_t NP, const SlotFits& w, PointArrays& pt) {
  for (std::int32_t IP = 1; IP <= NP; ++IP) {
    const FitResult& fit = w.fit(IP);
    if (!fit.finite) return IP;
    pt.ETA1M(IP) = fit.ETA1M;
    pt.ETA2M(IP) = fit.ETA2M;
    pt.ETA3M(IP) = fit.ETA3M;
    pt.PHEL(IP) = fit.PHEL;
    pt.A(IP) = pt.SCOUNT(CH_D, IP) / fit.CED;
    pt.ERRK(IP) = pt.ERR(IP) / fit.CED;
    pt.DIFF(IP) = (double(pt.SCOUNT(CH_AB, IP)) + pt.SCOUNT(CH_BC, IP) + pt.SCOUNT(CH_AC, IP)) /
                      (2.0 * pt.SCOUNT(CH_T, IP) + pt.SCOUNT(CH_D, IP)) -
                  1;
    pt.EFFAB(IP) = fit.CEAB;
    pt.EFFBC(IP) = fit.CEBC;
    pt.EFFAC(IP) = fit.CEAC;
    pt.EFFT(IP) = fit.CET;
    pt.EFFD(IP) = fit.CED;
  }
  return 0;
}

// Regression of the point activities on TDCR, the relative slope [%] and its
// uncertainty into slot K; the reason when they cannot be formed, or "".
std::string regress(std::int32_t NP, const PointArrays& pt, std::int32_t K, std::int32_t IS, RunResults& res) {
  double AX = 0, BX = 0, SIGAXK = 0;
  const SourceStatus st = SOURCE(NP, pt.A, pt.TDCR, res.ACT(K, IS), res.SIGMA(K, IS), AX, BX, SIGAXK);
  if (!st.ok()) return std::string(describe(st.fault));
  const double ACT = res.ACT(K, IS);
  if (ACT == 0) return "the mean activity is 0 kBq/g, so the relative slope cannot be formed";
  res.SLOPE(K) = 100 * AX / ACT;
  const double rel = res.SIGMA(K, IS) * AX / ACT;
  res.SIGAX(K, IS) = 100 * std::sqrt(rel * rel + SIGAXK * SIGAXK) / ACT;
  res.AQ(K, IS) = AX;
  return {};
}

const char* const FIT_FAILED =
    "the figure-of-merit fit found no figures of merit at which the counting efficiencies and the "
    "ratios T/AB, T/BC, T/AC are defined";

// ------------------------------------------------------------ working ahead
//
// The fits are the whole cost of the run and independent of each other once
// their kB is known, so the run works them out ahead in three batches, each
// on the whole pool: the listed kB values of every source; the zero-slope kB
// of each, interpolated in its slopes; its two bounds, which depend on slot 6
// only. Printing then goes source by source and slot by slot exactly as one
// computation after the other would.

struct SlotList {
  Fixed<std::int32_t, MAXSOURCE * MAXSLOT> IS, K;
  std::int32_t n = 0;
  void add(std::int32_t is, std::int32_t k) {
    ++n;
    IS(n) = is;
    K(n) = k;
  }
};

// FE for the kB of every listed slot, then the fits of all their points.
// Slots of the same kB (the listed values, for every source) share one FE:
// it is computed for the first of them and copied to the others.
void compute_batch(const Workspace& ws, WorkerPool& pool, RunWork& work, const SlotList& list) {
  const Settings& s = ws.settings;
  const CountingData& cd = ws.counting;
  const auto slot = [&](std::int32_t n) -> SlotFits& { return work(list.IS(n)).slot(list.K(n)); };
  Fixed<std::int32_t, MAXSOURCE * MAXSLOT> first;  // first entry of the kB of entry n
  for (std::int32_t n = 1; n <= list.n; ++n) {
    first(n) = n;
    for (std::int32_t m = 1; m < n && first(n) == n; ++m)
      if (slot(m).XKB == slot(n).XKB) first(n) = m;
  }
  pool.run(static_cast<std::size_t>(list.n), [&](std::size_t i) {
    const std::int32_t n = static_cast<std::int32_t>(i) + 1;
    if (first(n) != n) return;
    SlotFits& w = slot(n);
    w.quench_error = FJON(s.NCAN, ws.spectrum.EB, w.XKB, s.R, s.H, s.RO, s.ZA, s.EJ, w.FE);
  });
  for (std::int32_t n = 1; n <= list.n; ++n) {
    if (first(n) == n) continue;
    slot(n).quench_error = slot(first(n)).quench_error;
    slot(n).FE = slot(first(n)).FE;
  }
  const std::int32_t NP = cd.NP;
  pool.run(static_cast<std::size_t>(list.n * NP), [&](std::size_t i) {
    const std::int32_t n = static_cast<std::int32_t>(i) / NP + 1;
    const std::int32_t IS = list.IS(n);
    SlotFits& w = slot(n);
    if (w.quench_error) return;
    const std::int32_t IP = static_cast<std::int32_t>(i) % NP + 1;
    const double TDCR1 = double(cd.COUNT(CH_T, IP, IS)) / cd.COUNT(CH_AB, IP, IS);
    const double TDCR2 = double(cd.COUNT(CH_T, IP, IS)) / cd.COUNT(CH_BC, IP, IS);
    const double TDCR3 = double(cd.COUNT(CH_T, IP, IS)) / cd.COUNT(CH_AC, IP, IS);
    w.fit(IP) = fit_point(s.NCAN, w.FE, ws.spectrum.SPEB, TDCR1, TDCR2, TDCR3, s.DEL, s.PARL, s.PAR3);
  });
}

// The regression of slot K of source IS from its fits, as printing will form
// it, into the scratch arrays; false when the slot fails.
bool forecast(const Workspace& ws, std::int32_t IS, std::int32_t K, const SlotFits& w, PointArrays& pt,
              RunResults& res) {
  return !w.quench_error && fill_points(ws.counting.NP, w, pt) == 0 &&
         regress(ws.counting.NP, pt, K, IS, res).empty();
}

void work_ahead(const Workspace& ws, WorkerPool& pool, RunWork& work) {
  const Settings& s = ws.settings;
  const CountingData& cd = ws.counting;
  const std::int32_t N6 = s.NKB, N7 = s.NKB + 1, N8 = s.NKB + 2;
  auto pt = std::make_unique<PointArrays>();
  auto res = std::make_unique<RunResults>();
  StringReport aside;  // the interpolation warnings are printed at each slot's turn

  SlotList listed;
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    work(IS).failed = false;
    for (std::int32_t K = 1; K < N6; ++K) {
      work(IS).slot(K).XKB = s.KB(K);
      listed.add(IS, K);
    }
  }
  compute_batch(ws, pool, work, listed);

  SlotList zero_slope;
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    set_up_points(cd, IS, *pt, *res);
    for (std::int32_t K = 1; K < N6 && !work(IS).failed; ++K)
      work(IS).failed = !forecast(ws, IS, K, work(IS).slot(K), *pt, *res);
    if (work(IS).failed) continue;
    work(IS).SLOPE = res->SLOPE;
    work(IS).slot(N6).XKB = interpolated_kb(aside, s, work(IS).SLOPE, 0);
    zero_slope.add(IS, N6);
  }
  compute_batch(ws, pool, work, zero_slope);

  SlotList bounds;
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    if (work(IS).failed) continue;
    set_up_points(cd, IS, *pt, *res);
    work(IS).failed = !forecast(ws, IS, N6, work(IS).slot(N6), *pt, *res);
    if (work(IS).failed) continue;
    for (const std::int32_t K : {N7, N8}) {
      work(IS).slot(K).XKB = interpolated_kb(aside, s, work(IS).SLOPE, slot_slope(s, *res, K, IS));
      bounds.add(IS, K);
    }
  }
  compute_batch(ws, pool, work, bounds);
}

// ----------------------------------------------------------------- printing

// Slot K of source IS as if it had been computed right now: the fit lines in
// point order, the regression, the tables and the diagram. A slot that fails
// stops the run here, after what one computation after the other would have
// printed.
void show_slot(Workspace& ws, Io& io, std::int32_t IS, std::int32_t K, const SlotFits& w) {
  const Settings& s = ws.settings;
  RunResults& res = ws.results;
  const std::int32_t NP = ws.counting.NP;
  if (w.quench_error)
    stop_at(at_source(IS) + ", " + at_kb(w.XKB), std::string("the quenched energies cannot be computed: ") + w.quench_error);
  ws.spectrum.XKB = w.XKB;
  ws.spectrum.FE = w.FE;
  const std::int32_t failed = fill_points(NP, w, ws.points);
  for (std::int32_t IP = 1; IP <= (failed ? failed : NP); ++IP) {
    io.screen.put(fit_record(w.fit(IP)));
    // A fit without a finite result stops the run just below, with its own message.
    if (w.fit(IP).ITER == ITMAX && w.fit(IP).finite) io.notice(iteration_limit_notice(IS, IP, w.XKB, s.PARL, w.fit(IP)));
    res.evaluations += w.fit(IP).evaluations;
  }
  if (failed) stop_at(at_point(IS, failed) + ", " + at_kb(w.XKB), FIT_FAILED);
  if (const std::string why = regress(NP, ws.points, K, IS, res); !why.empty())
    stop_at(at_source(IS) + ", " + at_kb(w.XKB), why);
  const std::int32_t NOPRINT = (s.IPRINT == 3 && K < s.NKB) ? 0 : 1;
  DESSIN(io.report, io.screen, s.IPRINT, NOPRINT, IS, NP, ws.points, w.XKB, res.ACT(K, IS), res.SIGMA(K, IS));
}

void print_source(Workspace& ws, Io& io, const SourceWork& work, std::int32_t IS) {
  Settings& s = ws.settings;
  RunResults& res = ws.results;
  source_heading(io, ws.counting, IS);
  set_up_points(ws.counting, IS, ws.points, res);
  for (std::int32_t K = 1; K <= s.NKB2; ++K) {
    if (K >= s.NKB) {
      s.KB(K) = interpolated_kb(io.report, s, res.SLOPE, slot_slope(s, res, K, IS));
      // The slot was worked out ahead for this very value.
      if (s.KB(K) != work.slot(K).XKB)
        throw RunFailure("internal error: slot " + std::to_string(K) + " of source " + std::to_string(IS) +
                         " was worked out for another kB value");
    }
    show_slot(ws, io, IS, K, work.slot(K));
  }
  const std::int32_t N6 = s.NKB, N7 = s.NKB + 1, N8 = s.NKB + 2;
  res.SKB(IS) = s.KB(N6);
  res.MKB = res.MKB + res.SKB(IS);
  res.SACT(IS) = res.ACT(N6, IS);
  const double half_band = (res.ACT(N8, IS) - res.ACT(N7, IS)) / 2;
  res.SSIGMA(IS) = std::sqrt(res.SIGMA(N6, IS) * res.SIGMA(N6, IS) + half_band * half_band);
  res.SIGMAK(IS) = std::fabs(s.KB(N8) - s.KB(N7)) / 2;
}

}  // namespace

bool activity_run(Workspace& ws, Io& io, WorkerPool& pool) {
  Settings& s = ws.settings;
  RunResults& res = ws.results;
  check_counting_data(ws.counting);
  res.MKB = 0;
  auto work = std::make_unique<RunWork>();
  work_ahead(ws, pool, *work);
  for (std::int32_t IS = 1; IS <= ws.counting.NS; ++IS) print_source(ws, io, (*work)(IS), IS);
  SETSOUR(ws.counting.NS, res.SACT, res.SSIGMA, res.N0SOL1, res.ER1);
  RESULT(io.report, ws.counting.NS, s.NKB2, ws.counting.MASS, s.KB, res);
  const char REP = io.keyboard.ask_answer(Record()
                                              .slash()
                                              .X(1)
                                              .lit("==>  Calculation of the theoretical counting efficiency table")
                                              .slash()
                                              .X(6)
                                              .lit("for the mean value of the interpolated kB parameter ? (Y/N) "),
                                          "the answer Y or N");
  if (REP == 'N' || REP == 'n') return true;
  s.IEFF = 2;
  s.KB(1) = res.MKB / ws.counting.NS;
  s.NKB = 2;
  return false;
}

}  // namespace orv
