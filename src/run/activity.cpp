#include "run/activity.h"

#include <cmath>
#include <memory>
#include <string>

#include "efficiency/fit.h"
#include "quenching/quenching.h"
#include "report/report.h"
#include "run/format.h"
#include "run/ending.h"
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
      spread = double(cd.COUNT(CH_T, IP, IS)) / cd.COUNT(CH_D, IP, IS) !=
               double(cd.COUNT(CH_T, 1, IS)) / cd.COUNT(CH_D, 1, IS);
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
    pt.TDCR(IP) = double(cd.COUNT(CH_T, IP, IS)) / cd.COUNT(CH_D, IP, IS);
    if (pt.TDCR(IP) > res.TDCRM(IS)) res.TDCRM(IS) = pt.TDCR(IP);
    pt.ERR(IP) = cd.ERRC(CH_D, IP, IS);
    for (std::int32_t c = 1; c <= NCHANNEL; ++c) pt.SCOUNT(c, IP) = cd.COUNT(c, IP, IS);
  }
}

// kB of slots 6, 7 and 8: interpolated in the relative slopes of slots 1..5
// (always those five pairs) at slope 0 and at plus and minus the slope's
// uncertainty at slot 6; a negative value is raised to 0.
void interpolate_slot(Report& report, Settings& s, const RunResults& res, std::int32_t K, std::int32_t IS,
                      std::int32_t& JJ) {
  const std::int32_t IK = s.NKB - 1;
  double SLOPEX = 0;
  if (K > s.NKB) {
    JJ = -JJ;
    SLOPEX = JJ * res.SIGAX(s.NKB, IS);
  }
  INTRP(report, IK, res.SLOPE, s.KB, SLOPEX, s.KB(K));
  if (s.KB(K) < 0) s.KB(K) = 0;
}

// The quenched energies and the fits of one kB slot, worked out ahead of
// the slot's turn to be shown.
struct SlotFits {
  double XKB = 0;
  const char* quench_error = nullptr;
  Bins FE;
  Fixed<FitResult, MAXPOINT> fit;
};
using SourceFits = Fixed<SlotFits, MAXSLOT>;

// Slots K1..K2 of the current source: FE for each slot's kB, then the fits of
// all their points, which are independent of each other, together on the pool.
void compute_slots(const Workspace& ws, WorkerPool& pool, SourceFits& work, std::int32_t K1,
                   std::int32_t K2) {
  const Settings& s = ws.settings;
  const PointArrays& pt = ws.points;
  const std::int32_t NP = ws.counting.NP;
  for (std::int32_t K = K1; K <= K2; ++K) {
    SlotFits& w = work(K);
    w.XKB = s.KB(K);
    w.quench_error = FJON(s.NCAN, ws.spectrum.EB, w.XKB, s.R, s.H, s.RO, s.ZA, s.EJ, w.FE);
  }
  pool.run(static_cast<std::size_t>((K2 - K1 + 1) * NP), [&](std::size_t i) {
    SlotFits& w = work(K1 + static_cast<std::int32_t>(i) / NP);
    if (w.quench_error) return;
    const std::int32_t IP = static_cast<std::int32_t>(i) % NP + 1;
    const double TDCR1 = double(pt.SCOUNT(CH_T, IP)) / pt.SCOUNT(CH_AB, IP);
    const double TDCR2 = double(pt.SCOUNT(CH_T, IP)) / pt.SCOUNT(CH_BC, IP);
    const double TDCR3 = double(pt.SCOUNT(CH_T, IP)) / pt.SCOUNT(CH_AC, IP);
    w.fit(IP) = fit_point(s.NCAN, w.FE, ws.spectrum.SPEB, TDCR1, TDCR2, TDCR3, s.DEL, s.PARL, s.PAR3);
  });
}

