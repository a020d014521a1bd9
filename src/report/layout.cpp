#include <cstdio>
#include <string>
#include <vector>

#include "core/format.h"
#include "report/report.h"

namespace orv {

namespace {

// The notice of a held slot of source r.
Warning held_notice(const SourceResult& r, const SlotResult& slot, const ModelOptions& m, double L) {
  const std::string given = shown(slot.interpolated_kB, 6);
  const std::string where = "source " + std::to_string(r.number) + ", slot " + std::to_string(slot.slot) + ": ";
  const std::string text =
      slot.slot > ZERO_SLOPE_SLOT && r.slots.size() >= std::size_t(ZERO_SLOPE_SLOT) &&
              r.slots[ZERO_SLOPE_SLOT - 1].kB_held
          ? where + "the zero-slope kB lies outside the kB range, so this bound is taken at its end, " +
                format_fixed(5, slot.kB) + " cm/MeV (the interpolation gave " + given + " cm/MeV)"
          : where + "the interpolated kB " + given + " cm/MeV lies outside the kB range " + format_fixed(5, m.kB_low) +
                " to " + format_fixed(5, m.kB_high) + " cm/MeV; the slot is evaluated at " + format_fixed(5, slot.kB) +
                " cm/MeV";
  return {"kB_held_in_range", r.number, 0, slot.slot, slot.kB, L, text};
}

// What a reader of the results should see of one source: every fit that
// stopped at the iteration limit, every point an interpolation dropped and
// every kB held in the kB range.
void note_warnings(const SourceResult& r, double L, const ModelOptions& m, std::vector<Warning>& warnings) {
  for (const SlotResult& slot : r.slots) {
    for (const DroppedPoint& d : slot.dropped)
      warnings.push_back({"dropped_interpolation_point", r.number, 0, slot.slot, d.kB, L,
                          "the interpolation of the kB value of slot " + std::to_string(slot.slot) +
                              " dropped the point (slope " + format_fixed(5, d.slope_percent) + " %, kB " +
                              format_fixed(5, d.kB) + " cm/MeV): its slope occurs again later"});
    if (slot.kB_held) warnings.push_back(held_notice(r, slot, m, L));
    for (const PointResult& p : slot.points)
      if (p.iteration_limit_reached)
        warnings.push_back(iteration_limit_notice(r.number, p.point, slot.slot, slot.kB, L, p.iterations));
  }
}

// Slots [first, last) of source r as the run prints them, the heading
// before the first slot (none for a source refused on its counting data):
// slot by slot the interpolation warnings on the report, the fit lines on the
// screen, and the tables and the diagram; nothing after a slot that failed.
void put_slots(const Io& io, const Settings& s, const CountingData& cd, const SourceResult& r, std::size_t first,
               std::size_t last) {
  if (first == last) return;
  if (first == 0)
    io.report.put(Record()
                      .slash()
                      .lit(" SOURCE No.")
                      .I(2, r.number)
                      .X(4)
                      .lit("MASS=")
                      .F(9, 4, r.mass_mg)
                      .lit(" mg")
                      .X(3)
                      .lit("COUNTING TIME=")
                      .F(5, 0, r.counting_time_s)
                      .lit(" s")
                      .X(3)
                      .lit("REPETITIONS=")
                      .I(2, r.repetitions));
  for (std::size_t i = first; i < last; ++i) {
    const SlotResult& slot = r.slots[i];
    for (const DroppedPoint& d : slot.dropped) put_dropped_point(io.report, d);
    if (slot.kB_held) io.say(held_notice(r, slot, s.model, s.PARL));
    for (const PointResult& p : slot.points) {
      io.screen.put(fit_record(p.iterations, p.iteration_limit_reached, p.eta[0]));
      // The screen line names neither the source, the point nor kB.
      if (p.iteration_limit_reached) io.say(iteration_limit_notice(r.number, p.point, slot.slot, slot.kB, s.PARL, p.iterations));
    }
    if (!slot.complete) return;
    const std::int32_t NOPRINT = (s.IPRINT == Printing::interpolated_only && slot.slot < s.NKB) ? 0 : 1;
    DESSIN(io.report, io.screen, s.IPRINT, NOPRINT, cd, r.number, slot);
  }
}

}  // namespace

ClassicLayout::ClassicLayout(const Io& io, const Settings& s, const CountingData& cd, std::vector<Warning>& warnings)
    : io_(io), s_(s), cd_(cd), warnings_(warnings) {}

void ClassicLayout::slots_taken(const SourceResult& r, std::size_t first, std::size_t last) {
  put_slots(io_, s_, cd_, r, first, last);
}

void ClassicLayout::source_done(const SourceResult& r, const std::string&) {
  note_warnings(r, s_.PARL, s_.model, warnings_);
}

}  // namespace orv
