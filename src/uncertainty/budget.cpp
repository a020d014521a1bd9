#include <algorithm>
#include <cmath>
#include <memory>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "analysis/analysis.h"
#include "counting/counting.h"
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

bool type_a_exceeds_prediction(double observed, double predicted2, double dof) {
  const double o2 = observed * observed;
  if (!(o2 > predicted2) || !(dof >= 1)) return false;
  if (!(predicted2 > 0)) return true;
  return chi_squared_p(dof * o2 / predicted2, std::int32_t(dof)) < TYPE_A_SIGNIFICANCE;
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

// The channels a count of exclusive pattern k (0 AB only, 1 BC only, 2 AC
// only, 3 all three) adds to: its own double or all three doubles and T;
// and D once, as D = AB + BC + AC - 2T.
template <class Count>
void move_pattern(std::int32_t k, double delta, Count&& count) {
  if (k == 3) {
    for (const std::int32_t c : {CH_AB, CH_BC, CH_AC, CH_T}) count(c) += delta;
  } else {
    count(CH_AB + k) += delta;
  }
  count(CH_D) += delta;
}

// The count of pattern k summed over the repetitions; a negative one (a
// double below its triples) as 0.
template <class Count>
double pattern_count(std::int32_t k, std::int32_t NR, Count&& count) {
  double n = 0;
  for (std::int32_t I = 1; I <= NR; ++I)
    n += std::max(0.0, k == 3 ? count(CH_T, I) : count(CH_AB + k, I) - count(CH_T, I));
  return n;
}

// A float member moved by delta; the change as stored.
double move_float(float& x, double delta) {
  const double before = x;
  x = float(before + delta);
  return double(x) - before;
}

struct Row {
  BudgetRow row;
  double u2 = 0, c2 = 0, value = 0;
  std::int32_t inputs = 0, source = 0;
  bool counts = false;
};

std::string sensitivity_unit(const std::string& unit) {
  if (unit == "1") return "kBq/g";
  return "kBq/g per " + (unit == "counts" ? std::string("count") : unit);
}

}  // namespace

std::vector<BudgetInput> budget_inputs(const CountingData& cd, const RawCounts& raw, const UncertaintyOptions& o) {
  std::vector<BudgetInput> in;
  const auto counts_input = [&](const std::string& row, std::int32_t source, double n,
                                std::function<double(double, RawCounts&, CountingData&)> move) {
    BudgetInput b;
    b.row = row;
    b.unit = "counts";
    b.value = n;
    b.u = std::sqrt(n);
    b.source = source;
    b.counts = source > 0;
    b.move = std::move(move);
    in.push_back(std::move(b));
  };
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS)
    for (std::int32_t L = 1; L <= cd.NP; ++L)
      for (std::int32_t k = 0; k < 4; ++k) {
        const double n = pattern_count(k, cd.NR(IS), [&](std::int32_t c, std::int32_t I) { return raw.SRC(c, I, L, IS); });
        // The rates are means over the repetitions: moving the first moves the sum.
        counts_input("source " + std::to_string(IS) + ", counts", IS, n,
                     [IS, L, k](double delta, RawCounts& r, CountingData&) {
                       move_pattern(k, delta, [&](std::int32_t c) -> double& { return r.SRC(c, 1, L, IS); });
                       return delta;
                     });
      }
  if (raw.background)
    for (std::int32_t L = 1; L <= std::min(cd.NP, raw.NPB); ++L)
      for (std::int32_t k = 0; k < 4; ++k) {
        const double n = pattern_count(k, raw.NREPS, [&](std::int32_t c, std::int32_t I) { return raw.BKG(c, I, L); });
        counts_input("background, counts", 0, n, [L, k](double delta, RawCounts& r, CountingData&) {
          move_pattern(k, delta, [&](std::int32_t c) -> double& { return r.BKG(c, 1, L); });
          return delta;
        });
      }
  for (const UserComponent& c : o.components) {
    if (c.scope != Scope::source) continue;
    const double rel = standard_percent(c) / 100;
    for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
      BudgetInput b;
      b.row = c.name + ", source " + std::to_string(IS);
      b.unit = "mg";
      b.value = cd.MASS(IS);
      b.u = rel * b.value;
      b.dof = c.dof;
      b.source = IS;
      b.move = [IS](double delta, RawCounts&, CountingData& d) { return move_float(d.MASS(IS), delta); };
      in.push_back(std::move(b));
    }
  }
  for (std::int32_t IS = 1; IS <= cd.NS; ++IS) {
    BudgetInput b;
    b.row = "counting time, source " + std::to_string(IS);
    b.unit = "s";
    b.value = cd.T(IS);
    b.source = IS;
    b.move = [IS](double delta, RawCounts&, CountingData& d) { return move_float(d.T(IS), delta); };
    in.push_back(std::move(b));
  }
  for (const UserComponent& c : o.components) {
    if (c.scope != Scope::solution) continue;
    if (c.drawn != UserComponent::Drawn::factor) {
      // A correction's own input, moved in the data: the rates are formed
      // again from the counts with it.
      BudgetInput b;
      b.row = c.name;
      b.unit = c.unit;
      b.value = c.input;
      b.u = c.input_uncertainty;
      b.dof = c.dof;
      b.move = [drawn = c.drawn](double delta, RawCounts&, CountingData& d) {
        Corrections& k = d.corrections;
        double& v = drawn == UserComponent::Drawn::half_life ? k.decay->half_life_s
                    : drawn == UserComponent::Drawn::dead_time ? k.clock->dead_time_s
                                                               : k.solution->dilution_factor;
        v += delta;
        return delta;
      };
      in.push_back(std::move(b));
      continue;
    }
    BudgetInput b;
    b.row = c.name;
    b.unit = "1";
    b.value = 1;
    b.u = standard_percent(c) / 100;
    b.dof = c.dof;
    b.scales_result = true;
    in.push_back(std::move(b));
  }
  return in;
}

