#include <limits>
#include <memory>

#include "analysis/analysis.h"
#include "core/worker_pool.h"
#include "uncertainty/uncertainty.h"

namespace orv {

namespace {

// The converged analysis the budget is of; a budget of a value that did not
// converge would rest on the simplex's noise.
std::unique_ptr<ConvergedAnalysis> converged_of(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                                const ActivityRun& run) {
  auto c = std::make_unique<ConvergedAnalysis>(s, sp, cd, run);
  if (!c->run().complete)
    throw UncertaintyError(c->run().failure);
  return c;
}

NominalFigures nominal_figures(const ActivityRun& converged, std::int32_t NKB) {
  NominalFigures n;
  n.y = converged.solution.activity;
  for (const SourceResult& src : converged.sources) n.sources.push_back(src.activity);
  if (converged.sources.size() == 1)
    for (const PointResult& p : converged.sources.front().slots[std::size_t(NKB - 1)].points)
      n.points.push_back(p.activity);
  return n;
}

// The solution of a rerun: the converged one, or with one kB for all
// sources the mean of their activities at the rerun's own weighted mean kB
// (the bounds are fitted then: they give each source's kB its weight).
Fallible<double> solution_of(const ConvergedAnalysis& c, const CountingData& cd, bool common, std::int32_t NKB) {
  if (!common) return c.solution(cd);
  const ActivityRun r = c.rerun(cd, true);
  if (!r.complete) return Fault(r.failure);
  const auto k = common_kB(r, NKB);
  if (!k) return Fault(std::string("the sources' kB values cannot be weighed"));
  return k->solution;
}

}  // namespace

UncertaintyResults evaluate_uncertainty(const Settings& s, const Spectrum& sp, const CountingData& cd,
                                        const RawCounts& raw, const ActivityRun& run, const UncertaintyOptions& o,
                                        WorkerPool& pool, const Progress& progress) {
  validate(o);
  const std::unique_ptr<ConvergedAnalysis> c = converged_of(s, sp, cd, run);
  UncertaintyResults u;
  u.L = run.L;
  // Each sensitivity is a whole rerun; they run side by side, each on its thread.
  NominalFigures nominal = nominal_figures(c->run(), s.NKB);
  if (o.common_kB) {
    const auto k = common_kB(c->run(), s.NKB);
    if (!k) throw UncertaintyError("one kB for all sources needs two sources or more, each with a kB uncertainty");
    nominal.y = k->solution;
    nominal.sources = k->activities;
  }
  u.gum = gum_budget(nominal, cd, raw, budget_inputs(cd, raw, o), o,
                     [&](const CountingData& moved) { return solution_of(*c, moved, o.common_kB, s.NKB); },
                     [&](std::size_t n, const std::function<void(std::size_t)>& item) { pool.run(n, item); });
  u.gum.classic_activity = run.solution.activity;
  if (o.monte_carlo) add_monte_carlo(u, s, sp, cd, raw, run, o, pool, progress);
  return u;
}

void add_monte_carlo(UncertaintyResults& u, const Settings& s, const Spectrum& sp, const CountingData& cd,
                     const RawCounts& raw, const ActivityRun& run, const UncertaintyOptions& o, WorkerPool& pool,
                     const Progress& progress) {
  // Every trial starts its fits from the nominal converged ones.
  const std::unique_ptr<ConvergedAnalysis> c = converged_of(s, sp, cd, run);
  MonteCarloResult mc = monte_carlo(
      cd, raw, o, [&](const CountingData& trial) { return solution_of(*c, trial, o.common_kB, s.NKB); }, pool,
      progress);
  compare(u.gum, mc);
  u.monte_carlo = std::move(mc);
  u.has_monte_carlo = true;
}

}  // namespace orv
