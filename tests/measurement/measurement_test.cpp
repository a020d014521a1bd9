// The measurement file read in-process: names resolved against the data
// table, paths taken from the file's folder, and every refusal with the
// file, line and column of the value and what was expected.
#include "measurement/measurement.h"

#include <gtest/gtest.h>

#include <sstream>

#include "../run/errors_page.h"
#include "core/ending.h"
#include "core/sha256.h"
#include "measurement_fixture.h"

namespace orv {
namespace {

// Writes small measurement files into a scratch folder, reads them with read_measurement and
// compares either the resulting Measurement or the text of the refusal. Accepted files are checked
// for resolved table entries, full paths, defaults and model options, and for what describe prints
// of them. Refused files are kept in lists of cases, mostly built by changing or adding a line of
// kValid, so the expected line numbers depend on the layout of that text. Files that a case names
// must be written to the folder before the read, since reading the measurement also opens them.
TEST_F(MeasurementFile, NamesAreMatchedWithoutRegardToCaseAndBlanksAndPathsAreTakenFromTheFilesFolder) {
  const Measurement m = read(
      "job = \" Activity \"\n"
      "nuclide = \"  c-14 \"\n"
      "scintillator = \"PSEUDOCUMENE\"\n"
      "statistics = \"Polya\"\n"
      "L = 0.06\n"
      "[counting]\nbackground = \"h3-bkg.dat\"\nsources = \"h3-src.dat\"\n");
  const std::string folder = dir_.path().string() + "/";
  EXPECT_EQ(m.job, Job::activity);
  // Positions count from 1, and C-14 is the second nuclide of the example table. The blanks and
  // the small letter in "  c-14 " have to be ignored to find it.
  EXPECT_EQ(m.nuclide, 2);
  // Only the start of the entry's name is compared, so the test does not depend on what may follow
  // it in the table.
  EXPECT_EQ(m.nuclide_entry.NUCL.substr(0, 4), "C-14");
  EXPECT_EQ(m.scintillator, 2);
  EXPECT_EQ(m.model.statistics, Statistics::polya);
  EXPECT_EQ(m.L, 0.06);
  // The text names neither a table nor a report: DONNE.TAB here and CALC.RES below are defaults,
  // and they too are placed in the folder of the measurement file.
  EXPECT_EQ(m.table, folder + "DONNE.TAB");
  EXPECT_EQ(m.background, folder + "h3-bkg.dat");
  EXPECT_EQ(m.sources, folder + "h3-src.dat");
  EXPECT_EQ(m.report, folder + "CALC.RES");
}

TEST_F(MeasurementFile, LettersOtherThanASCIIAreTakenInCommentsAndTexts) {
  // kValid ends inside [counting], so the `background` line added after it belongs to that table.
  // The accented letters appear in comments and in a file name, where they must come through
  // unchanged.
  const Measurement m = read("# Mesure du 12 mars, opératrice Hélène Dvořák\n" + kValid +
                             "background = 'h3-bkg.dat' # blanc, 10 mL\n[report]\nfile = \"résultats.res\"\n");
  EXPECT_EQ(m.report, (dir_.path() / "résultats.res").string());
  EXPECT_EQ(m.background, (dir_.path() / "h3-bkg.dat").string());
}

// kValid holds only required keys. An optional value left out stays empty rather than zero, which
// keeps "not given" apart from a given 0.
TEST_F(MeasurementFile, WhatIsLeftOutTakesTheDialoguesDefaults) {
  const Measurement m = read(kValid);
  EXPECT_FALSE(m.kB.has_value());
  EXPECT_FALSE(m.background.has_value());
  EXPECT_EQ(m.sink, ReportSink::file);
  EXPECT_EQ(m.printing, Printing::tables_and_diagrams);
  EXPECT_TRUE(m.final_table);
  EXPECT_TRUE(m.repeat_with_L.empty());
  EXPECT_TRUE(m.eta0.empty());
  EXPECT_TRUE(m.results.empty());
}

TEST_F(MeasurementFile, EntriesMayBeGivenByPositionAndTheTableByAPathFromTheFile) {
  // The folder must exist before the rename. Moving the table, instead of copying it, leaves no
  // DONNE.TAB beside the file, so a read that ignored the `table` key could not pass.
  std::filesystem::create_directory(dir_.path() / "data");
  std::filesystem::rename(dir_.path() / "DONNE.TAB", dir_.path() / "data" / "lab.tab");
  // Bare numbers are positions in the table and quoted texts are names; here entry 10 is Cl-36.
  // The job is theoretical, so no [counting] is needed.
  const Measurement m = read(
      "job = \"theoretical\"\ntable = \"data/lab.tab\"\nnuclide = 10\nscintillator = 5\n"
      "statistics = \"binomial\"\nkB = [0, 0.01, 0.02, 0.03, 0.04]\nL = 0.05\n[closing]\neta0 = [0.5, 1]\n");
  EXPECT_EQ(m.job, Job::theoretical);
  EXPECT_EQ(m.table, (dir_.path() / "data" / "lab.tab").string());
  EXPECT_EQ(m.nuclide_entry.NUCL.substr(0, 5), "Cl-36");
  EXPECT_EQ(m.scintillator, 5);
  ASSERT_TRUE(m.kB.has_value());
  // The last of the five values is checked, which shows that the list was read to its end and in
  // order.
  EXPECT_EQ((*m.kB)[4], 0.04);
  EXPECT_EQ(m.eta0, (std::vector<double>{0.5, 1.0}));
}

// A name has to be looked up again in the table at each read. The same text is read before and
// after the table changes: the position goes from 10 to 11 while the entry stays Cl-36.
TEST_F(MeasurementFile, ANuclideAddedAtTheTopOfTheTableDoesNotChangeTheOneNamed) {
  const std::string cl36 =
      "job = \"theoretical\"\nnuclide = \"Cl-36\"\nscintillator = \"pseudocumene\"\n"
      "statistics = \"binomial\"\nL = 0.05\n";
  EXPECT_EQ(read(cl36).nuclide, 10);
  // The laboratory's own entry first: the positions move, the name holds.
  std::string table = dir_.read("DONNE.TAB");
  // The first line of the table is the number of nuclides, raised from 21 to 22 for the added one.
  // Without this the count would no longer match the entries that follow.
  table.replace(0, table.find('\n'), "22");
  // The end of the first line is searched again because the replacement may have changed its
  // length. The new entry takes two lines, the name and then its numbers, directly below the
  // count.
  table.insert(table.find('\n') + 1, "Lab-1\n  36  17  -1   700.0\n");
  // Overwrites the copy in the scratch folder, which the second read then opens; the measurement
  // text itself is unchanged.
  dir_.write("DONNE.TAB", table);
  const Measurement m = read(cl36);
  EXPECT_EQ(m.nuclide, 11);
  EXPECT_EQ(m.nuclide_entry.NUCL.substr(0, 5), "Cl-36");
}

// The description must show what the names were resolved to, with position and table data, and the
// full path of each file, so that a user can see a wrong match. The blanks in the expected texts
// are part of the layout.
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

// One refused file: `what` labels the case in a failure, `text` is the whole file and `message` is
// searched for in the refusal, so it may leave out the start or the end.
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
    // Matches at the start of the line only, and once: "L" finds "L = 0.05". The new text takes
    // the place of the old line, so later lines keep their numbers; an empty `line` leaves a blank
    // one, which is how the case without L is made. A key that no line starts with returns the
    // file unchanged.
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
      // The dialogue takes it (its rows print asterisks): the file is stricter.
      {"an ETA0 of zero", with("", "[closing]\neta0 = [0.6, 0]"),
       "m.toml, line 10, column 14: closing.eta0: expected figures of merit ETA0 [photoelectrons/keV] for more "
       "theoretical rows above zero, found 0"},
      {"a negative L for one more run", with("", "[closing]\nrepeat_with_L = [0.04, -0.05]"),
       "m.toml, line 10, column 24: closing.repeat_with_L: expected scintillation efficiencies L for more runs on the same data "
       "above zero, found -0.05"},
      {"a letter other than ASCII after a value", with("L", "L = 0.05 é"),
       "m.toml, line 5, column 10: Error while parsing key-value pair: expected a comment or whitespace, saw 'é'"},
      {"a key of letters other than ASCII", top("clé = 1"),
       "m.toml, line 1, column 3: Error while parsing key-value pair: expected '=', saw 'é'"},
      {"a letter other than ASCII escaped in a multi-line text", with("job", "job = \"\"\"\\é\"\"\""),
       "m.toml, line 1, column 11: Error while parsing string: unknown escape sequence"},
      {"a data table that is not there", top("table = \"lab.tab\""),
       "m.toml, line 1, column 9: the data table lab.tab cannot be opened"},
  };
  for (const Bad& c : cases) {
    // refusal leaves out the path of the scratch folder, so the expected texts hold wherever that
    // folder is. A file that was accepted gives "(accepted)" and fails the search.
    const std::string got = refusal(c.text);
    EXPECT_NE(got.find(c.message), std::string::npos) << c.what << "\n  got:      " << got << "\n  expected: "
                                                       << c.message;
    // As the program says it, on the page of messages with status 1.
    EXPECT_EQ(orv::testing::unlisted({"orvantis: " + got}, EXIT_FAILURE_INPUT), "") << c.what;
  }
}

