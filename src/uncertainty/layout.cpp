#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>

#include "core/format.h"
#include "core/output.h"
#include "core/record.h"
#include "uncertainty/uncertainty.h"

namespace orv {

namespace {

// A column of the budget: d decimals in w columns.
std::string col(int w, int d, double v) { return format_field(w, format_decimals(d, v)); }

// The local time of day `seconds` from now.
std::string clock_after(double seconds) {
  const std::time_t t = std::time(nullptr) + std::time_t(seconds + 0.5);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

std::string dof_text(double dof) { return format_field(8, std::isfinite(dof) ? format_decimals(1, dof) : "inf"); }

}  // namespace

std::string verdict(const MonteCarloResult& mc) {
  if (mc.judged) return mc.gum_validated ? "validated" : "not validated";
  return "the trials are too few to judge (their standard errors exceed a fifth of the tolerance); about " +
         std::to_string(mc.trials_needed) + " trials would do";
}

void put_budget(Screen& screen, const Budget& b, const MonteCarloResult* mc) {
  // Each line with its own leading blank, after the record's control blank.
  const auto line = [&](const std::string& text) { screen.put(Record().X(1).lit(text)); };
  std::size_t width = 9, unit_width = 5;
  for (const BudgetRow& r : b.rows) {
    width = std::max(width, r.name.size());
    unit_width = std::max(unit_width, r.sensitivity_unit.size());
  }
  const int w = int(width), uw = int(unit_width);
  const auto dec = [](int d, double v) { return format_decimals(d, v); };
  screen.put(Record().slash().X(1).lit(" UNCERTAINTY BUDGET OF THE SOLUTION ACTIVITY (GUM)"));
  line(" " + format_field(w, "component", true) + "    " + format_field(12, "value") + " " +
       format_field(6, "unit", true) + " " + format_field(11, "u") + " " + format_field(12, "sensitivity") + " " +
       format_field(uw, "per", true) + " " + format_field(12, "contribution") + " " + format_field(9, "share %") + " " +
       format_field(8, "dof"));
  for (const BudgetRow& r : b.rows)
    line(" " + format_field(w, r.name, true) + " " + format_field(2, r.type, true) + " " +
         format_field(12, r.unit == "counts" ? dec(0, r.value) : shown(r.value, 6)) + " " +
         format_field(6, r.unit, true) + " " + format_field(11, shown(r.standard_uncertainty, 4)) + " " +
         format_field(12, shown(r.sensitivity, 5)) + " " + format_field(uw, r.sensitivity_unit, true) + " " +
         format_field(12, shown(r.contribution, 4)) + " " +
         (r.counted ? col(9, 2, r.contribution_percent) + " " + dof_text(r.dof) : " " + r.note));
  const double y = b.activity;
  line(" activity (converged)        " + col(12, 5, y) + " kBq/g");
  if (b.classic_activity != 0) {
    const double in_u = (b.classic_activity - y) / b.combined_standard_uncertainty;
    line(" classic, as the report prints" + col(12, 5, b.classic_activity) + " kBq/g  (" + (in_u >= 0 ? "+" : "") +
         dec(2, in_u) + " u from the converged)");
  }
  line(" combined standard uncertainty" + col(11, 5, b.combined_standard_uncertainty) + " kBq/g  (" +
       dec(3, 100 * b.combined_standard_uncertainty / y) + " %)");
  line(" effective degrees of freedom " + dof_text(b.effective_degrees_of_freedom));
  line(" coverage probability " + dec(3, b.coverage_probability) + ", coverage factor " +
       dec(3, b.coverage_factor));
  line(" expanded uncertainty         " + col(11, 5, b.expanded_uncertainty) + " kBq/g, interval [" +
       dec(5, b.low) + ", " + dec(5, b.high) + "] kBq/g");
  if (mc) {
    std::string trials = " MONTE CARLO: " + std::to_string(mc->trials) + " trials (seed " + std::to_string(mc->seed) + ")";
    if (mc->failed) trials += ", " + std::to_string(mc->failed) + " not evaluable";
    line(trials);
    if (mc->too_many_failed)
      line(" more than 0.1 % of the trials could not be evaluated: the result may be biased by what they leave out");
    if (mc->cap_reached)
      line(" the adaptive propagation stopped at its cap of " + std::to_string(mc->batches) +
           " batches before its standard errors were within a fifth of the tolerance");
    line(" mean " + dec(5, mc->mean) + " kBq/g, standard uncertainty " + dec(5, mc->standard_uncertainty) +
         " kBq/g");
    line(" symmetric interval [" + dec(5, mc->low) + ", " + dec(5, mc->high) + "] kBq/g, shortest [" +
         dec(5, mc->shortest_low) + ", " + dec(5, mc->shortest_high) + "] kBq/g");
    line(" numerical standard errors (" + std::to_string(mc->batches) + " batches): mean " + dec(5, mc->se_mean) +
         ", u " + dec(5, mc->se_standard_uncertainty) + ", interval ends " + dec(5, mc->se_low) + " and " +
         dec(5, mc->se_high) + " kBq/g");
    line(" GUM against Monte Carlo: ends differ by " + dec(5, mc->d_low) + " and " + dec(5, mc->d_high) +
         " kBq/g, tolerance " + dec(5, mc->tolerance) + ": " + verdict(*mc));
  }
  screen.finish();
}

Progress terminal_progress(std::ostream& out) {
  const auto start = std::chrono::steady_clock::now();
  return [&out, start](std::int64_t done, std::int64_t total) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = elapsed > 0 ? double(done) / elapsed : 0;
    std::string line = "\r Monte Carlo ";
    if (total > 0) {
      constexpr int WIDTH = 30;
      const int filled = int(WIDTH * double(done) / double(total));
      line.append(1, '[').append(std::size_t(filled), '#').append(std::size_t(WIDTH - filled), ' ').append("] ");
      line.append(std::to_string(done)).append(1, '/').append(std::to_string(total));
      if (done > 0 && done < total) {
        const double left = elapsed * double(total - done) / double(done);
        line += ", " + format_decimals(0, rate) + " trials/s, " + format_decimals(0, left) + " s left, ends at " +
                clock_after(left);
      }
    } else {
      line.append(std::to_string(done)).append(" trials, ").append(format_decimals(0, elapsed)).append(" s");
      if (done > 0) line += ", " + format_decimals(0, rate) + " trials/s";
    }
    line += "   ";
    if (total > 0 && done >= total) line += "\n";
    out << line << std::flush;
  };
}

}  // namespace orv
