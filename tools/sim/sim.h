// orvantis-sim as a function of its arguments and streams.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace orv::sim {

// Runs the simulator: `args` without the program name. Writes the counting
// files, a summary of the truth and of every counting point on `out`, and
// messages on `err`. Returns 0 when the files were written, 1 when the
// table could not be read or a file not written, 2 for a bad option or an
// option value the model cannot take (the message says which).
int sim_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace orv::sim
