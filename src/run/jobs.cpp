#include "run/jobs.h"

namespace orv {

// The set-up sequence and the two jobs are built on the subsystems; until
// they are in place the program ends normally after the job choice.
void run_job(Workspace&, Io&) {}

}  // namespace orv
