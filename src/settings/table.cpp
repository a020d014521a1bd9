// The nuclide and scintillator selection from the data table.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "core/ending.h"
#include "core/format.h"
#include "settings/settings.h"

namespace orv {

namespace {

constexpr std::size_t NAME_LENGTH = 9;          // nuclide name NUCL
constexpr std::size_t DESCRIPTION_LENGTH = 70;  // scintillator description DAN

// Used by the dialogue only, where a file that cannot be opened ends the run with its own exit
// code; read_data_table reports the same case as an InputError.
std::unique_ptr<TextFile> open_table(const std::string& path) {
  auto f = TextFile::open(path);
  // A blank of carriage control before the message, which itself begins
  // with a blank on the screen.
  if (!f) throw StopWithMessage{"  *** The DONNE.TAB file do not exist !!!", EXIT_MISSING_TABLE};
  return f;
}

// A number of entries: a count below zero would silently offer nothing.
std::int32_t read_count(TextFile& f, const std::string& what) {
  const std::int32_t n = f.read().int32(what);
  if (n < 0)
    f.refuse("expected " + what + " (a whole number of zero or more), found " + std::to_string(n));
  return n;
}

// Notes the place straight after the number is read, while f still stands there. The range checks
// come later, when the entry is taken, and by then the file may have moved on or been closed.
TableValue real32(TextFile& f, TextFile::Read& r, const std::string& what) {
  TableValue x;
  x.v = r.real32(what);
  x.where = f.where();
  return x;
}

[[noreturn]] void refuse_value(const TableValue& x, const std::string& message) {
  throw InputError(x.where + ": " + message + ", found " + shown(x.v));
}

// An entry is a name line followed by four numbers drawn from one Read. The order of the calls is
// the layout of the file, so swapping two of them would put values into the wrong fields. Ranges
// are not checked here but in set_nuclide, which lets an unused entry hold odd values.
NuclideEntry read_nuclide(TextFile& f, std::int32_t I) {
  const std::string entry = " of nuclide entry " + std::to_string(I);
  NuclideEntry e;
  e.NUCL = f.text(NAME_LENGTH, "the name" + entry);
  TextFile::Read r = f.read();
  e.A = real32(f, r, "the mass number A" + entry);
  e.Z = real32(f, r, "the atomic number Z" + entry);
  e.INTER = r.int32("the decay and shape code" + entry);
  e.EMA = real32(f, r, "the maximum beta energy [keV]" + entry);
  return e;
}

// Same pattern as read_nuclide: a description line, then five numbers whose order is fixed by the
// file.
ScintillatorEntry read_scintillator(TextFile& f, std::int32_t I) {
  const std::string entry = " of scintillator entry " + std::to_string(I);
  ScintillatorEntry e;
  e.DAN = f.text(DESCRIPTION_LENGTH, "the description" + entry);
  TextFile::Read r = f.read();
  e.RX = real32(f, r, "the radius [cm]" + entry);
  e.HX = real32(f, r, "the height [cm]" + entry);
  e.ROX = real32(f, r, "the density [g/cm3]" + entry);
  e.ZAX = real32(f, r, "the ratio Z/A" + entry);
  e.EJX = real32(f, r, "the mean excitation energy [keV]" + entry);
  return e;
}

void take_nuclide(Io& io, Settings& s, const NuclideEntry& e) {
  // Comes before the report, since it throws for unusable values: a refused nuclide leaves no name
  // box behind.
  set_nuclide(s, e);
  io.report.put(Record()
                    .slash().X(1).rep(14, "*")
                    .slash().X(1).lit("*").X(12).lit("*")
                    .slash().X(1).lit("*").A(12, e.NUCL).lit("*")
                    .slash().X(1).lit("*").X(12).lit("*")
                    .slash().X(1).rep(14, "*")
                    .slash());
}

void take_scintillator(Io& io, Settings& s, const ScintillatorEntry& e, std::int32_t I) {
  set_scintillator(s, e, I);
  io.report.put(Record().lit(" Scintillator: ").A(70, e.DAN));
}

// Reads the nuclide list. While `offer` holds, every entry is shown and the
// first one answered Y is taken; entries after it are read unseen. Returns
// whether an entry was taken in this pass.
bool nuclide_list(TextFile& f, Io& io, Settings& s, bool offer) {
  const std::int32_t JB = read_count(f, "the number of nuclide entries");
  bool taken = false;
  for (std::int32_t I = 1; I <= JB; ++I) {
    const NuclideEntry e = read_nuclide(f, I);
    if (!offer || taken) continue;
    if (io.decisions.takes(TableList::nuclides, I, e.NUCL)) {
      take_nuclide(io, s, e);
      taken = true;
    }
  }
  return taken;
}

std::int32_t scintillator_count(TextFile& f) {
  // Length 0 keeps nothing of the line; the call only moves the file past it to the count.
  f.text(0, "the heading line before the scintillator list");
  return read_count(f, "the number of scintillator entries");
}

bool scintillator_list(TextFile& f, Io& io, Settings& s) {
  const std::int32_t JS = scintillator_count(f);
  io.decisions.offering(TableList::scintillators);
  bool taken = false;
  for (std::int32_t I = 1; I <= JS; ++I) {
    const ScintillatorEntry e = read_scintillator(f, I);
    if (taken) continue;
    if (io.decisions.takes(TableList::scintillators, I, e.DAN)) {
      take_scintillator(io, s, e, I);
      taken = true;
    }
  }
  return taken;
}

}  // namespace

void set_nuclide(Settings& s, const NuclideEntry& e) {
  const std::string of = " of " + without_trailing_blanks(e.NUCL);
  // All three checks come before the first assignment, so a refused entry leaves s unchanged. They
  // are written as negated comparisons so that a NaN is refused too.
  if (!(e.EMA.v > 0)) refuse_value(e.EMA, "the maximum beta energy" + of + " must be positive [keV]");
  if (!(e.A.v >= 1)) refuse_value(e.A, "the mass number" + of + " must be 1 or more");
  if (!(e.Z.v >= 0)) refuse_value(e.Z, "the atomic number" + of + " must not be negative");

  s.NUCL = without_trailing_blanks(e.NUCL);
  s.NM = e.A.v;
  s.NA = e.Z.v;
  // One code carries two things: its sign goes to ISIGNE, its magnitude to IFORBN. A code of -2
  // gives -1 and 2, a code of 3 gives 1 and 3; zero counts as positive.
  s.ISIGNE = e.INTER < 0 ? -1 : 1;
  s.EMAX = e.EMA.v;
  // The magnitude of the most negative code does not fit; it is no unique
  // forbidden class either, so it takes the allowed shape like any other.
  s.IFORBN = e.INTER == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
             : e.INTER < 0                                       ? -e.INTER
                                                                 : e.INTER;
}

void set_scintillator(Settings& s, const ScintillatorEntry& e, std::int32_t I) {
  const std::string of = " of scintillator entry " + std::to_string(I);
  const auto positive = [&](const TableValue& x, const std::string& name) {
    if (!(x.v > 0)) refuse_value(x, "the " + name + of + " must be positive");
  };
  positive(e.RX, "radius");
  positive(e.HX, "height");
  positive(e.ROX, "density");
  positive(e.ZAX, "ratio Z/A");
  positive(e.EJX, "mean excitation energy");

  s.DAN = without_trailing_blanks(e.DAN);
  s.R = e.RX.v;
  s.H = e.HX.v;
  s.RO = e.ROX.v;
  s.ZA = e.ZAX.v;
  s.EJ = e.EJX.v;
}

DataTable read_data_table(const std::string& table_path) {
  const auto f = TextFile::open(table_path);
  if (!f) throw InputError("the data table " + table_path + " cannot be opened");
  DataTable t;
  const std::int32_t JB = read_count(*f, "the number of nuclide entries");
  // Entries are appended as they are read, so a count larger than the table ends in a reading
  // error rather than in one large allocation.
  for (std::int32_t I = 1; I <= JB; ++I) t.nuclides.push_back(read_nuclide(*f, I));
  const std::int32_t JS = scintillator_count(*f);
  for (std::int32_t I = 1; I <= JS; ++I) t.scintillators.push_back(read_scintillator(*f, I));
  return t;
}

void choose_from_table(Io& io, Settings& s, const std::string& table_path) {
  bool nuclide_taken = false;
  for (;;) {
    // Every pass reads the table from its top; it is closed at the end of the pass.
    const auto f = open_table(table_path);
    if (!nuclide_taken) {
      io.decisions.offering(TableList::nuclides);
      nuclide_taken = nuclide_list(*f, io, s, true);
      if (!nuclide_taken) {
        io.decisions.none_taken(TableList::nuclides);
        continue;
      }
    } else {
      nuclide_list(*f, io, s, false);
    }
    if (scintillator_list(*f, io, s)) return;
    io.decisions.none_taken(TableList::scintillators);
  }
}

}  // namespace orv
