// The kernels of the efficiency model against the model's own loop, bit for
// bit: the vector kernel, the cut-off and EFFIC2 as the run calls it.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "efficiency/efficiency.h"
#include "efficiency/kernel.h"
#include "quenching/quenching.h"
#include "settings/settings.h"
#include "spectrum/spectrum.h"

namespace orv {
namespace {

struct Model {
  double AB, BC, AC, T, D;
  float PHEL;
  bool ok;
};

// The model written out bin by bin with every exponential taken: the
// reference the kernels must reproduce.
Model reference(double ETA1, double ETA2, double ETA3, double PARL, float PAR3, std::int32_t NCAN,
                const Bins& FE, const Bins& SPEB) {
  const double HL = PARL / 0.0032;
  const double PHELK = (ETA1 + ETA2 + ETA3) * HL;
  const double DPAR3 = PAR3 >= 0 ? 1.0 : -1.0;
  const double X2 = DPAR3 / 3;
  const double L[7] = {1 - X2 * ETA1,          1 - X2 * ETA2,          1 - X2 * ETA3,
                       1 - (ETA1 + ETA2) * X2, 1 - (ETA1 + ETA3) * X2, 1 - (ETA2 + ETA3) * X2,
                       1 - (ETA1 + ETA2 + ETA3) * X2};
  Model m{0, 0, 0, 0, 0, 0, true};
  for (double l : L) m.ok = m.ok && l > 0;
  float SPHEL = 0;
  for (std::int32_t I = 1; I <= NCAN; ++I) {
    SPHEL = static_cast<float>(SPHEL + FE(I) * SPEB(I) * PHELK);
    if (!m.ok) continue;
    const double X1 = FE(I) * (DPAR3 * HL);
    double P[7];
    for (int k = 0; k < 7; ++k) P[k] = std::exp(X1 * std::log(L[k]));
    const double PA = P[0], PB = P[1], PC = P[2], PAB = P[3], PAC = P[4], PBC = P[5], PT = P[6];
    m.AB += SPEB(I) * (1 - (PA + PB - PAB));
    m.BC += SPEB(I) * (1 - (PB + PC - PBC));
    m.AC += SPEB(I) * (1 - (PA + PC - PAC));
    m.T += SPEB(I) * (1 - ((PC - PAB - PBC - PAC + PT) + (PA + PB)));
    m.D += SPEB(I) * (1 - (PAB - 2 * PT + PBC + PAC));
  }
  m.PHEL = SPHEL;
  m.ok = m.ok && std::isfinite(m.AB) && std::isfinite(m.BC) && std::isfinite(m.AC) &&
         std::isfinite(m.T) && std::isfinite(m.D);
  return m;
}

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// The kernels' sums at one point from the same factors the model forms.
kernel::ChannelSums sums(kernel::Kernel k, double E1, double E2, double E3, double PARL, float PAR3,
                         std::int32_t NCAN, const Bins& FE, const Bins& SPEB) {
  const double s = PAR3 >= 0 ? 1.0 : -1.0;
  const double X2 = s / 3;
  const double L[7] = {1 - X2 * E1,         1 - X2 * E2,         1 - X2 * E3,
                       1 - (E1 + E2) * X2,  1 - (E1 + E3) * X2,  1 - (E2 + E3) * X2,
                       1 - (E1 + E2 + E3) * X2};
  double Q[7];
  for (int i = 0; i < 7; ++i) Q[i] = std::log(L[i]);
  return k(Q, s * (PARL / 0.0032), NCAN, FE.data(), SPEB.data());
}

std::string differences(const kernel::ChannelSums& a, const Model& r) {
  std::string d;
  const auto one = [&](const char* name, double x, double y) {
    if (bits(x) != bits(y) && !(std::isnan(x) && std::isnan(y)))
      d += std::string(" ") + name + " " + std::to_string(x) + " vs " + std::to_string(y);
  };
  one("AB", a.AB, r.AB);
  one("BC", a.BC, r.BC);
  one("AC", a.AC, r.AC);
  one("T", a.T, r.T);
  one("D", a.D, r.D);
  return d;
}

struct Source {
  std::string name;
  Bins FE, SPEB;
};

// Every nuclide of the shipped table in its first cocktail at kB 0.01 cm/MeV.
const std::vector<Source>& shipped_sources() {
  static const std::vector<Source> all = [] {
    std::vector<Source> v;
    const DataTable table = read_data_table(std::string(ORVANTIS_SOURCE_DIR) + "/examples/DONNE.TAB");
    for (const NuclideEntry& e : table.nuclides) {
      Settings s;
      set_nuclide(s, e);
      set_scintillator(s, table.scintillators.at(0), 1);
      Source src;
      src.name = e.NUCL;
      Bins EB;
      if (SPECTB(s.NA, s.NM, s.ISIGNE, s.EMAX, s.IFORBN, 500, EB, src.SPEB) != nullptr) continue;
      if (FJON(500, EB, 0.01, s.R, s.H, s.RO, s.ZA, s.EJ, src.FE) != nullptr) continue;
      v.push_back(std::move(src));
    }
    return v;
  }();
  return all;
}

// Figures of merit the fits pass through: the start simplex, typical
// results, unequal and extreme ones, a negative one (overflowing
// probabilities) and sums near the end of the logarithms' domain.
struct Point {
  double e1, e2, e3;
};
const Point POINTS[] = {{0.1, 0.01, 0.01}, {0.01, 0.1, 0.01}, {0.01, 0.01, 0.1}, {0.4, 0.4, 0.4},
                        {0.05, 0.045, 0.055}, {0.3, 0.32, 0.28}, {0.9, 0.05, 0.6},  {1e-6, 0.2, 0.5},
                        {0.99, 0.99, 0.99}, {2.5, 0.2, 0.2},   {-0.02, 0.3, 0.3}, {0, 0, 0}};

TEST(ChannelKernels, EveryShippedNuclideGivesTheModelsBits) {
  ASSERT_GE(shipped_sources().size(), 20u);
  const bool vector = kernel::chosen_path() == kernel::Path::avx2;
  if (!vector) std::printf("vector kernel not in use here: the plain kernel alone is checked\n");
  for (const Source& src : shipped_sources())
    for (const Point p : POINTS)
      for (const float PAR3 : {1.0f, -1.0f})
        for (const double PARL : {0.05, 0.8})
          for (const std::int32_t NCAN : {500, 497}) {
            const Model want = reference(p.e1, p.e2, p.e3, PARL, PAR3, NCAN, src.FE, src.SPEB);
            const std::string at = src.name + " at (" + std::to_string(p.e1) + ", " + std::to_string(p.e2) +
                                   ", " + std::to_string(p.e3) + ") PAR3 " + std::to_string(PAR3) +
                                   " PARL " + std::to_string(PARL) + " NCAN " + std::to_string(NCAN);
            Model got;
            got.ok = EFFIC2(p.e1, p.e2, p.e3, PARL, PAR3, NCAN, src.FE, src.SPEB, got.AB, got.BC, got.AC,
                            got.T, got.D, got.PHEL) == nullptr;
            ASSERT_EQ(got.ok, want.ok) << at;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got.PHEL), std::bit_cast<std::uint32_t>(want.PHEL)) << at;
            if (!want.ok) continue;
            EXPECT_EQ(differences({got.AB, got.BC, got.AC, got.T, got.D}, want), "") << "EFFIC2, " << at;
            EXPECT_EQ(differences(sums(kernel::channel_sums_plain, p.e1, p.e2, p.e3, PARL, PAR3, NCAN,
                                       src.FE, src.SPEB), want), "") << "plain, " << at;
            if (vector) {
              EXPECT_EQ(differences(sums(kernel::channel_sums_avx2, p.e1, p.e2, p.e3, PARL, PAR3, NCAN,
                                         src.FE, src.SPEB), want), "") << "vector, " << at;
            }
          }
}

