// The dialogue: the run's decisions asked at the keyboard, each with its
// classic prompt, at the moment the program needs it.
#pragma once

#include "core/input.h"
#include "core/output.h"
#include "core/plan.h"

namespace orv {

class DialogueDecisions final : public Decisions {
 public:
  // Questions and their refusals go to `screen`, answers come from
  // `keyboard` (the keyboard shows its own prompts on its screen).
  DialogueDecisions(Answers& keyboard, Screen& screen) : keyboard_(keyboard), screen_(screen) {}

  // The output question until it is answered 1 or 2.
  ReportSink report_sink() override;
  // Says why on the screen; the output question is asked again.
  void sink_refused(const std::string& error) override;
  // The job question until it is answered 1 or 2.
  Job job() override;
  // Only an answer beginning with N or n skips the background file.
  bool reads_background() override;
  // The whole line as typed.
  std::string file_name(CountingFile which) override;
  // The stop question: Y or y stops with status 1 (nothing was computed).
  void file_missing() override;
  // The heading of the list.
  void offering(TableList list) override;
  // The entry shown; taken with Y or y.
  bool takes(TableList list, std::int32_t I, std::string_view name) override;
  // The stop question: Y or y stops.
  void none_taken(TableList list) override;
  // B or b binomial, any other answer Polya.
  Statistics statistics() override;
  // The list shown until it is accepted (any answer but N or n); after an N,
  // five new values, a negative one refused and asked again.
  std::array<double, 5> kb_list(const std::array<double, 5>& offered) override;
  // Any integer is kept.
  Printing printing() override;
  // Asked again, with the reason, until it is above zero.
  double scintillation_efficiency() override;
  // The final-table question: N or n another L, any other answer the table.
  Closing closing() override;
  // Asked whether another is wanted (any answer but N or n), then its value,
  // taken as typed.
  std::optional<double> another_eta0() override;

 private:
  Answers& keyboard_;
  Screen& screen_;
};

}  // namespace orv
