// The measurement file read in-process: names resolved against the data
// table, paths taken from the file's folder, and every refusal with the
// file, line and column of the value and what was expected.
#include "measurement/measurement.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/ending.h"
#include "run_binary.h"

namespace orv {
namespace {

using orv::testing::ScratchDir;

// A tritium measurement with every file it names beside it.
const std::string kValid =
    "job = \"activity\"\n"
    "nuclide = \"H-3\"\n"
    "scintillator = \"toluene\"\n"
    "statistics = \"binomial\"\n"
    "L = 0.05\n"
    "\n"
    "[counting]\n"
    "sources = \"h3-src.dat\"\n";

class MeasurementFile : public ::testing::Test {
 protected:
  MeasurementFile() : dir_("measurement") {
    for (const char* f : {"DONNE.TAB", "h3-src.dat", "h3-bkg.dat"}) dir_.copy_example(f);
  }
  Measurement read(const std::string& text, const std::string& name = "m.toml") {
    dir_.write(name, text);
    return read_measurement((dir_.path() / name).string());
  }
  // The message of the refusal, with the scratch folder's path left out.
  std::string refusal(const std::string& text) {
    try {
      read(text);
    } catch (const InputError& e) {
      std::string m = e.what();
      const std::string folder = dir_.path().string() + "/";
      for (auto at = m.find(folder); at != std::string::npos; at = m.find(folder)) m.erase(at, folder.size());
      return m;
    }
    return "(accepted)";
  }
  ScratchDir dir_;
};

TEST_F(MeasurementFile, NamesAreMatchedWithoutRegardToCaseAndBlanksAndPathsAreTakenFromTheFilesFolder) {
  const Measurement m = read(
      "job = \" Activity \"\n"
      "nuclide = \"  c-14 \"\n"
      "scintillator = \"PSEUDOCUMENE\"\n"
      "statistics = \"Polya\"\n"
      "L = 0.06\n"
      "[counting]\nbackground = \"h3-bkg.dat\"\nsources = \"h3-src.dat\"\n");
  const std::string folder = dir_.path().string() + "/";
  EXPECT_EQ(m.IEFF, 1);
  EXPECT_EQ(m.nuclide, 2);
  EXPECT_EQ(m.nuclide_entry.NUCL.substr(0, 4), "C-14");
  EXPECT_EQ(m.scintillator, 2);
  EXPECT_TRUE(m.polya);
  EXPECT_EQ(m.L, 0.06);
  EXPECT_EQ(m.table, folder + "DONNE.TAB");
  EXPECT_EQ(m.background, folder + "h3-bkg.dat");
  EXPECT_EQ(m.sources, folder + "h3-src.dat");
  EXPECT_EQ(m.report, folder + "CALC.RES");
}

TEST_F(MeasurementFile, WhatIsLeftOutTakesTheDialoguesDefaults) {
  const Measurement m = read(kValid);
  EXPECT_FALSE(m.kB.has_value());
  EXPECT_FALSE(m.background.has_value());
  EXPECT_FALSE(m.printer);
  EXPECT_EQ(m.printing, 1);
  EXPECT_TRUE(m.final_table);
  EXPECT_TRUE(m.repeat_with_L.empty());
  EXPECT_TRUE(m.eta0.empty());
  EXPECT_TRUE(m.results.empty());
}

TEST_F(MeasurementFile, EntriesMayBeGivenByPositionAndTheTableByAPathFromTheFile) {
  std::filesystem::create_directory(dir_.path() / "data");
  std::filesystem::rename(dir_.path() / "DONNE.TAB", dir_.path() / "data" / "lab.tab");
  const Measurement m = read(
      "job = \"theoretical\"\ntable = \"data/lab.tab\"\nnuclide = 10\nscintillator = 5\n"
      "statistics = \"binomial\"\nkB = [0, 0.01, 0.02, 0.03, 0.04]\nL = 0.05\n[closing]\neta0 = [0.5, 1]\n");
  EXPECT_EQ(m.IEFF, 2);
  EXPECT_EQ(m.table, (dir_.path() / "data" / "lab.tab").string());
  EXPECT_EQ(m.nuclide_entry.NUCL.substr(0, 5), "Cl-36");
  EXPECT_EQ(m.scintillator, 5);
  ASSERT_TRUE(m.kB.has_value());
  EXPECT_EQ((*m.kB)[4], 0.04);
  EXPECT_EQ(m.eta0, (std::vector<double>{0.5, 1.0}));
}

TEST_F(MeasurementFile, ANuclideAddedAtTheTopOfTheTableDoesNotChangeTheOneNamed) {
  const std::string cl36 =
      "job = \"theoretical\"\nnuclide = \"Cl-36\"\nscintillator = \"pseudocumene\"\n"
      "statistics = \"binomial\"\nL = 0.05\n";
  EXPECT_EQ(read(cl36).nuclide, 10);
  // The laboratory's own entry first: the positions move, the name holds.
  std::string table = dir_.read("DONNE.TAB");
  table.replace(0, table.find('\n'), "22");
  table.insert(table.find('\n') + 1, "Lab-1\n  36  17  -1   700.0\n");
  dir_.write("DONNE.TAB", table);
  const Measurement m = read(cl36);
  EXPECT_EQ(m.nuclide, 11);
  EXPECT_EQ(m.nuclide_entry.NUCL.substr(0, 5), "Cl-36");
}

TEST_F(MeasurementFile, CheckShowsTheResolvedEntriesAndTheFiles) {
  const Measurement m = read(kValid);
  std::ostringstream out;
  describe(m, out);
  const std::string folder = dir_.path().string() + "/";
  EXPECT_NE(out.str().find("entry 1, H-3: A = 3, Z = 1"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("entry 1, Toluene + PPO"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("sources       " + folder + "h3-src.dat"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("(the defaults)"), std::string::npos) << out.str();
}

struct Bad {
  const char* what;
  std::string text;
  std::string message;  // a part of the message, place included
};

// The valid file with the line that starts with `key` replaced (or, with an
// empty key, `line` added at the end).
std::string with(const std::string& key, const std::string& line) {
  std::istringstream in(kValid);
  std::string out;
  bool replaced = false;
  for (std::string l; std::getline(in, l);) {
    if (!key.empty() && !replaced && l.rfind(key, 0) == 0) l = line, replaced = true;
    out += l + "\n";
  }
  return key.empty() ? out + line + "\n" : out;
}

// The valid file with `line` at its top.
std::string top(const std::string& line) { return line + "\n" + kValid; }

TEST_F(MeasurementFile, BadFilesAreRefusedWithThePlaceAndWhatWasExpected) {
  const std::vector<Bad> cases = {
      {"a typo in a key", with("nuclide", "nuclid = \"H-3\""),
       "m.toml, line 2, column 1: unknown key \"nuclid\"; the keys at the top of the file are job, statistics"},
      {"a nuclide not in the table", with("nuclide", "nuclide = \"H-4\""),
       "m.toml, line 2, column 11: nuclide: no nuclide of DONNE.TAB is named \"H-4\"; the nuclides are H-3, C-14, "
       "Ni-63"},
      {"a nuclide position past the table", with("nuclide", "nuclide = 22"),
       "m.toml, line 2, column 11: nuclide: expected a position from 1 to 21 in DONNE.TAB, found 22"},
      {"a scintillator text in several descriptions", with("scintillator", "scintillator = \"PPO\""),
       "m.toml, line 3, column 16: scintillator: \"PPO\" is in the descriptions of"},
      {"a scintillator text in none", with("scintillator", "scintillator = \"xylene\""),
       "no scintillator of DONNE.TAB has \"xylene\" in its description; the scintillators are 1) Toluene"},
      {"an unknown job", with("job", "job = \"activty\""),
       "m.toml, line 1, column 7: job: expected \"activity\" or \"theoretical\", found \"activty\""},
      {"statistics not a text", with("statistics", "statistics = 2"),
       "m.toml, line 4, column 14: statistics: expected the photoelectron statistics (a text in quotes), found 2"},
      {"no L", with("L", ""), "m.toml, line 1, column 1: the key L (the scintillation efficiency, about 0.05) is missing"},
      {"L zero", with("L", "L = 0.0"), "m.toml, line 5, column 5: L: expected a scintillation efficiency above zero"},
      {"four kB values", top("kB = [0.006, 0.009, 0.012, 0.015]"),
       "expected five kB values [cm/MeV], found 4"},
      {"a negative kB value", top("kB = [0.006, -0.009, 0.012, 0.015, 0.018]"),
       "m.toml, line 1, column 14: kB: expected kB values of zero or more [cm/MeV], found -0.009"},
      {"a syntax error", with("L", "L = 0.05."), "m.toml, line 5, column"},
      {"a key given twice", top("job = \"theoretical\""), "m.toml, line 2, column"},
      {"a sources file that is not there", with("sources", "sources = \"h3-src.dta\""),
       "m.toml, line 8, column 11: counting.sources: the sources counting file h3-src.dta cannot be opened"},
      {"no sources", with("sources", "background = \"h3-bkg.dat\""),
       "the key sources (the sources counting file) is missing in [counting]"},
      {"an activity job without counting files", kValid.substr(0, kValid.find("[counting]")),
       "the table [counting] (the counting files) is missing"},
      {"counting files for the theoretical job", with("job", "job = \"theoretical\""),
       "m.toml, line 7, column 1: [counting] is not used by the theoretical job"},
      {"a printing option out of range", with("", "[report]\nprinting = 5"),
       "m.toml, line 10, column 12: report.printing: expected the printing option"},
      {"printer and file", with("", "[report]\nprinter = true\nfile = \"x.res\""),
       "report.printer: the report goes to the printer or to a file, not both"},
      {"a report folder that is not there", with("", "[report]\nfile = \"out/x.res\""),
       "the report out/x.res cannot be written: its folder out does not exist"},
      {"an unknown table", with("", "[closng]\nfinal_table = false"),
       "m.toml, line 9, column 2: unknown table [closng]; the tables are [counting], [report], [closing], [output]"},
      {"an unknown key in a table", with("", "[closing]\nfinal = false"),
       "m.toml, line 10, column 1: unknown key \"final\"; the keys in [closing] are repeat_with_L, final_table, eta0"},
      {"eta0 without the final table", with("", "[closing]\nfinal_table = false\neta0 = [0.5]"),
       "closing.eta0 gives rows of the final theoretical table, which final_table = false leaves out"},
      {"a negative L for one more run", with("", "[closing]\nrepeat_with_L = [0.04, -0.05]"),
       "m.toml, line 10, column 24: closing.repeat_with_L: expected scintillation efficiencies L for more runs on the same data "
       "above zero, found -0.05"},
      {"a data table that is not there", top("table = \"lab.tab\""),
       "m.toml, line 1, column 9: the data table lab.tab cannot be opened"},
  };
  for (const Bad& c : cases) {
    const std::string got = refusal(c.text);
    EXPECT_NE(got.find(c.message), std::string::npos) << c.what << "\n  got:      " << got << "\n  expected: "
                                                       << c.message;
  }
}

}  // namespace
}  // namespace orv
