// Tabulated beta spectra: the reader's refusals with file and line, and the
// integration over the program's bins.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/ending.h"
#include "spectrum/spectrum.h"

namespace orv {
namespace {

SpectrumTable table(const std::string& text, std::int32_t column = 2) {
  std::istringstream in(text);
  return read_spectrum_table(in, "beta.txt", column);
}

SpectrumBranch branch(const std::string& text, double intensity = 1) {
  SpectrumBranch b;
  b.intensity = intensity;
  b.table = table(text);
  return b;
}

TEST(ReadSpectrumTable, TakesHeadersCommentsSeparatorsAndTheChosenColumn) {
  const SpectrumTable t = table(
      "Beta spectrum of a test nuclide\n"
      "E [keV]   calculated   experimental\n"
      "0, 1.0; 2.0\n"
      "\n"
      "# a comment among the rows\n"
      "5\t3.0 4.0 extra\n"
      "10 0 0\n",
      3);
  EXPECT_EQ(t.E, (std::vector<double>{0, 5, 10}));
  EXPECT_EQ(t.F, (std::vector<double>{2, 4, 0}));
  EXPECT_EQ(t.line, (std::vector<int>{3, 6, 7}));
  EXPECT_EQ(t.endpoint, 10);  // the first energy after the last positive density
  EXPECT_EQ(t.step, 5);
}

TEST(ReadSpectrumTable, RefusesWhatIsNotATableWithFileAndLine) {
  struct Case { std::string text; std::int32_t column; std::string message; };
  const Case cases[] = {
      {"E F\n0 1\n1 x\n", 2, "beta.txt, line 3: the density \"x\" in column 2 is not a number"},
      {"0 1\n1 -0.5\n", 2, "beta.txt, line 2: the density -0.5 is negative"},
      {"0 1\n1 nan\n", 2, "beta.txt, line 2: the density \"nan\" in column 2 is not a number"},
      {"0 1 2\n1 1\n", 3, "beta.txt, line 2: the density column 3 is missing (the row has 2 values)"},
      {"0 1\n2 1\n2 1\n", 2, "beta.txt, line 3: the energy 2 keV is not above the one of the row before (2 keV)"},
      {"-1 1\n2 1\n", 2, "beta.txt, line 1: the energy -1 keV is negative"},
      {"0 1\nend of table\n2 1\n", 2,
       "beta.txt, line 2: a row of numbers (energy [keV], density [per keV]) is expected, found \"end\""},
      {"E F\n0 1\n", 2, "beta.txt: a spectrum table needs at least two rows of energy and density"},
      {"just a title\n", 2, "beta.txt: a spectrum table needs at least two rows of energy and density"},
      {"0 0\n1 0\n", 2, "beta.txt: the density is zero at every tabulated energy"},
      {"0 1\n1 1\n", 1, "beta.txt: the density column must be 2 or more (column 1 is the energy), not 1"},
  };
  for (const Case& c : cases) {
    try {
      table(c.text, c.column);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ReadSpectrumFile, RefusesAFileThatCannotBeOpened) {
  for (const std::string path : {"/nonexistent/beta.txt", "/", ""}) {
    try {
      read_spectrum_file(path, 2);
      ADD_FAILURE() << path;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), path + ": the spectrum file cannot be opened");
    }
  }
}

TEST(SpectrumFromTables, IntegratesExactlyOverTheBins) {
  // A density rising linearly to 10 keV integrates to the difference of
  // the squares of the bin edges; the tabulated points need not fall on the
  // edges. The edges are those of the computed spectrum, EMAX by way of MeV
  // in single precision, so the last one misses 10 keV by parts in 1e8.
  const float EMAX = 10;
  Bins EB, SPEB;
  ASSERT_EQ(spectrum_from_tables({branch("0 0\n3.3 0.33\n10 1\n")}, EMAX, 7, EB, SPEB).reason(), nullptr);
  const double DEM = bin_width_keV(EMAX, 7);
  const double top = std::min(7 * DEM, 10.0);
  for (int I = 1; I <= 7; ++I) {
    const double hi = std::min(I * DEM, 10.0), lo = (I - 1) * DEM;
    EXPECT_NEAR(SPEB(I), (hi * hi - lo * lo) / (top * top), 1e-15) << I;
    EXPECT_EQ(EB(I), (I - 0.5) * DEM);
  }
}

TEST(SpectrumFromTables, SumsBranchesByIntensity) {
  // Each branch normalised on its own, then 0.7 and 0.3 of them.
  const float EMAX = 10;
  Bins EB, a, b, both;
  const SpectrumBranch flat = branch("0 1\n10 1\n"), falling = branch("0 2\n5 0\n");
  ASSERT_EQ(spectrum_from_tables({flat}, EMAX, 5, EB, a).reason(), nullptr);
  ASSERT_EQ(spectrum_from_tables({falling}, 5.0f, 5, EB, b).reason(), nullptr);  // its own endpoint
  SpectrumBranch f7 = flat, g3 = falling;
  f7.intensity = 0.7;
  g3.intensity = 0.3;
  ASSERT_EQ(spectrum_from_tables({f7, g3}, EMAX, 5, EB, both).reason(), nullptr);
  // The falling branch ends at 5 keV: on 5 bins of 2 keV it has 0.64, 0.32,
  // 0.04 in the first three (to the parts in 1e8 by which the bin edges
  // miss the decimal ones).
  const double falling_bins[] = {0.64, 0.32, 0.04, 0, 0};
  double sum = 0;
  for (int I = 1; I <= 5; ++I) {
    EXPECT_NEAR(both(I), 0.7 * 0.2 + 0.3 * falling_bins[I - 1], 1e-7) << I;
    sum += both(I);
  }
  EXPECT_NEAR(sum, 1, 1e-15);
}

TEST(SpectrumFromTables, RefusesWhatDoesNotFitTheNuclideAndLeavesTheBinsAlone) {
  struct Case { std::vector<SpectrumBranch> branches; float EMAX; std::int32_t NCAN; std::string message; };
  const SpectrumBranch to10 = branch("0 1\n9 1\n10 0\n");  // ends at 10 keV, step 1 keV
  const Case cases[] = {
      {{to10}, 12, 500,
       "beta.txt: the tabulated spectrum ends at 10 keV, more than one tabulated step (1 keV) from the "
       "maximum beta energy of the nuclide, 12 keV"},
      {{to10}, 8.5f, 500,
       "beta.txt: the tabulated spectrum ends at 10 keV, above the maximum beta energy of the nuclide, 8.5 "
       "keV, by more than one tabulated step (1 keV)"},
      {{branch("0 1\n10 0\n", 0)}, 10, 500, "beta.txt: the intensity of the branch, 0, is not a positive number"},
      {{branch("0 1\n10 0\n", -1)}, 10, 500, "beta.txt: the intensity of the branch, -1, is not a positive number"},
      {{}, 10, 500, "no spectrum table is given"},
      {{to10}, 10, 0, "the number of spectrum bins is not between 1 and 10000"},
      {{to10}, 10, 10001, "the number of spectrum bins is not between 1 and 10000"},
  };
  for (const Case& c : cases) {
    Bins EB, SPEB;
    EB.fill(-7);
    SPEB.fill(-7);
    EXPECT_EQ(spectrum_from_tables(c.branches, c.EMAX, c.NCAN, EB, SPEB).message(), c.message);
    EXPECT_EQ(EB(1), -7);
    EXPECT_EQ(SPEB(1), -7);
  }
  // Within one step either way is the nuclide's endpoint.
  Bins EB, SPEB;
  EXPECT_EQ(spectrum_from_tables({to10}, 9.2f, 500, EB, SPEB).reason(), nullptr);
  EXPECT_EQ(spectrum_from_tables({to10}, 10.8f, 500, EB, SPEB).reason(), nullptr);
}

}  // namespace
}  // namespace orv
