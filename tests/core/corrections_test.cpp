// Dates and times with their zone, as the corrections take them.
#include "core/corrections.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(UtcTime, ReadsTheInstantWhateverTheZoneItIsWrittenIn) {
  // 2026-03-01T12:00:00Z is 20513 days and 12 hours after 1970-01-01.
  const double noon = 20513.0 * 86400 + 12 * 3600;
  // Offsets may include minutes: 06:30 at -05:30 is 6:30 + 5:30 = 12:00 UTC. A space in place of
  // the T and a small z are accepted, and here a fraction of a second is kept.
  const struct {
    const char* text;
    double seconds;
  } cases[] = {
      {"2026-03-01T12:00:00Z", noon},
      {"2026-03-01 12:00:00z", noon},
      {"2026-03-01T13:00:00+01:00", noon},
      {"2026-03-01T06:30:00-05:30", noon},
      {"2026-03-01T12:00:00.25Z", noon + 0.25},
      {"2024-02-29T00:00:00Z", 19782.0 * 86400},  // a leap day
      {"1970-01-01T00:00:00Z", 0},
  };
  for (const auto& c : cases) {
    const auto t = parse_utc_time(c.text);
    ASSERT_TRUE(t) << c.text;
    // The comparison allows a few units in the last place, about a microsecond at this size, so a
    // lost quarter second would still show.
    EXPECT_DOUBLE_EQ(*t, c.seconds) << c.text;
  }
}

TEST(UtcTime, RefusesATimeThatIsNotOneInstant) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"2026-03-01T12:00:00", "zone"},       // a different instant in every laboratory
      {"2026-03-01", "date alone"},
      {"2026-02-29T12:00:00Z", "exist"},     // 2026 is no leap year
      {"2026-03-01T24:00:00Z", "exist"},
      {"2026-3-1T12:00:00Z", "expected"},
      {"2026-03-01T12:00:00+0100", "offset"},
      {"2026-03-01T12:00:00Z trailing", "expected"},
  };
  for (const auto& c : cases) {
    std::string why;
    // The reason is checked along with the refusal, so a text turned away on the wrong ground
    // fails too.
    EXPECT_FALSE(parse_utc_time(c.text, &why)) << c.text;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.text << ": " << why;
  }
}

TEST(UtcTime, IsWrittenBackInUtc) {
  for (const char* text : {"2026-03-01T12:00:00Z", "1999-12-31T23:59:59Z", "2024-02-29T00:00:00Z"})
    EXPECT_EQ(utc_text(*parse_utc_time(text)), text);
  // Going back an hour from 00:30 crosses both midnight and the end of the month, and 2026 has no
  // 29 February.
  EXPECT_EQ(utc_text(*parse_utc_time("2026-03-01T00:30:00+01:00")), "2026-02-28T23:30:00Z");
}

}  // namespace
}  // namespace orv
