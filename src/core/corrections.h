// The corrections a laboratory applies between the counts and the activity it
// certifies: the decay to a reference time, the dead time of the counter and
// the dilution of the stock solution; and the texts that identify the
// solution. Only a measurement file sets them; without them every rate is the
// classic one, bit for bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// A time as seconds since 1970-01-01T00:00:00Z, with the text it was read from.
struct UtcTime {
  double seconds = 0;
  std::string text;
};

// An ISO 8601 date and time with its zone ("2026-03-01T12:00:00Z",
// "2026-03-01 13:00:00.5+01:00"). None when the text is not one; `why` then
// says what is wrong (a zone-less time is refused: it is a different instant
// in every laboratory).
std::optional<double> parse_utc_time(const std::string& text, std::string* why = nullptr);

// Seconds since 1970 as "2026-03-01T12:00:00Z" (whole seconds).
std::string utc_text(double seconds);

struct DecayCorrection {
  double half_life_s = 0;
  double half_life_uncertainty_s = 0;
  std::string unit = "s";       // the unit the file gave the half-life in
  double half_life_in_unit = 0;
  UtcTime reference;
};

enum class DeadTimeKind { extending, non_extending };

// When and how the sources were counted.
struct CountingClock {
  std::vector<UtcTime> started;  // one per source: start of its first repetition
  double gap_s = 0;              // between repetitions
  bool real_time = false;        // the counting times are real (clock) times
  double dead_time_s = 0;        // with real time
  double dead_time_uncertainty_s = 0;
  DeadTimeKind dead_time_kind = DeadTimeKind::extending;
};

struct SolutionIdentity {
  std::optional<std::string> name, laboratory, operator_name, certificate;
  double dilution_factor = 1;  // stock / counted, by mass
  double dilution_factor_uncertainty = 0;
};

struct Corrections {
  std::optional<DecayCorrection> decay;
  std::optional<CountingClock> clock;  // [counting] gave times or a dead time
  std::optional<SolutionIdentity> solution;

  bool dead_time() const { return clock && clock->real_time; }
  double dilution() const { return solution ? solution->dilution_factor : 1.0; }
  // Anything that changes a rate.
  bool changes_rates() const { return decay || dead_time() || dilution() != 1.0; }
};

}  // namespace orv
