// The model options against the classic model: the bin count and where the
// quenched energy is taken, a spectrum read from a table, a shape factor.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "efficiency/efficiency.h"
#include "equal_merit.h"
#include "quenching/quenching.h"
#include "spectrum/spectrum.h"

namespace orv {
namespace {

using testing::equal_merit_at_tdcr;
using testing::EqualMeritPoint;

// The shipped toluene cocktail.
constexpr float kR = 1.25f, kH = 2.037f, kRO = 0.867f, kZA = 0.5426f, kEJ = 0.0643f;

struct Grid {
  Bins EB, SPEB, FE;
};

// The D efficiency of tritium at kB 0.010 cm/MeV and TDCR 0.668, three
// equal photomultipliers, on NCAN bins.
double tritium_D(std::int32_t NCAN, QuenchedEnergy at, float PAR3) {
  auto g = std::make_unique<Grid>();
  EXPECT_EQ(SPECTB(1, 3, -1, 18.591f, 1, NCAN, g->EB, g->SPEB), nullptr);
  EXPECT_EQ(FJON(NCAN, g->EB, 0.010, kR, kH, kRO, kZA, kEJ, at, g->FE), nullptr);
  EqualMeritPoint p;
  EXPECT_EQ(equal_merit_at_tdcr(0.668, 0.05, PAR3, NCAN, g->FE, g->SPEB, p), nullptr);
  return p.CED;
}

TEST(Bins, CentreValuesConvergeAndUpperEdgesApproachThem) {
  // The upper edge overstates every bin's light by half a bin, so the D
  // efficiency at a given TDCR comes down as bins are added; at the
  // centres it has no such bias and no longer moves.
  for (float PAR3 : {1.0f, PAR3_POISSON}) {
    SCOPED_TRACE(PAR3);
    const double edge500 = tritium_D(500, QuenchedEnergy::upper_edge, PAR3);
    const double edge2000 = tritium_D(2000, QuenchedEnergy::upper_edge, PAR3);
    const double edge8000 = tritium_D(8000, QuenchedEnergy::upper_edge, PAR3);
    const double centre2000 = tritium_D(2000, QuenchedEnergy::centre, PAR3);
    const double centre8000 = tritium_D(8000, QuenchedEnergy::centre, PAR3);
    EXPECT_NEAR(centre2000, centre8000, 1e-4);
    EXPECT_GT(edge500, edge2000);
    EXPECT_GT(edge2000, edge8000);
    EXPECT_GT(edge8000, centre8000);
    // The bias falls like the bin width: a quarter from 2000 to 8000 bins.
    EXPECT_NEAR((edge8000 - centre8000) / (edge2000 - centre8000), 0.25, 0.03);
  }
}

// The computed spectrum written out as a histogram: the density of each
// bin held from just above its lower edge to just below its upper edge.
// C multiplies every bin by hand, at the bin's centre.
std::string histogram(const Bins& SPEB, std::int32_t NCAN, float EMAX, const ShapeFactor& C) {
  const double DEM = bin_width_keV(EMAX, NCAN), eps = 1e-9 * DEM;
  std::ostringstream out;
  out.precision(17);
  out << "Energy [keV]   density [per keV]\n";
  for (std::int32_t I = 1; I <= NCAN; ++I) {
    // The total energy at the bin centre as the spectrum forms it: the
    // endpoint by way of MeV in single precision.
    const double WC = 1 + (I - 0.5) * ((EMAX * double(0.001f) / 0.51099906 + 1) - 1) / NCAN;
    const double f = SPEB(I) / DEM * shape_factor_at(C, WC);
    out << (I - 1) * DEM + eps << ' ' << f << '\n' << I * DEM - eps << ' ' << f << '\n';
  }
  return out.str();
}

struct Nuclide {
  const char* name;
  float NA, NM, EMAX;
  ShapeFactor C;
};

TEST(TabulatedSpectrum, TheComputedSpectrumWrittenOutAndReadBackGivesItsEfficiencies) {
  // Read back as a table, the classic spectrum (and the allowed one with a
  // shape factor applied by hand) gives the efficiencies of the computed
  // one, with the shape-factor option for the second.
  const Nuclide cases[] = {{"H-3", 1, 3, 18.591f, {}},
                           {"C-14", 6, 14, 156.476f, {}},
                           {"Pu-241, its measured factor", 94, 241, 20.8f, {1, -1.9582, 0.96078, 0}},
                           {"Cl-36, a made-up factor", 17, 36, 709.5f, {0.3, 0.4, 0.1, 0.2}}};
  for (const Nuclide& n : cases) {
    SCOPED_TRACE(n.name);
    auto allowed = std::make_unique<Grid>(), shaped = std::make_unique<Grid>(), read = std::make_unique<Grid>();
    ASSERT_EQ(SPECTB(n.NA, n.NM, -1, n.EMAX, 1, 500, allowed->EB, allowed->SPEB), nullptr);
    ASSERT_EQ(SPECTB(n.NA, n.NM, -1, n.EMAX, 1, n.C, 500, shaped->EB, shaped->SPEB), nullptr);
    std::istringstream in(histogram(allowed->SPEB, 500, n.EMAX, n.C));
    SpectrumBranch b;
    b.table = read_spectrum_table(in, n.name, 2);
    ASSERT_EQ(spectrum_from_tables({b}, n.EMAX, 500, read->EB, read->SPEB).reason(), nullptr);
    ASSERT_EQ(FJON(500, shaped->EB, 0.010, kR, kH, kRO, kZA, kEJ, shaped->FE), nullptr);
    for (int I = 1; I <= 500; ++I) ASSERT_EQ(read->EB(I), shaped->EB(I));
    for (float PAR3 : {1.0f, -1.0f, PAR3_POISSON}) {
      for (double e : {0.02, 0.1, 0.5, 0.9}) {
        double a[5], c[5];
        float pa, pc;
        ASSERT_EQ(EFFIC2(e, e, e, 0.05, PAR3, 500, shaped->FE, shaped->SPEB, a[0], a[1], a[2], a[3], a[4], pa), nullptr);
        ASSERT_EQ(EFFIC2(e, e, e, 0.05, PAR3, 500, shaped->FE, read->SPEB, c[0], c[1], c[2], c[3], c[4], pc), nullptr);
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(c[k], a[k], 1e-6) << "channel " << k + 1 << " ETA " << e;
      }
    }
  }
}

}  // namespace
}  // namespace orv
