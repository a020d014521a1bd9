// The model's own uncertainty: the whole analysis rerun with each
// alternative of the model in place of the chosen one.
#include <cmath>
#include <limits>
#include <memory>

#include "analysis/analysis.h"
#include "spectrum/spectrum.h"

namespace orv {

std::string with_alternative(const Settings& s, const ModelAlternative& a, Settings& out, Spectrum& sp) {
  out = s;
  ModelOptions& m = out.model;
  using Kind = ModelAlternative::Kind;
  switch (a.kind) {
    case Kind::statistics: m.statistics = a.statistics; break;
    case Kind::bins:
      m.bins = a.bins;
      // The spectrum calls below take their bin count from out.NCAN, not from m.bins, so both must
      // change together.
      out.NCAN = a.bins;
      break;
    case Kind::quenched_energy: m.quenched_energy = a.quenched_energy; break;
    case Kind::shape_factor:
      m.shape_factor = a.shape_factor;
      // A non-empty m.spectrum takes precedence below; left in place, the tables would be used and
      // the new shape factor would have no effect on the spectrum.
      m.spectrum.clear();
      break;
    case Kind::spectrum:
      m.spectrum = {a.spectrum};
      m.shape_factor = {};
      break;
  }
  if (!m.spectrum.empty()) return spectrum_from_tables(m.spectrum, out.EMAX, out.NCAN, sp.EB, sp.SPEB).message();
  if (const char* why = SPECTB(out.NA, out.NM, out.ISIGNE, out.EMAX, out.IFORBN, m.shape_factor, out.NCAN, sp.EB,
                               sp.SPEB))
    return why;
  return {};
}

ModelUncertainty model_uncertainty(const Settings& s, const CountingData& cd, double nominal, bool converged,
                                   const std::vector<ModelAlternative>& alternatives, WorkerPool& pool) {
  ModelUncertainty u;
  u.estimate = converged ? "converged" : "classic";
  u.nominal = nominal;
  for (const ModelAlternative& a : alternatives) {
    ModelShift shift;
    shift.alternative = a.text;
    // Stays NaN unless an analysis completes, so the shift of a failed alternative is NaN too and
    // it is still listed with its failure.
    shift.value = std::numeric_limits<double>::quiet_NaN();
    Settings alt;
    const auto sp = std::make_unique<Spectrum>();
    if (const std::string why = with_alternative(s, a, alt, *sp); !why.empty()) {
      shift.failure = "the spectrum cannot be formed: " + why;
    } else {
      const ActivityRun classic = analyse_activity(alt, cd, *sp, pool);
      if (!classic.complete) {
        shift.failure = classic.failure;
      } else if (!converged) {
        shift.value = classic.solution.activity;
      } else {
        // The converged analysis starts from a complete classic run of the same settings and
        // spectrum, which is why the classic one is run and checked first in either case.
        const ActivityRun run = ConvergedAnalysis(alt, *sp, cd, classic).run();
        if (run.complete) shift.value = run.solution.activity;
        else shift.failure = run.failure;
      }
    }
    shift.shift = shift.value - nominal;
    // The finite test leaves failed alternatives out of the half-width. With nominal 100 and
    // values 100.3, 99.5 and NaN, the shifts are 0.3, -0.5 and NaN, and the half-width is 0.5.
    if (std::isfinite(shift.shift)) u.half_width = std::max(u.half_width, std::fabs(shift.shift));
    u.shifts.push_back(shift);
  }
  return u;
}

}  // namespace orv
