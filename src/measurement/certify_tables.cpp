// [decay], [solution] and [analysis], and the times of [counting]: what takes
// the counts to the activity a laboratory certifies, and what identifies it.
#include <cmath>
#include <sstream>

#include "measurement/tables.h"

namespace orv::measurement {

// A quoted text and a bare TOML date-time both end as text for parse_utc_time, so one parser
// judges both forms. The result pairs the parsed seconds with that text. `key` and `n` only serve
// the messages: for a list, `n` is the single element at fault. The code after each refuse()
// relies on it not returning.
UtcTime time_value(const Section& t, std::string_view key, const toml::node& n) {
  std::string text;
  if (const auto* s = n.as_string()) {
    text = s->get();
  } else if (const auto* dt = n.as_date_time()) {
    // A TOML date-time without quotes: its own text, and it must carry a zone.
    if (!dt->get().offset)
      t.refuse(key, n, "a time without its zone is a different instant in every laboratory: add Z (UTC) or an "
                       "offset such as +01:00");
    // Printing the node back to text gives the same parser an unquoted time. The offset check
    // above comes first, so the message can say why a zone is needed.
    std::ostringstream out;
    out << *dt;
    text = out.str();
  } else {
    // A bare date without a time of day is a different TOML type from a date-time, so it ends here
    // too, as numbers and lists do.
    t.refuse(key, n, "expected a date and time with its zone in quotes, such as \"2026-03-01T12:00:00Z\", found " +
                         found(n));
  }
  std::string why;
  const auto seconds = parse_utc_time(text, &why);
  if (!seconds) t.refuse(key, n, why + ", found " + found(n));
  return {*seconds, text};
}

namespace {

// Seconds in a unit of the half-life; a year is the mean tropical year.
std::optional<double> unit_seconds(const std::string& unit) {
  // The match is exact, upper and lower case included: "H" or " h" gives nullopt, which read_decay
  // turns into a refusal.
  if (unit == "s") return 1.0;
  if (unit == "min") return 60.0;
  if (unit == "h") return 3600.0;
  if (unit == "d") return 86400.0;
  // 365.2422 x 86400 = 31556926.08 s.
  if (unit == "a") return 365.2422 * 86400.0;
  return std::nullopt;
}

}  // namespace

// The half-life and its uncertainty share one unit and are both stored in seconds: with
// half_life_unit = "d", a half-life of 14 becomes 1209600 s and an uncertainty of 0.5 becomes
// 43200 s. The half-life and the reference are required, the unit and the uncertainty are not.
void read_decay(Section& t, Measurement& m) {
  DecayCorrection d;
  const auto unit = t.text("half_life_unit", "the unit of the half-life").value_or("s");
  const auto scale = unit_seconds(unit);
  // The default "s" is a known unit, so this fails only when the key stands in the file, and the
  // node looked up for the message exists.
  if (!scale)
    t.refuse("half_life_unit", "expected \"s\", \"min\", \"h\", \"d\" or \"a\" (365.2422 d), found " +
                                   found(*t.table().get("half_life_unit")));
  d.unit = unit;
  const auto h = t.real("half_life", "the half-life in half_life_unit");
  if (!h) t.missing("half_life", "the half-life of the nuclide, in half_life_unit");
  // Written as !(x > 0) rather than x <= 0 so that a NaN, which TOML allows, is refused too. The
  // other limits in these readers follow the same form.
  if (!(*h > 0)) t.refuse("half_life", "expected a half-life above zero, found " + shown(*h));
  // The value as written is kept beside the one in seconds, together with its unit.
  d.half_life_in_unit = *h;
  d.half_life_s = *h * *scale;
  if (const auto u = t.real("half_life_uncertainty", "the standard uncertainty of the half-life in half_life_unit")) {
    if (!(*u >= 0)) t.refuse("half_life_uncertainty", "expected an uncertainty of zero or more, found " + shown(*u));
    d.half_life_uncertainty_s = *u * *scale;
  }
  // Taken as a raw node, not through text(), because the time may stand with or without quotes.
  const toml::node* r = t.take("reference");
  if (!r) t.missing("reference", "the reference date and time of the activity, such as \"2026-03-01T12:00:00Z\"");
  d.reference = time_value(t, "reference", *r);
  m.corrections.decay = d;
}

void read_solution(Section& t, Measurement& m) {
  SolutionIdentity s;
  s.name = t.text("name", "the name of the solution");
  s.laboratory = t.text("laboratory", "the laboratory");
  s.operator_name = t.text("operator", "the operator");
  s.certificate = t.text("certificate", "the certificate");
  // Stock over counted solution: 1 g of stock made up to 10 g gives a factor of 10. Zero is
  // refused, while its uncertainty below may be zero.
  if (const auto f = t.real("dilution_factor", "the dilution factor, stock over counted solution by mass")) {
    if (!(*f > 0)) t.refuse("dilution_factor", "expected a dilution factor above zero, found " + shown(*f));
    s.dilution_factor = *f;
  }
  if (const auto u = t.real("dilution_factor_uncertainty", "the standard uncertainty of the dilution factor")) {
    if (!(*u >= 0))
      t.refuse("dilution_factor_uncertainty", "expected an uncertainty of zero or more, found " + shown(*u));
    s.dilution_factor_uncertainty = *u;
  }
  m.corrections.solution = s;
}

void read_analysis(Section& t, Measurement& m) {
  // Set even when the table is empty, so the presence of [analysis] is known apart from what it
  // says about kB.
  m.analysis_table = true;
  if (const auto kB = t.text("kB", "how the sources' kB values are taken")) {
    if (*kB == "per_source") m.common_kB = false;
    else if (*kB == "common") m.common_kB = true;
    else t.refuse("kB", "expected \"per_source\" or \"common\", found " + found(*t.table().get("kB")));
  }
}

// Called by read_counting on the same [counting] section. The clock is stored only when one of its
// keys was given, so an unset corrections.clock means the file says nothing about times.
void read_counting_clock(Section& t, Measurement& m) {
  CountingClock c;
  // Set by started, gap_s and time. The dead time keys need not set it: they are accepted only
  // with time = "real", which has already done so.
  bool given = false;
  if (const toml::node* n = t.take("started")) {
    const toml::array* list = n->as_array();
    if (!list || list->empty())
      t.refuse("started", *n, "expected a list of dates and times, one per source, found " + found(*n));
    // Each element is passed as its own node, so a message points at the faulty time and not at
    // the whole list.
    for (const toml::node& e : *list) c.started.push_back(time_value(t, "started", e));
    given = true;
  }
  if (const auto gap = t.real("gap_s", "the time between repetitions [s]")) {
    if (!(*gap >= 0)) t.refuse("gap_s", "expected a time of zero or more [s], found " + shown(*gap));
    c.gap_s = *gap;
    given = true;
  }
  if (const auto time = t.text("time", "what the counting times are")) {
    if (*time == "real") c.real_time = true;
    else if (*time != "live")
      t.refuse("time", "expected \"live\" (nothing to correct) or \"real\", found " + found(*t.table().get("time")));
    given = true;
  }
  // Read before the kind of counting time is looked at, so their types are checked in either case.
  // The loop below then refuses them unless the times are real.
  const auto dead = t.real("dead_time_us", "the dead time [us]");
  const auto dead_u = t.real("dead_time_uncertainty_us", "the standard uncertainty of the dead time [us]");
  const auto kind = t.text("dead_time_kind", "the kind of dead time");
  for (const char* key : {"dead_time_us", "dead_time_uncertainty_us", "dead_time_kind"})
    if (!c.real_time && t.table().get(key))
      t.refuse(key, std::string("a dead time goes with time = \"real\"; live counting times have nothing to correct"));
  if (c.real_time) {
    if (!dead) t.missing("dead_time_us", "the dead time [us] of the counter, with time = \"real\"");
    if (!(*dead > 0)) t.refuse("dead_time_us", "expected a dead time above zero [us], found " + shown(*dead));
    // Microseconds in the file, seconds in the clock: 50 us is stored as 5e-5 s.
    c.dead_time_s = *dead * 1e-6;
    if (dead_u) {
      if (!(*dead_u >= 0))
        t.refuse("dead_time_uncertainty_us", "expected an uncertainty of zero or more [us], found " + shown(*dead_u));
      c.dead_time_uncertainty_s = *dead_u * 1e-6;
    }
    if (kind) {
      if (*kind == "extending") c.dead_time_kind = DeadTimeKind::extending;
      else if (*kind == "non_extending") c.dead_time_kind = DeadTimeKind::non_extending;
      else
        t.refuse("dead_time_kind",
                 "expected \"extending\" or \"non_extending\", found " + found(*t.table().get("dead_time_kind")));
    }
  }
  if (given) m.corrections.clock = c;
}

// Runs after the tables were read, because it compares [decay], [counting] and the job with each
// other and with the sources file. It throws at the first disagreement.
void check_corrections(const toml::table& doc, const std::string& file, Measurement& m) {
  // With a null key the table itself is returned; an absent table or key gives nullptr.
  const auto node = [&](const char* table, const char* key) -> const toml::node* {
    const toml::node* t = doc.get(table);
    if (!t || !t->is_table()) return nullptr;
    return key ? t->as_table()->get(key) : t;
  };
  if (m.job == Job::theoretical) {
    for (const char* table : {"decay", "solution", "analysis"})
      if (const toml::node* n = node(table, nullptr))
        throw InputError(place(file, n->source()) + ": [" + table + "] is not used by the theoretical job");
    return;
  }
  Corrections& c = m.corrections;
  // Without the start of each source's counting there is no time span from the reference to the
  // measurement. The message points at [counting] when it exists, otherwise at [decay], which must
  // exist because c.decay was read from it.
  if (c.decay && (!c.clock || c.clock->started.empty())) {
    const toml::node* n = node("counting", nullptr);
    throw InputError(place(file, n ? n->source() : doc.get("decay")->source()) +
                     ": counting.started (the start of each source's first repetition) is missing; the decay "
                     "correction needs it");
  }
  if (c.clock && !c.clock->started.empty()) {
    // The sources file says how many sources there are: its fourth line.
    std::int32_t NS = 0;
    // A sources file that does not open leaves NS at 0, and the comparison is skipped.
    if (auto f = TextFile::open(m.sources)) {
      try {
        for (int i = 0; i < 3; ++i) f->text(1, "a header line");
        NS = f->read().int32("the number of sources");
      } catch (const InputError&) {
        NS = 0;  // the reader says what is wrong when the run reads it
      }
    }
    // Present and a list, since c.clock->started was filled from this very node.
    const auto* list = node("counting", "started")->as_array();
    if (NS > 0 && std::size_t(NS) != c.clock->started.size())
      throw InputError(place(file, list->source()) + ": counting.started: expected one time per source, " +
                       std::to_string(NS) + " for the " + std::to_string(NS) + " source" + (NS == 1 ? "" : "s") +
                       " of " + m.sources + ", found " + std::to_string(c.clock->started.size()));
  }
}

}  // namespace orv::measurement
