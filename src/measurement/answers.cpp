// The dialogue answered from a measurement: its answers in the order the
// dialogue asks, shown nowhere.
#include <deque>

#include "core/ending.h"
#include "measurement/measurement.h"

namespace orv {

namespace {

// Turns a measurement into a queue of typed answers and plays it back to the dialogue.
// measurement_answers fills the queue in the order the questions come; MeasurementAnswers owns it
// and takes one answer from the front per question, checking its kind. Order and kinds must match
// the dialogue, so a question added, dropped or moved there needs the same change in
// measurement_answers.
struct Answer {
  enum class Kind { kLetter, kWhole, kReal, kName, kStop } kind;
  char letter = ' ';
  std::int32_t whole = 0;
  double real = 0;
  std::string name;
};

class MeasurementAnswers : public Answers {
 public:
  MeasurementAnswers(std::deque<Answer> answers, std::int32_t nuclide, std::int32_t scintillator)
      : answers_(std::move(answers)), nuclide_(nuclide), scintillator_(scintillator) {}

  std::string line(std::string_view what) override { return next(Answer::Kind::kName, what).name; }
  char answer(std::string_view what) override { return next(Answer::Kind::kLetter, what).letter; }
  std::string text(std::size_t n, std::string_view what) override {
    std::string s = next(Answer::Kind::kName, what).name;
    // Pads a short name with blanks and cuts a long one, so the result has exactly n characters.
    s.resize(n, ' ');
    return s;
  }
  std::int32_t ask_int32(const Record&, std::string_view what) override {
    return next(Answer::Kind::kWhole, what).whole;
  }
  float ask_real32(const Record&, std::string_view what) override {
    return float(next(Answer::Kind::kReal, what).real);
  }
  double ask_real64(const Record&, std::string_view what) override { return next(Answer::Kind::kReal, what).real; }
  char ask_answer(const Record&, std::string_view what) override { return answer(what); }
  std::string ask_file_name(const Record&, std::string_view what) override {
    return next(Answer::Kind::kName, what).name;
  }
  std::optional<std::int32_t> chosen_entry(TableList list) const override {
    // Any list other than kNuclides yields the scintillator entry.
    return list == TableList::kNuclides ? nuclide_ : scintillator_;
  }

 private:
  Answer next(Answer::Kind kind, std::string_view what) {
    // A stop is tested before the kind and stays in the queue, so it throws UserStop at whatever
    // question comes next.
    if (!answers_.empty() && answers_.front().kind == Answer::Kind::kStop) throw UserStop{};
    if (answers_.empty() || answers_.front().kind != kind)
      throw RunFailure("the measurement file has no answer for " + std::string(what) +
                       " (a fault of the program: please report it)");
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }

  std::deque<Answer> answers_;
  std::int32_t nuclide_, scintillator_;
};

Answer letter(char c) { return {Answer::Kind::kLetter, c, 0, 0, {}}; }
Answer whole(std::int32_t v) { return {Answer::Kind::kWhole, ' ', v, 0, {}}; }
Answer real(double v) { return {Answer::Kind::kReal, ' ', 0, v, {}}; }
Answer name(const std::string& s) { return {Answer::Kind::kName, ' ', 0, 0, s}; }
Answer stop() { return {Answer::Kind::kStop, ' ', 0, 0, {}}; }

// The figure-of-merit question after a theoretical table: Y and a value for
// each, then N.
void more_figures_of_merit(std::deque<Answer>& a, const std::vector<double>& eta0) {
  // For eta0 = {1.5, 2} this queues Y, 1.5, Y, 2 and then N; an empty list leaves N alone.
  for (const double e : eta0) a.push_back(letter('Y')), a.push_back(real(e));
  a.push_back(letter('N'));
}

}  // namespace

std::unique_ptr<Answers> measurement_answers(const Measurement& m) {
  std::deque<Answer> a;
  a.push_back(whole(m.printer ? 1 : 2));
  a.push_back(whole(m.IEFF));
  if (m.IEFF == 1) {
    a.push_back(letter(m.background ? 'Y' : 'N'));
    if (m.background) a.push_back(name(*m.background));
    a.push_back(name(m.sources));
  }
  a.push_back(letter(m.polya ? 'P' : 'B'));
  // With kB values given, the queue gets N, the values and then Y; without them the Y below stands
  // alone.
  if (m.kB) {
    a.push_back(letter('N'));
    for (const double kB : *m.kB) a.push_back(real(kB));
  }
  a.push_back(letter('Y'));
  if (m.IEFF == 1) a.push_back(whole(m.printing));
  a.push_back(real(m.L));
  if (m.IEFF == 1) {
    for (const double L : m.repeat_with_L) a.push_back(letter('N')), a.push_back(real(L));
    // Without the final table the figure-of-merit question is not reached, so eta0 is left out and
    // a stop takes the place of Y.
    if (!m.final_table) {
      a.push_back(stop());
      return std::make_unique<MeasurementAnswers>(std::move(a), m.nuclide, m.scintillator);
    }
    a.push_back(letter('Y'));
  }
  more_figures_of_merit(a, m.eta0);
  return std::make_unique<MeasurementAnswers>(std::move(a), m.nuclide, m.scintillator);
}

}  // namespace orv
