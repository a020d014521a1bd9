#include "core/plan.h"

#include "core/ending.h"

namespace orv {

// The file was checked when the plan was read; a refusal now means it changed
// since, and there is no one to ask.
void PlanDecisions::sink_refused(const std::string& error) { throw RunFailure(error); }

std::string PlanDecisions::file_name(CountingFile which) {
  return which == CountingFile::background ? plan_.background.value_or("") : plan_.sources;
}

// As a stop chosen at the question: nothing was computed.
void PlanDecisions::file_missing() { throw UserStop{EXIT_FAILURE_INPUT}; }

bool PlanDecisions::takes(TableList list, std::int32_t I, std::string_view) {
  return I == (list == TableList::nuclides ? plan_.nuclide : plan_.scintillator);
}

void PlanDecisions::none_taken(TableList list) {
  throw RunFailure(std::string("the data table ") + plan_.table + " no longer holds the " +
                   (list == TableList::nuclides ? "nuclide" : "scintillator") + " entry " +
                   std::to_string(list == TableList::nuclides ? plan_.nuclide : plan_.scintillator) +
                   " the measurement names");
}

double PlanDecisions::scintillation_efficiency() {
  const std::size_t run = runs_++;
  return run == 0 ? plan_.L : plan_.repeat_with_L[run - 1];
}

Closing PlanDecisions::closing() {
  if (runs_ <= plan_.repeat_with_L.size()) return Closing::another_L;
  return plan_.final_table ? Closing::final_table : Closing::stop;
}

std::optional<double> PlanDecisions::another_eta0() {
  if (rows_ == plan_.eta0.size()) return std::nullopt;
  return plan_.eta0[rows_++];
}

}  // namespace orv
