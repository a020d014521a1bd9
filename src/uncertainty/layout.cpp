/*
 * Lays out the uncertainty budget as a fixed-width table on a Screen and draws the running
 * progress of the Monte Carlo trials on a stream. The table takes its figures ready-made from the
 * budget and the optional Monte Carlo result, deriving only the relative uncertainty, and finishes
 * the screen itself. The progress is a callback that redraws one line in place, with a bar when
 * the total is known and a plain count when it is not.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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

std::string dof_text(double dof) { return format_field(8, std::isfinite(dof) ? format_decimals(1, dof) : "inf"); }

}  // namespace

void put_budget(Screen& screen, const Budget& b, const MonteCarloResult* mc) {
  // Each line with its own leading blank, after the record's control blank.
  const auto line = [&](const std::string& text) { screen.put(Record().X(1).lit(text)); };
  // Starts at the length of the heading "component", so the column fits both the heading and the
  // longest name.
  std::size_t width = 9;
  for (const BudgetRow& r : b.rows) width = std::max(width, r.name.size());
  const int w = int(width);
  screen.put(Record().slash().X(1).lit(" UNCERTAINTY BUDGET OF THE SOLUTION ACTIVITY (GUM)"));
  line(" " + format_field(w, "component", true) + " " + format_field(12, "value") + " " +
       format_field(7, "unit", true) + " " + format_field(9, "u rel %") + " " + format_field(8, "dof") + " " +
       format_field(12, "sensitivity") + " " + format_field(14, "contribution %"));
  // A row that is not counted shows words in place of its contribution, padded to the same 14
  // characters to keep the column.
  for (const BudgetRow& r : b.rows)
    line(" " + format_field(w, r.name, true) + " " + format_field(12, shown(r.value, 6)) + " " +
         format_field(7, r.unit, true) + " " + col(9, 4, r.relative_standard_uncertainty_percent) + " " +
         dof_text(r.dof) + " " + format_field(12, shown(r.sensitivity, 5)) + " " +
         (r.counted ? col(14, 2, r.contribution_percent) : "     in Type A"));
  const double y = b.activity;
  const auto dec = [](int d, double v) { return format_decimals(d, v); };
  line(" activity                    " + col(12, 5, y) + " kBq/g");
  // The label is one character longer than that of the activity and the field one narrower, so the
  // figures line up.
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
    line(" mean " + dec(5, mc->mean) + " kBq/g, standard uncertainty " + dec(5, mc->standard_uncertainty) +
         " kBq/g");
    line(" symmetric interval [" + dec(5, mc->low) + ", " + dec(5, mc->high) + "] kBq/g, shortest [" +
         dec(5, mc->shortest_low) + ", " + dec(5, mc->shortest_high) + "] kBq/g");
    line(" GUM against Monte Carlo: ends differ by " + dec(5, mc->d_low) + " and " + dec(5, mc->d_high) +
         " kBq/g, tolerance " + dec(5, mc->tolerance) + ": " +
         (mc->gum_validated ? "validated" : "not validated"));
  }
  screen.finish();
}

Progress terminal_progress(std::ostream& out) {
  const auto start = std::chrono::steady_clock::now();
  // The stream is held by reference and must outlive the callback; the start time is copied. There
  // is no lock in here, so callers must not run it from two threads at once.
  return [&out, start](std::int64_t done, std::int64_t total) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string line = "\r Monte Carlo ";
    // A total of zero means that the number of trials is not known beforehand, as when batches run
    // until the figures settle.
    if (total > 0) {
      constexpr int WIDTH = 30;
      // 2500 of 10000 gives 7.5, cut to 7 marks and 23 blanks. done must not exceed total, or the
      // count of blanks would turn negative and wrap round.
      const int filled = int(WIDTH * double(done) / double(total));
      line.append(1, '[').append(std::size_t(filled), '#').append(std::size_t(WIDTH - filled), ' ').append("] ");
      line.append(std::to_string(done)).append(1, '/').append(std::to_string(total));
      // Assumes a steady pace: 20 s for 2500 of 10000 leaves 60 s. Zero done would divide by zero.
      if (done > 0 && done < total)
        line += ", " + format_decimals(0, elapsed * double(total - done) / double(done)) + " s left";
    } else {
      line.append(std::to_string(done)).append(" trials, ").append(format_decimals(0, elapsed)).append(" s");
    }
    // The carriage return erases nothing, so these blanks cover the tail of a previous line up to
    // three characters longer.
    line += "   ";
    if (total > 0 && done >= total) line += "\n";
    out << line << std::flush;
  };
}

}  // namespace orv