TEST(ChannelKernels, BinsPastTheCutOffGiveProbabilitiesOfExactlyOne) {
  // Bins whose largest exponent steps across -40 in small steps, at unequal
  // and equal figures of merit: where every exponent is below the cut-off,
  // each channel probability of the full formula is 1.0 exactly, and the
  // kernels' sums match the full model over the same bins.
  Bins FE, SPEB;
  const int n = 400;
  for (int I = 1; I <= n; ++I) SPEB(I) = 1.0 / n;
  for (const Point p : {Point{0.3, 0.3, 0.3}, Point{0.9, 0.9, 0.9}, Point{0.05, 1.2, 0.7}, Point{2.9, 0.01, 0.03}}) {
    const double X2 = 1.0 / 3;
    const double L[7] = {1 - X2 * p.e1, 1 - X2 * p.e2, 1 - X2 * p.e3, 1 - (p.e1 + p.e2) * X2,
                         1 - (p.e1 + p.e3) * X2, 1 - (p.e2 + p.e3) * X2, 1 - (p.e1 + p.e2 + p.e3) * X2};
    double Q[7], qmax = -1e300;
    for (int k = 0; k < 7; ++k) qmax = std::fmax(qmax, Q[k] = std::log(L[k]));
    const double HL = 0.05 / 0.0032;
    int past = 0;
    for (int I = 1; I <= n; ++I) {
      FE(I) = (35.0 + 10.0 * I / n) / (-qmax * HL);  // largest exponent from -35 to -45
      const double X1 = FE(I) * HL;
      double P[7];
      bool all_below = true;
      for (int k = 0; k < 7; ++k) {
        const double a = X1 * Q[k];
        all_below = all_below && a < kernel::CUTOFF;
        P[k] = std::exp(a);
      }
      if (!all_below) continue;
      ++past;
      const double PA = P[0], PB = P[1], PC = P[2], PAB = P[3], PAC = P[4], PBC = P[5], PT = P[6];
      EXPECT_EQ(1 - (PA + PB - PAB), 1.0) << I;
      EXPECT_EQ(1 - (PB + PC - PBC), 1.0) << I;
      EXPECT_EQ(1 - (PA + PC - PAC), 1.0) << I;
      EXPECT_EQ(1 - ((PC - PAB - PBC - PAC + PT) + (PA + PB)), 1.0) << I;
      EXPECT_EQ(1 - (PAB - 2 * PT + PBC + PAC), 1.0) << I;
    }
    EXPECT_GT(past, n / 3) << "the cut-off was not reached";
    EXPECT_LT(past, n) << "no bin before the cut-off";
    const Model want = reference(p.e1, p.e2, p.e3, 0.05, 1.0f, n, FE, SPEB);
    ASSERT_TRUE(want.ok);
    EXPECT_EQ(differences(sums(kernel::channel_sums_plain, p.e1, p.e2, p.e3, 0.05, 1.0f, n, FE, SPEB), want), "");
    if (kernel::chosen_path() == kernel::Path::avx2) {
      EXPECT_EQ(differences(sums(kernel::channel_sums_avx2, p.e1, p.e2, p.e3, 0.05, 1.0f, n, FE, SPEB), want), "");
    }
  }
}

TEST(ChannelKernels, TheVectorKernelIsChosenWhereItIsExact) {
  // Where the CPU has the instructions and std::exp is the variant the
  // vector exp copies, the run uses it (unless told not to); elsewhere the
  // plain kernel.
  const bool can = kernel::cpu_has_avx2_fma() && kernel::std_exp_is_fma_variant();
  const char* forced = std::getenv("ORVANTIS_PLAIN_EXP");
  const bool plain_forced = forced && *forced && std::string(forced) != "0";
  EXPECT_EQ(kernel::chosen_path() == kernel::Path::avx2, can && !plain_forced);
}

}  // namespace
}  // namespace orv
