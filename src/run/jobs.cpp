#include "run/jobs.h"

#include <memory>

#include "counting/counting.h"
#include "run/activity.h"
#include "core/ending.h"
#include "run/theoretical.h"
#include "settings/settings.h"
#include "spectrum/spectrum.h"

namespace orv {

namespace {

// The scintillation efficiency, its echo on the report and the spectrum of
// the chosen nuclide; a repeated activity run comes back here.
void efficiency_and_spectrum(Workspace& ws, Io& io) {
  Settings& s = ws.settings;
  // L scales the photoelectrons of every energy: at zero or below there is
  // no light and every efficiency, TDCR and activity is undefined.
  const Record prompt = Record().slash().lit(" Select the scintillation efficiency (more or less 0.05) L=");
  for (;;) {
    s.PARL = io.keyboard.ask_real64(prompt, "the scintillation efficiency L");
    if (s.PARL > 0) break;
    io.screen.put(Record().lit(
        " *** The scintillation efficiency L cannot be zero or negative: a value above zero is expected."));
  }
  io.report.put(Record().slash().lit(" *** PARL = ").F(10, 4, s.PARL));
  if (const char* why = SPECTB(s.NA, s.NM, s.ISIGNE, s.EMAX, s.IFORBN, s.NCAN, ws.spectrum.EB, ws.spectrum.SPEB))
    throw RunFailure(std::string("the beta spectrum of the chosen nuclide cannot be computed: ") + why);
}

}  // namespace

void run_job(Workspace& ws, Io& io, unsigned threads) {
  if (ws.settings.IEFF == 1) DATAEXP(io, ws.counting);
  PARAM(io, ws.settings);
  std::unique_ptr<WorkerPool> pool;
  for (;;) {
    efficiency_and_spectrum(ws, io);
    if (ws.settings.IEFF == 2) break;
    if (!pool) pool = std::make_unique<WorkerPool>(threads);
    if (!activity_run(ws, io, *pool)) break;  // false: the final theoretical table follows
  }
  theoretical_mode(ws, io);
}

}  // namespace orv
