// The statistics of a comparison: decay to one date, the weighted mean and
// its consistency, each measurement's zeta score.
#include <algorithm>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>

#include "compare/compare.h"
#include "core/format.h"
#include "core/ending.h"
#include "core/input.h"

namespace orv {

namespace {

// Takes every measurement to `reference`: A(T) = A(t) exp(-ln 2 (T - t) / T_half).
// The half-life's uncertainty moves every decayed value at once, so its share
// is kept apart from the measurement's own (signed: the sensitivity's sign).
void decay_to(Compared& c, std::optional<UtcSeconds> reference) {
  // Without a date on both sides the stated figures stand, with the decay factor left at 1 and the
  // half-life's share at 0.
  c.value = c.m.value;
  c.u = c.m.u;
  if (!reference || !c.m.reference) return;
  // Negative when the common date is the earlier one; the factor then exceeds 1 and the
  // half-life's share turns negative. One half-life forward takes 100 to 50, and a 1 % half-life
  // uncertainty then adds a share of 50 * 0.693 * 0.01 = 0.35.
  const double dt = static_cast<double>(*reference - *c.m.reference);
  const double lambda = std::log(2.0) / c.m.half_life_s;
  c.decay_factor = std::exp(-lambda * dt);
  c.value = c.m.value * c.decay_factor;
  c.u = c.m.u * c.decay_factor;
  // d A(T) / d T_half = A(T) lambda dt / T_half.
  c.u_half_life = c.value * lambda * dt / c.m.half_life_s * c.m.half_life_uncertainty_s;
}

// Reads the means, the Birge ratio, the p-value and the zeta scores from `c`, so it runs after all
// of them are filled in.
std::string advice(const Comparison& c) {
  const std::string u_int = shown(c.u_weighted, 3);
  // A ratio up to 1 means chi-squared does not exceed its degrees of freedom, where p is about
  // 0.32 or more, far above CONSISTENCY_P: this early return cannot hide an inconsistent set.
  if (c.birge <= 1)
    return "The measurements agree within their stated uncertainties (Birge ratio " + shown(c.birge, 3) +
           " <= 1): a laboratory would sign the weighted mean with its uncertainty u = " + u_int + " kBq/g.";
  // Numbered from 1, as the rows of the layouts are.
  std::string outliers;
  for (std::size_t i = 0; i < c.items.size(); ++i)
    if (std::fabs(c.items[i].zeta) > ZETA_LIMIT) outliers += (outliers.empty() ? "" : ", ") + std::to_string(i + 1);
  const std::string enlarged = "the weighted mean with its uncertainty enlarged by the Birge ratio, u = " +
                               shown(c.u_weighted_birge, 3) + " kBq/g (not " + u_int +
                               " kBq/g, which the observed scatter does not support)";
  if (c.consistent)
    return "The measurements scatter more than their stated uncertainties predict (Birge ratio " +
           shown(c.birge, 3) + "), though not beyond chance (p = " + shown(c.p_value, 2) +
           "): a laboratory would sign " + enlarged + ".";
  return "The measurements are inconsistent (p = " + shown(c.p_value, 2) + " < " +
         shown(CONSISTENCY_P, 2) + (outliers.empty() ? "" : "; |zeta| > 2 for measurement " + outliers) +
         "): look for the cause before signing; if none is found, a laboratory would sign " + enlarged + ".";
}

}  // namespace

// Checks the set first, then fixes the date, then makes two passes: the first forms the means, the
// second measures each value against them.
Comparison compare(const std::vector<Measured>& measured, std::optional<UtcSeconds> reference) {
  if (measured.size() < 2)
    throw InputError("at least two results files are needed, found " + std::to_string(measured.size()));
  Comparison c;
  c.nuclide = measured.front().nuclide;
  c.solution = measured.front().solution;
  // The first measurement sets the rule: all have a date or none has, which is what lets the later
  // code read every `reference` unchecked when `dated` is true.
  const bool dated = measured.front().reference.has_value();
  for (const Measured& m : measured) {
    if (m.nuclide != c.nuclide)
      throw InputError(m.path + ": names the nuclide " + m.nuclide + ", " + measured.front().path + " names " +
                       c.nuclide + ": only measurements of one solution can be compared");
    if (m.reference.has_value() != dated)
      throw InputError(m.path + (dated ? ": has no reference date ([decay] was not given), "
                                       : ": has a reference date, ") +
                       measured.front().path + (dated ? " has one" : " has none") +
                       ": the measurements cannot be taken to one date");
    // Once cleared the name stays empty, whatever the later files say.
    if (m.solution != c.solution) c.solution.clear();
  }
  // Compared with the first file's name, since c.solution is already empty here. The break keeps
  // it to one note however many names differ.
  for (const Measured& m : measured)
    if (m.solution != measured.front().solution) {
      c.notes.push_back("The results files name different solutions (" + measured.front().solution + ", " +
                        m.solution + "); they are compared as measurements of one solution all the same.");
      break;
    }
  for (const Measured& m : measured)
    if (!m.valid) c.notes.push_back(m.path + ": its own result is marked as not to be signed.");
  if (dated) {
    c.reference_given = reference.has_value();
    // value_or starts the search from the first file's own date.
    if (!reference)
      for (const Measured& m : measured) reference = std::max(reference.value_or(*m.reference), *m.reference);
    c.reference = reference;
  } else {
    // A date asked for cannot be applied here, so it is reported in a note and c.reference stays
    // empty.
    if (reference)
      c.notes.push_back("No results file has decay data: the values are compared as stated, not at " +
                        utc_text(*reference) + ".");
    c.notes.push_back("No reference dates: the values are compared as their files state them.");
  }

  double sw = 0, swx = 0, swc = 0, sx = 0;
  for (const Measured& m : measured) {
    Compared item;
    item.m = m;
    decay_to(item, c.reference);
    // The weight leaves out the half-life's share: that error is common to the values, so
    // averaging does not reduce it. For 10.0 with u 0.1 and 10.4 with u 0.2 the weights are 100
    // and 25, the mean 10.08 and its internal u 0.089.
    const double w = 1 / (item.u * item.u);
    sw += w;
    swx += w * item.value;
    swc += w * item.u_half_life;
    sx += item.value;
    c.items.push_back(item);
  }
  const auto n = static_cast<double>(c.items.size());
  c.weighted = swx / sw;
  c.u_weighted_internal = 1 / std::sqrt(sw);
  // Averaged with their signs, so shares of values dated before and after the common date partly
  // cancel.
  const double c_mean = swc / sw;  // the half-life's share of the mean
  c.u_weighted_half_life = std::fabs(c_mean);
  c.u_weighted = std::hypot(c.u_weighted_internal, c.u_weighted_half_life);
  c.unweighted = sx / n;
  double chi2 = 0, ss = 0;
  for (Compared& item : c.items) {
    const double d = item.value - c.weighted;
    // The same two values give 0.64 + 2.56 = 3.2 on 1 degree of freedom: Birge ratio 1.79, p =
    // 0.07.
    chi2 += d * d / (item.u * item.u);
    ss += (item.value - c.unweighted) * (item.value - c.unweighted);
    // With weights 1/u^2 the mean's covariance with each value is its own
    // variance: var(x_i - mean) = u_i^2 - u_mean^2, plus what the half-life
    // moves them apart by.
    const double dc = item.u_half_life - c_mean;
    const double var = item.u * item.u - c.u_weighted_internal * c.u_weighted_internal + dc * dc;
    // In that example both scores have size 1.79. A variance of 0 or below, as rounding can leave
    // when one measurement carries nearly all the weight, gives a score of 0 instead of a division
    // by zero or a NaN.
    item.zeta = var > 0 ? d / std::sqrt(var) : 0;
  }
  c.chi2 = chi2;
  c.dof = static_cast<std::int32_t>(c.items.size()) - 1;
  c.sdom = std::sqrt(ss / (n * (n - 1)));
  c.birge = std::sqrt(chi2 / c.dof);
  // The ratio only ever enlarges. The half-life's part is left as it is, because scatter between
  // the values says nothing about an error they share.
  c.u_weighted_birge = std::hypot(c.u_weighted_internal * std::max(1.0, c.birge), c.u_weighted_half_life);
  // The regularised upper incomplete gamma function at these arguments is the chance of a
  // chi-squared at least this large.
  c.p_value = boost::math::gamma_q(c.dof / 2.0, chi2 / 2);
  c.consistent = c.p_value >= CONSISTENCY_P;
  c.advice = advice(c);
  return c;
}

}  // namespace orv