TEST_F(MeasurementFile, ModelOptionsAreReadWithTheirSpectrumFiles) {
  // A falling line to tritium's endpoint, with a second density column.
  const std::string table = "E [keV]  calculated  experimental\n0 1 2\n18.591 0 0\n";
  dir_.write("h3-beta.txt", table);
  struct Case {
    const char* what;
    std::string model;
    bool poisson;
    std::int32_t bins;
    QuenchedEnergy at;
    std::vector<std::int32_t> columns;
    std::vector<double> intensities;
  };
  // Each case lists the values expected after the read; empty `columns` and `intensities` mean
  // that no spectrum file is used. A single file counts as one branch of intensity 1, and the
  // column is 2 unless given.
  const Case cases[] = {
      {"nothing: the classic model", "", false, 500, QuenchedEnergy::upper_edge, {}, {}},
      {"Poisson, finer bins at the centres", "[model]\nbins = 10000\nquenched_energy = \"centre\"", true, 10000,
       QuenchedEnergy::centre, {}, {}},
      {"one file, its third column", "[model]\nspectrum = \"h3-beta.txt\"\ncolumn = 3", false, 500,
       QuenchedEnergy::upper_edge, {3}, {1}},
      {"two branches", "[model]\nspectrum = [{file = \"h3-beta.txt\", intensity = 0.98}, {file = \"h3-beta.txt\", "
       "intensity = 0.02, column = 3}]", false, 500, QuenchedEnergy::upper_edge, {2, 3}, {0.98, 0.02}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty model adds only a blank line, so the first case reads kValid with its defaults: 500
    // bins at the upper edge.
    std::string text = with("", c.model);
    // Poisson is chosen by the `statistics` line at the top, not in [model], so the text is built
    // again with that line replaced. `with` ends every line, so the model can follow directly.
    if (c.poisson) text = with("statistics", "statistics = \"Poisson\"") + c.model + "\n";
    const Measurement m = read(text);
    EXPECT_EQ(m.model.statistics, c.poisson ? Statistics::poisson : Statistics::binomial);
    EXPECT_EQ(m.model.bins, c.bins);
    EXPECT_EQ(m.model.quenched_energy, c.at);
    // The loop indexes the branches by the expected columns, so a wrong count has to end the test
    // first.
    ASSERT_EQ(m.model.spectrum.size(), c.columns.size());
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      const SpectrumBranch& b = m.model.spectrum[i];
      EXPECT_EQ(b.file, (dir_.path() / "h3-beta.txt").string());
      EXPECT_EQ(b.column, c.columns[i]);
      EXPECT_EQ(b.intensity, c.intensities[i]);
      // In the row "0 1 2" column 2 holds 1 and column 3 holds 2, hence column minus one. The
      // density is expected as written in the file, not multiplied by the intensity of the branch.
      EXPECT_EQ(b.table.F.front(), c.columns[i] - 1.0);
      // The digest is that of the file's whole text, heading included, so both branches that name
      // this file share it.
      EXPECT_EQ(b.sha256, sha256_hex(table));
    }
  }
  // The four numbers are a0 to a3 of a0 + a1 W + a2 W^2 + a3/W, and the two of kB_range are its
  // low and high ends. Giving the range also sets kB_bounded.
  const Measurement m = read(with("", "[model]\nshape_factor = [1, -1.9582, 0.96078, 0]\nkB_range = [0.005, 0.02]"));
  EXPECT_EQ(m.model.shape_factor.a1, -1.9582);
  EXPECT_EQ(m.model.shape_factor.a2, 0.96078);
  EXPECT_TRUE(m.model.kB_bounded);
  EXPECT_EQ(m.model.kB_low, 0.005);
  EXPECT_EQ(m.model.kB_high, 0.02);
  std::ostringstream out;
  describe(m, out);
  // The signs are printed as part of the numbers, so a negative coefficient reads "+ -1.9582", and
  // a zero term is shown too.
  EXPECT_NE(out.str().find("shape factor  1 + -1.9582 W + 0.96078 W^2 + 0 / W"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("kB range      0.005 to 0.02 cm/MeV"), std::string::npos) << out.str();
}

TEST_F(MeasurementFile, BadModelOptionsAreRefusedWithThePlaceAndWhatWasExpected) {
  dir_.write("h3-beta.txt", "E F\n0 1\n18.591 0\n");
  // Ends 137.885 keV above the 18.591 keV of H-3. The reader allows an excess of one tabulated
  // step, here the last one from 100 to 156.476, or 56.476 keV, so this file is refused.
  dir_.write("c14-beta.txt", "E F\n0 1\n50 1\n100 0.5\n156.476 0\n");
  // The negative density is on the third line of the file, counting the heading, and the message
  // gives that line of the spectrum file instead of a place in m.toml.
  dir_.write("bad-beta.txt", "E F\n0 1\n5 -1\n18.591 0\n");
  const auto model = [](const std::string& lines) { return with("", "[model]\n" + lines); };
  // The theoretical case is cut before [counting], because that job refuses the table and the
  // message about kB_range is the one wanted. Limits are tried just outside: bins at 0 and 10001
  // for 1 to 10000, and column 1, which is the energy.
  const std::vector<Bad> cases = {
      {"a third statistics unknown", with("statistics", "statistics = \"poison\""),
       "m.toml, line 4, column 14: statistics: expected \"binomial\", \"polya\" or \"poisson\", found \"poison\""},
      {"too many bins", model("bins = 10001"),
       "m.toml, line 10, column 8: model.bins: expected a number of bins from 1 to 10000, found 10001"},
      {"no bins", model("bins = 0"), "model.bins: expected a number of bins from 1 to 10000, found 0"},
      {"bins not whole", model("bins = 2000.5"), "model.bins: expected the number of spectrum bins (a whole number)"},
      {"an unknown quenched energy", model("quenched_energy = \"middle\""),
       "m.toml, line 10, column 19: model.quenched_energy: expected \"upper_edge\" or \"centre\", found \"middle\""},
      {"three coefficients", model("shape_factor = [1, -1.9582, 0.96078]"),
       "model.shape_factor: expected four coefficients a0, a1, a2, a3 of a0 + a1 W + a2 W^2 + a3/W, found 3"},
      {"a factor negative on the spectrum", model("shape_factor = [1, -1, 0, 0]"),
       "m.toml, line 10, column 16: model.shape_factor: the shape factor is negative on the spectrum of H-3: "},
      {"a shape factor and a spectrum file", model("spectrum = \"h3-beta.txt\"\nshape_factor = [1, 0.1, 0, 0]"),
       "model.shape_factor: applies to the computed spectrum; a spectrum file carries its own shape"},
      {"a range upside down", model("kB_range = [0.02, 0.005]"),
       "m.toml, line 10, column 12: model.kB_range: expected 0 <= low <= high [cm/MeV], found [0.02, 0.005]"},
      {"a range of one value", model("kB_range = [0.02]"), "expected two kB values [low, high] [cm/MeV], found 1"},
      {"a range for the theoretical job",
       with("job", "job = \"theoretical\"").substr(0, with("job", "job = \"theoretical\"").find("[counting]")) +
           "[model]\nkB_range = [0.005, 0.02]\n",
       "model.kB_range: is not used by the theoretical job"},
      {"a spectrum file that is not there", model("spectrum = \"h3-beat.txt\""),
       "h3-beat.txt: the spectrum file cannot be opened"},
      {"a spectrum file of another nuclide", model("spectrum = \"c14-beta.txt\""),
       "m.toml, line 10, column 12: model.spectrum: c14-beta.txt: the tabulated spectrum ends at 156.476 keV, above the "
       "maximum beta energy of the nuclide, 18.591 keV, by more than one tabulated step (56.476 keV) (H-3)"},
      {"a negative density", model("spectrum = \"bad-beta.txt\""), "bad-beta.txt, line 3: the density -1 is negative"},
      {"a column of the energy", model("spectrum = \"h3-beta.txt\"\ncolumn = 1"),
       "model.column: expected a column from 2 to 1000 (1 is the energy), found 1"},
      {"a column without a file", model("column = 3"), "model.column: goes with spectrum = \"FILE\""},
      {"a branch without a file", model("spectrum = [{intensity = 0.5}]"),
       "the key file (the spectrum file of the branch) is missing in [model.spectrum]"},
      {"a branch of no intensity", model("spectrum = [{file = \"h3-beta.txt\", intensity = 0}]"),
       "model.spectrum.intensity: expected an intensity above zero, found 0"},
      {"a branch with an unknown key", model("spectrum = [{file = \"h3-beta.txt\", weight = 1}]"),
       "unknown key \"weight\"; the keys in [model.spectrum] are file, intensity, column"},
      {"no branch", model("spectrum = []"), "model.spectrum: expected at least one branch, found an empty list"},
      {"a spectrum not a file", model("spectrum = 3"),
       "model.spectrum: expected a spectrum file in quotes or {file = \"...\", intensity = ...}, found 3"},
      {"an unknown key", model("bin = 2000"), "unknown key \"bin\"; the keys in [model] are bins, quenched_energy"},
  };
  for (const Bad& c : cases) {
    const std::string got = refusal(c.text);
    // The whole message and the expected part are both printed on failure, since one changed word
    // is enough to miss the match.
    EXPECT_NE(got.find(c.message), std::string::npos) << c.what << "\n  got:      " << got << "\n  expected: "
                                                       << c.message;
  }
}

}  // namespace
}  // namespace orv
