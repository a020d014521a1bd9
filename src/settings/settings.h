// Nuclide, scintillator and run settings: the choice of one beta emitter and
// one scintillator from the data table DONNE.TAB, then the calculation
// settings, the kB list and the printing option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/workspace.h"

namespace orv {

// The whole settings routine: choose_from_table, then ask_calculation_settings.
// IEFF is read from `s`; every other value the two halves name is set there.
// Without a path the table is s.table.
void PARAM(Io& io, Settings& s);
void PARAM(Io& io, Settings& s, const std::string& table_path);

// Offers the nuclide entries of the table one by one to the decisions (the
// dialogue shows each and takes it with Y or y) until one is taken, then the
// scintillator entries likewise, and sets NM, NA, ISIGNE, EMAX, IFORBN from
// the nuclide and R, H, RO, ZA, EJ from the scintillator. The report gets the
// name box of the nuclide and the scintillator line. After a list passed
// without a choice the decisions stop the run (the dialogue's stop question)
// or the table is read again from its top (a nuclide already taken stays, its
// entries are passed over unseen).
//
// Throws StopWithMessage (EXIT_MISSING_TABLE) when the table cannot be opened;
// UserStop when the user stops; InputError naming the table and line when the
// table ends before its announced entries, holds a malformed number or a
// negative count, or when the chosen entry holds a value the physics cannot
// take (EMAX not positive, A below 1, Z negative, a scintillator value not
// positive). Unchosen entries are read but not checked.
void choose_from_table(Io& io, Settings& s, const std::string& table_path);

// The entries of the data table as they are read, for programs that choose
// without the dialogue. Each value keeps the place it was read from ("FILE,
// line N") for messages; names and descriptions are cut or padded to 9 and 70
// characters.
struct TableValue {
  float v = 0;
  std::string where;
};
struct NuclideEntry {
  std::string NUCL;
  TableValue A, Z;
  std::int32_t INTER = 0;
  TableValue EMA;
};
struct ScintillatorEntry {
  std::string DAN;
  TableValue RX, HX, ROX, ZAX, EJX;
};
struct DataTable {
  std::vector<NuclideEntry> nuclides;
  std::vector<ScintillatorEntry> scintillators;
};

// Reads the whole table, both lists, with the reading rules of the dialogue.
// Throws InputError when the file cannot be opened, and as choose_from_table
// for a table that ends early, a malformed number or a negative count.
DataTable read_data_table(const std::string& table_path);

// Set NM, NA, ISIGNE, EMAX, IFORBN from a nuclide entry, and R, H, RO, ZA, EJ
// from scintillator entry number I, as the dialogue does for the entry taken
// (nothing goes to the report). Throw InputError naming the table line for a
// value the physics cannot take, as choose_from_table does.
void set_nuclide(Settings& s, const NuclideEntry& e);
void set_scintillator(Settings& s, const ScintillatorEntry& e, std::int32_t I);

// Sets DEL = 1.0E-8 and NCAN (500 in the classic model) and echoes both on
// the report; takes the statistics from the decisions (the dialogue: B or b
// binomial, any other answer Polya) and echoes it; sets NKB = 6 and KB(1..5)
// to the list the decisions take, the defaults offered (the dialogue refuses
// a negative kB, which the quenching model has no meaning for). Slots 6..8 of
// KB are not touched.
// Theoretical-efficiency job: the report gets legend T and no printing option
// is taken. Otherwise IPRINT is taken (the dialogue keeps any integer) and,
// unless it is 2, the report gets legend A.
void ask_calculation_settings(Io& io, Settings& s);

}  // namespace orv
