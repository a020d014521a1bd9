// The run's outputs planned before anything is computed: every path it would
// write, compared with every input and with each other by file identity, and
// those a measurement file names kept inside its folder.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "measurement/measurement.h"
#include "run/options.h"

namespace orv {

// An input of the run: its path and what it is ("the data table").
using NamedInput = std::pair<std::string, std::string>;

// The plan of `o`'s outputs (the report when `report_to_file`); "" or the
// message that refuses one.
std::string plan_outputs(const ProgramOptions& o, bool report_to_file, OutputPlan& plan);

// "" or the message for the first input that is one of the outputs. The
// answers file on standard input is one when `answers_on_stdin` and it is a
// regular file.
std::string check_inputs(const OutputPlan& plan, const std::vector<NamedInput>& inputs, bool answers_on_stdin);

// The inputs a measurement file names.
std::vector<NamedInput> measurement_inputs(const Measurement& m);

// "" or, for the first path of `m.written` still in `o` (the command line
// did not name another) that leaves the measurement file's folder after
// links and "..", the message with its key and place.
std::string confine(const Measurement& m, const ProgramOptions& o);

// What `orvantis check` adds: every path the run would write, resolved.
void list_outputs(const OutputPlan& plan, std::ostream& out);

}  // namespace orv