Budget gum_budget(const NominalFigures& nominal, const CountingData& cd, const RawCounts& raw,
                  const std::vector<BudgetInput>& inputs, const UncertaintyOptions& o, const Analysis& analysis,
                  const ParallelFor& parallel) {
  Budget b;
  const double y = nominal.y;
  b.activity = y;

  // The sensitivities: two analyses an input, at plus and minus its u.
  std::vector<std::size_t> moved;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i].u > 0 && !inputs[i].scales_result) moved.push_back(i);
  std::vector<double> values(2 * moved.size()), changes(2 * moved.size());
  std::vector<std::string> why(2 * moved.size());
  const auto item = [&](std::size_t j) {
    const BudgetInput& in = inputs[moved[j / 2]];
    auto r = std::make_unique<RawCounts>(raw);
    auto d = std::make_unique<CountingData>(cd);
    const double change = in.move(j % 2 == 0 ? in.u : -in.u, *r, *d);
    changes[j] = change;
    double v = std::numeric_limits<double>::quiet_NaN();
    if (const Fault f = rates_from_counts(*r, *d); f != nullptr) {
      why[j] = f.message();
    } else {
      try {
        const Fallible<double> a = analysis(*d);
        if (a.ok())
          v = *a;
        else
          why[j] = a.fault().message();
      } catch (const std::exception& e) {
        why[j] = e.what();
      }
    }
    values[j] = v;
  };
  if (parallel)
    parallel(values.size(), item);
  else
    for (std::size_t j = 0; j < values.size(); ++j) item(j);

  std::vector<double> sensitivity(inputs.size(), 0);
  for (std::size_t m = 0; m < moved.size(); ++m) {
    const BudgetInput& in = inputs[moved[m]];
    const double up = values[2 * m], down = values[2 * m + 1];
    if (!std::isfinite(up) || !std::isfinite(down) || changes[2 * m] == changes[2 * m + 1]) {
      const std::string& reason = why[2 * m].empty() ? why[2 * m + 1] : why[2 * m];
      throw UncertaintyError("the sensitivity of the solution to " + in.row +
                             " cannot be formed: the analysis fails when the input is moved by its standard "
                             "uncertainty" + (reason.empty() ? std::string() : " (" + reason + ")"));
    }
    sensitivity[moved[m]] = (up - down) / (changes[2 * m] - changes[2 * m + 1]);
  }
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i].scales_result) sensitivity[i] = y;

  // The rows, in the order of their first input.
  std::vector<Row> rows;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const BudgetInput& in = inputs[i];
    if (!(in.u > 0)) continue;
    auto at = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.row.name == in.row; });
    if (at == rows.end()) {
      Row r;
      r.row.name = in.row;
      r.row.type = in.type;
      r.row.unit = in.unit;
      r.row.dof = in.dof;
      r.row.sensitivity_unit = sensitivity_unit(in.unit);
      r.source = in.source;
      r.counts = in.counts;
      rows.push_back(r);
      at = rows.end() - 1;
    }
    const double c = sensitivity[i] * in.u;
    at->u2 += in.u * in.u;
    at->c2 += c * c;
    at->value += in.value;
    at->row.sensitivity = sensitivity[i];
    ++at->inputs;
  }
  for (Row& r : rows) {
    r.row.value = r.value;
    r.row.standard_uncertainty = std::sqrt(r.u2);
    r.row.contribution = std::sqrt(r.c2);
    if (r.inputs > 1) r.row.sensitivity = r.row.contribution / r.row.standard_uncertainty;
  }

  // The scatter of the sources holds everything that varies from source to
  // source on its own: their counts (and so the kB each finds) and their
  // weighing. With one source, the scatter of its points holds their counts.
  const auto NS = nominal.sources.size();
  const bool one = NS < 2;
  const auto held = [&](const Row& r) { return one ? r.counts : r.source != 0; };
  double predicted2 = 0;
  for (const Row& r : rows)
    if (held(r)) predicted2 += r.c2;
  BudgetRow a;
  a.name = one ? "points, Type A" : "sources, Type A";
  a.type = "A";
  a.unit = "kBq/g";
  a.value = y;
  a.sensitivity_unit = "1";
  if (one) {
    a.standard_uncertainty = nominal.points.size() >= 2 ? sd_of_mean(nominal.points) : 0;
    a.dof = double(nominal.points.size()) - 1;
  } else {
    a.standard_uncertainty = sd_of_mean(nominal.sources);
    a.dof = double(NS - 1);
  }
  a.contribution = a.standard_uncertainty;
  // Never below what the counts and the weighing predict: with few sources
  // the observed scatter often falls short of it by chance. Nor the larger
  // of the two by default: both estimate one variance, and the larger of
  // two estimates is biased upward (by 37 % of it with three sources). The
  // observed scatter takes their place only when it exceeds the prediction
  // by more than chance explains: a cause beyond the counts and weighing.
  a.counted = type_a_exceeds_prediction(a.standard_uncertainty, predicted2, a.dof);
  if (!a.counted) {
    const bool below = a.standard_uncertainty * a.standard_uncertainty <= predicted2;
    a.note = std::string(below ? "below" : "within chance of") + (one ? " the counts" : " the counts and weighing");
  }
  b.rows.push_back(a);
  for (Row& r : rows) {
    if (a.counted && held(r)) {
      r.row.counted = false;
      r.row.note = "in Type A";
    }
    b.rows.push_back(r.row);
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

}  // namespace orv
