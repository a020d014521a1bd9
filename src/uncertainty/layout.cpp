#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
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

// The local time of day `seconds` from now.
std::string clock_after(double seconds) {
  const std::time_t t = std::time(nullptr) + std::time_t(seconds + 0.5);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

std::string dof_text(double dof) { return std::isfinite(dof) ? fmt("%8.1f", dof) : "     inf"; }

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
  char text[512];
  screen.put(Record().slash().X(1).lit(" UNCERTAINTY BUDGET OF THE SOLUTION ACTIVITY (GUM)"));
  std::snprintf(text, sizeof text, " %-*s %-2s %12s %-6s %11s %12s %-*s %12s %9s %8s", w, "component", "", "value",
                "unit", "u", "sensitivity", uw, "per", "contribution", "share %", "dof");
  line(text);
  for (const BudgetRow& r : b.rows) {
    std::snprintf(text, sizeof text, " %-*s %-2s %12s %-6s %11.4g %12.5g %-*s %12.4g %s %s", w, r.name.c_str(),
                  r.type.c_str(), fmt(r.unit == "counts" ? "%.0f" : "%.6g", r.value).c_str(), r.unit.c_str(), r.standard_uncertainty, r.sensitivity, uw,
                  r.sensitivity_unit.c_str(), r.contribution,
                  r.counted ? fmt("%9.2f", r.contribution_percent).c_str() : (" " + r.note).c_str(),
                  r.counted ? dof_text(r.dof).c_str() : "");
    line(text);
  }
  const double y = b.activity;
  line(" activity (converged)        " + fmt("%12.5f", y) + " kBq/g");
  if (b.classic_activity != 0)
    line(" classic, as the report prints" + fmt("%12.5f", b.classic_activity) + " kBq/g  (" +
         fmt("%+.2f", (b.classic_activity - y) / b.combined_standard_uncertainty) + " u from the converged)");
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
    if (mc->too_many_failed)
      line(" more than 0.1 % of the trials could not be evaluated: the result may be biased by what they leave out");
    if (mc->cap_reached)
      line(" the adaptive propagation stopped at its cap of " + std::to_string(mc->batches) +
           " batches before its standard errors were within a fifth of the tolerance");
    line(" mean " + fmt("%.5f", mc->mean) + " kBq/g, standard uncertainty " + fmt("%.5f", mc->standard_uncertainty) +
         " kBq/g");
    line(" symmetric interval [" + fmt("%.5f", mc->low) + ", " + fmt("%.5f", mc->high) + "] kBq/g, shortest [" +
         fmt("%.5f", mc->shortest_low) + ", " + fmt("%.5f", mc->shortest_high) + "] kBq/g");
    line(" numerical standard errors (" + std::to_string(mc->batches) + " batches): mean " + fmt("%.5f", mc->se_mean) +
         ", u " + fmt("%.5f", mc->se_standard_uncertainty) + ", interval ends " + fmt("%.5f", mc->se_low) + " and " +
         fmt("%.5f", mc->se_high) + " kBq/g");
    line(" GUM against Monte Carlo: ends differ by " + fmt("%.5f", mc->d_low) + " and " + fmt("%.5f", mc->d_high) +
         " kBq/g, tolerance " + fmt("%.5f", mc->tolerance) + ": " + verdict(*mc));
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
        line += fmt(", %.0f trials/s", rate) + fmt(", %.0f s left", left) + ", ends at " + clock_after(left);
      }
    } else {
      line.append(std::to_string(done)).append(" trials").append(fmt(", %.0f s", elapsed));
      if (done > 0) line += fmt(", %.0f trials/s", rate);
    }
    line += "   ";
    if (total > 0 && done >= total) line += "\n";
    out << line << std::flush;
  };
}

}  // namespace orv
