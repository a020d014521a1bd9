#include "run/jobs.h"

#include <memory>

#include "counting/counting.h"
#include "run/activity.h"
#include "core/ending.h"
#include "core/sha256.h"
#include "report/report.h"
#include "run/theoretical.h"
#include "settings/settings.h"
#include "spectrum/spectrum.h"

namespace orv {

namespace {

// The scintillation efficiency, its echo on the report and the spectrum of
// the chosen nuclide; a repeated activity run comes back here.
void efficiency_and_spectrum(Workspace& ws, Io& io) {
  Settings& s = ws.settings;
  s.PARL = io.decisions.scintillation_efficiency();
  put_parl(io.report, s.PARL);
  Spectrum& sp = ws.spectrum;
  if (!s.model.spectrum.empty()) {
    if (const Fault f = spectrum_from_tables(s.model.spectrum, s.EMAX, s.NCAN, sp.EB, sp.SPEB); f != nullptr)
      throw RunFailure("the tabulated beta spectrum cannot be used: " + f.message());
  } else if (const char* why = SPECTB(s.NA, s.NM, s.ISIGNE, s.EMAX, s.IFORBN, s.model.shape_factor, s.NCAN,
                                      sp.EB, sp.SPEB)) {
    throw RunFailure(std::string("the beta spectrum of the chosen nuclide cannot be computed: ") + why);
  }
}

// The settings and files of the run as the results record them.
void note_inputs(const Settings& s, const CountingData& cd, const std::string& table, RunInputs& in) {
  in.table = {table, s.table_sha256};
  in.background = {cd.background_file, cd.background_sha256};
  in.sources = {cd.sources_file, cd.sources_sha256};
  in.nuclide.name = s.NUCL;
  in.scintillator.description = s.DAN;
  in.nuclide.A = s.NM;
  in.nuclide.Z = s.NA;
  in.nuclide.code = s.IFORBN;
  in.nuclide.emax_keV = s.EMAX;
  in.scintillator.radius_cm = s.R;
  in.scintillator.height_cm = s.H;
  in.scintillator.density = s.RO;
  in.scintillator.z_over_a = s.ZA;
  in.scintillator.mean_excitation_keV = s.EJ;
  in.statistics = s.model.statistics;
  in.kB_list.clear();
  for (std::int32_t K = 1; K < s.NKB; ++K) in.kB_list.push_back(s.KB(K));
  in.printing = std::int32_t(s.IPRINT);
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The corrections and the counting files' headers, for the outputs.
void note_traceability(const Settings& s, const CountingData& cd, Results& results) {
  results.corrections = s.corrections;
  auto& files = results.traceability.counting_files;
  files.clear();
  const auto add = [&](const std::string& path, const CountingHeader& h) {
    files.push_back({path, trimmed(h.identification), trimmed(h.date), trimmed(h.description)});
  };
  if (!cd.background_file.empty()) add(cd.background_file, cd.background_header);
  if (!cd.sources_file.empty()) add(cd.sources_file, cd.sources_header);
}

}  // namespace

std::unique_ptr<Workspace> workspace_of(const Plan& plan, std::shared_ptr<const std::string> table_bytes,
                                        const std::string& table_sha256) {
  auto ws = std::make_unique<Workspace>();
  ws->settings.table = plan.table;
  ws->settings.model = plan.model;
  ws->settings.table_bytes = std::move(table_bytes);
  ws->settings.table_sha256 = table_sha256;
  ws->settings.corrections = plan.corrections;
  return ws;
}

void run_job(Workspace& ws, Io& io, Results& results, unsigned threads, KeptRun* kept) {
  PoolOnDemand pool(threads);
  run_job(ws, io, results, pool, kept);
}

// The pool is first asked for by an activity run: a theoretical job fits
// nothing and starts no thread.
void run_job(Workspace& ws, Io& io, Results& results, PoolOnDemand& pool, KeptRun* kept) {
  const bool activity = ws.settings.IEFF == Job::activity;
  results.job = ws.settings.IEFF;
  if (activity) {
    ws.counting.corrections = ws.settings.corrections;
    DATAEXP(io, ws.counting, kept ? &kept->raw : nullptr);
  }
  PARAM(io, ws.settings);
  echo_corrections(io.report, ws.settings.corrections);
  note_inputs(ws.settings, ws.counting, ws.settings.table, results.inputs);
  note_traceability(ws.settings, ws.counting, results);
  results.model = ws.settings.model;
  for (bool first = true;; first = false) {
    efficiency_and_spectrum(ws, io);
    if (first) results.inputs.L = ws.settings.PARL;
    if (!activity) break;
    // The closing choice changes the settings for the final table.
    if (kept) kept->settings = ws.settings;
    activity_run(ws, io, *pool, results);
    const Closing next = io.decisions.closing();
    if (next == Closing::another_L) continue;
    if (next == Closing::stop) throw UserStop{};
    // The final table: the theoretical job at the mean zero-slope kB.
    Settings& s = ws.settings;
    s.IEFF = Job::theoretical;
    s.KB(1) = results.runs.back().solution.mean_kB;
    s.NKB = 2;
    break;
  }
  theoretical_mode(ws, io, results);
}

}  // namespace orv