// The fits of the slot's points in point order, each with its screen line,
// and the point activities from them.
void take_fits(Workspace& ws, Io& io, std::int32_t IS, const SlotFits& w) {
  PointArrays& pt = ws.points;
  for (std::int32_t IP = 1; IP <= ws.counting.NP; ++IP) {
    const FitResult& fit = w.fit(IP);
    io.screen.put(fit_record(fit));
    ws.results.evaluations += fit.evaluations;
    if (!fit.finite)
      stop_at(at_point(IS, IP) + ", " + at_kb(w.XKB),
              "the figure-of-merit fit found no figures of merit at which the counting efficiencies "
              "and the ratios T/AB, T/BC, T/AC are defined");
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
}

// Regression of the point activities on TDCR, the relative slope [%] and
// its uncertainty.
void regress(Workspace& ws, std::int32_t K, std::int32_t IS) {
  RunResults& res = ws.results;
  const PointArrays& pt = ws.points;
  double AX = 0, BX = 0, SIGAXK = 0;
  const SourceStatus st = SOURCE(ws.counting.NP, pt.A, pt.TDCR, res.ACT(K, IS), res.SIGMA(K, IS), AX, BX, SIGAXK);
  if (!st.ok()) stop_at(at_source(IS) + ", " + at_kb(ws.spectrum.XKB), std::string(describe(st.fault)));
  const double ACT = res.ACT(K, IS);
  if (ACT == 0)
    stop_at(at_source(IS) + ", " + at_kb(ws.spectrum.XKB),
            "the mean activity is 0 kBq/g, so the relative slope cannot be formed");
  res.SLOPE(K) = 100 * AX / ACT;
  const double rel = res.SIGMA(K, IS) * AX / ACT;
  res.SIGAX(K, IS) = 100 * std::sqrt(rel * rel + SIGAXK * SIGAXK) / ACT;
  res.AQ(K, IS) = AX;
}

// Slot K of the current source shown as if it had been computed right now:
// the fit lines, the regression, the tables and the diagram.
void show_slot(Workspace& ws, Io& io, std::int32_t IS, std::int32_t K, const SlotFits& w) {
  const Settings& s = ws.settings;
  RunResults& res = ws.results;
  if (w.quench_error)
    stop_at(at_source(IS) + ", " + at_kb(w.XKB), std::string("the quenched energies cannot be computed: ") + w.quench_error);
  ws.spectrum.XKB = w.XKB;
  ws.spectrum.FE = w.FE;
  take_fits(ws, io, IS, w);
  regress(ws, K, IS);
  const std::int32_t NOPRINT = (s.IPRINT == 3 && K < s.NKB) ? 0 : 1;
  DESSIN(io.report, io.screen, s.IPRINT, NOPRINT, IS, ws.counting.NP, ws.points, w.XKB, res.ACT(K, IS),
         res.SIGMA(K, IS));
}

// The eight kB slots of a source in their order of dependence: the listed
// values, then the zero-slope kB interpolated in their slopes, then the two
// bounds, which depend on slot 6 only. Each group's fits run together; what
// is printed comes in slot order, exactly as one slot after the other.
void evaluate_source(Workspace& ws, Io& io, WorkerPool& pool, SourceFits& work, std::int32_t IS) {
  Settings& s = ws.settings;
  RunResults& res = ws.results;
  source_heading(io, ws.counting, IS);
  set_up_points(ws.counting, IS, ws.points, res);
  const std::int32_t N6 = s.NKB, N7 = s.NKB + 1, N8 = s.NKB + 2;
  std::int32_t JJ = -1;

  compute_slots(ws, pool, work, 1, N6 - 1);
  for (std::int32_t K = 1; K < N6; ++K) show_slot(ws, io, IS, K, work(K));

  interpolate_slot(io.report, s, res, N6, IS, JJ);
  compute_slots(ws, pool, work, N6, N6);
  show_slot(ws, io, IS, N6, work(N6));

  // Slot 8 is interpolated ahead with its warnings set aside, so that its fits
  // run with those of slot 7; at its turn it is interpolated again, to the
  // same value, and its warnings stand where one slot after the other puts them.
  interpolate_slot(io.report, s, res, N7, IS, JJ);
  {
    StringReport aside;
    std::int32_t ahead = JJ;
    interpolate_slot(aside, s, res, N8, IS, ahead);
  }
  compute_slots(ws, pool, work, N7, N8);
  show_slot(ws, io, IS, N7, work(N7));
  interpolate_slot(io.report, s, res, N8, IS, JJ);
  show_slot(ws, io, IS, N8, work(N8));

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
  auto work = std::make_unique<SourceFits>();
  for (std::int32_t IS = 1; IS <= ws.counting.NS; ++IS) evaluate_source(ws, io, pool, *work, IS);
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
