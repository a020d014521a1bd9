#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "core/output.h"
#include "core/record.h"
#include "uncertainty/uncertainty.h"

namespace orv {

namespace {

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::string dof_text(double dof) { return std::isfinite(dof) ? fmt("%8.1f", dof) : "     inf"; }

}  // namespace

void put_budget(Screen& screen, const Budget& b, const MonteCarloResult* mc) {
  // Each line with its own leading blank, after the record's control blank.
  const auto line = [&](const std::string& text) { screen.put(Record().X(1).lit(text)); };
  std::size_t width = 9;
  for (const BudgetRow& r : b.rows) width = std::max(width, r.name.size());
  const int w = int(width);
  char text[400];
  screen.put(Record().slash().X(1).lit(" UNCERTAINTY BUDGET OF THE SOLUTION ACTIVITY (GUM)"));
  std::snprintf(text, sizeof text, " %-*s %12s %-7s %9s %8s %12s %14s", w, "component", "value", "unit", "u rel %",
                "dof", "sensitivity", "contribution %");
  line(text);
  for (const BudgetRow& r : b.rows) {
    std::snprintf(text, sizeof text, " %-*s %12.6g %-7s %9.4f %s %12.5g %s", w, r.name.c_str(), r.value,
                  r.unit.c_str(), r.relative_standard_uncertainty_percent, dof_text(r.dof).c_str(), r.sensitivity,
                  r.counted ? fmt("%14.2f", r.contribution_percent).c_str() : "     in Type A");
    line(text);
  }
  const double y = b.activity;
  line(" activity                    " + fmt("%12.5f", y) + " kBq/g");
  line(" combined standard uncertainty" + fmt("%11.5f", b.combined_standard_uncertainty) + " kBq/g  (" +
       fmt("%.3f", 100 * b.combined_standard_uncertainty / y) + " %)");
  line(" effective degrees of freedom " + dof_text(b.effective_degrees_of_freedom));
  line(" coverage probability " + fmt("%.3f", b.coverage_probability) + ", coverage factor " +
       fmt("%.3f", b.coverage_factor));
  line(" expanded uncertainty         " + fmt("%11.5f", b.expanded_uncertainty) + " kBq/g, interval [" +
       fmt("%.5f", b.low) + ", " + fmt("%.5f", b.high) + "] kBq/g");
  if (mc) {
    std::string trials = " MONTE CARLO: " + std::to_string(mc->trials) + " trials (seed " + std::to_string(mc->seed) + ")";
    if (mc->failed) trials += ", " + std::to_string(mc->failed) + " not evaluable";
    line(trials);
    line(" mean " + fmt("%.5f", mc->mean) + " kBq/g, standard uncertainty " + fmt("%.5f", mc->standard_uncertainty) +
         " kBq/g");
    line(" symmetric interval [" + fmt("%.5f", mc->low) + ", " + fmt("%.5f", mc->high) + "] kBq/g, shortest [" +
         fmt("%.5f", mc->shortest_low) + ", " + fmt("%.5f", mc->shortest_high) + "] kBq/g");
    line(" GUM against Monte Carlo: ends differ by " + fmt("%.5f", mc->d_low) + " and " + fmt("%.5f", mc->d_high) +
         " kBq/g, tolerance " + fmt("%.5f", mc->tolerance) + ": " +
         (mc->gum_validated ? "validated" : "not validated"));
  }
  screen.finish();
}

Progress terminal_progress(std::ostream& out) {
  const auto start = std::chrono::steady_clock::now();
  return [&out, start](std::int64_t done, std::int64_t total) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string line = "\r Monte Carlo ";
    if (total > 0) {
      constexpr int WIDTH = 30;
      const int filled = int(WIDTH * double(done) / double(total));
      line.append(1, '[').append(std::size_t(filled), '#').append(std::size_t(WIDTH - filled), ' ').append("] ");
      line.append(std::to_string(done)).append(1, '/').append(std::to_string(total));
      if (done > 0 && done < total) line += fmt(", %.0f s left", elapsed * double(total - done) / double(done));
    } else {
      line.append(std::to_string(done)).append(" trials").append(fmt(", %.0f s", elapsed));
    }
    line += "   ";
    if (total > 0 && done >= total) line += "\n";
    out << line << std::flush;
  };
}

}  // namespace orv
