// The vector exponential against the C library's own exp, bit for bit, and
// its table against the table's definition.
#include <quadmath.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "efficiency/exp_table.h"
#include "efficiency/kernel.h"

namespace orv {
namespace {

using kernel::exp_avx2;

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// Arguments whose exp differs from std::exp, at most `shown` of them in the message.
std::size_t mismatches(const std::vector<double>& x, std::string& shown) {
  std::vector<double> y(x.size());
  exp_avx2(x.data(), y.data(), x.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double want = std::exp(x[i]);
    const bool same = std::isnan(want) ? std::isnan(y[i]) : bits(want) == bits(y[i]);
    if (same) continue;
    if (++n <= 5) {
      char line[160];
      std::snprintf(line, sizeof line, "exp(%a) = %a, std::exp %a\n", x[i], y[i], want);
      shown += line;
    }
  }
  return n;
}

class VectorExp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kernel::cpu_has_avx2_fma()) GTEST_SKIP() << "this CPU has no AVX2 and FMA";
    if (!kernel::std_exp_is_fma_variant()) GTEST_SKIP() << "std::exp here is not the FMA variant";
  }
};

TEST_F(VectorExp, MatchesStdExpOnRandomArguments) {
  std::mt19937_64 gen(20261224);
  std::vector<double> x;
  // The whole range the algorithm has paths for.
  std::uniform_real_distribution<double> wide(-1100.0, 1100.0);
  for (int i = 0; i < 4'000'000; ++i) x.push_back(wide(gen));
  // The model's range: photon numbers times logarithms, from tiny magnitudes
  // to the subnormal results of high-energy bins, spread evenly in log.
  std::uniform_real_distribution<double> magnitude(-60.0, std::log2(760.0));
  for (int i = 0; i < 6'000'001; ++i) x.push_back(-std::exp2(magnitude(gen)));
  std::string shown;
  EXPECT_EQ(mismatches(x, shown), 0u) << shown;
}

TEST_F(VectorExp, MatchesStdExpAroundEveryEdge) {
  // Each side of every path boundary: 2^-54 (1 + x below), 512 (scale with an
  // exponent offset from here), 1024 (the saturated results), the largest
  // finite result, the first subnormal and the last non-zero results; 0.
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> x = {inf, -inf, std::numeric_limits<double>::quiet_NaN(), 0.0, -0.0,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                           std::numeric_limits<double>::denorm_min()};
  for (double edge : {0x1p-54, 512.0, 1024.0, 709.782712893384, 708.3964185322641, 745.1332191019412,
                      744.4400719213812, 0.0}) {
    for (double e : {edge, -edge}) {
      double up = e, down = e;
      for (int k = 0; k < 10'000; ++k) {
        x.push_back(up);
        x.push_back(down);
        up = std::nextafter(up, inf);
        down = std::nextafter(down, -inf);
      }
    }
  }
  std::string shown;
  EXPECT_EQ(mismatches(x, shown), 0u) << shown;
}

TEST_F(VectorExp, PartialGroupsTouchOnlyTheirLanes) {
  for (std::size_t n = 1; n <= 7; ++n) {
    std::vector<double> x(n, -1.5), y(n + 1, 42.0);
    exp_avx2(x.data(), y.data(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(bits(y[i]), bits(std::exp(-1.5))) << n;
    EXPECT_EQ(y[n], 42.0) << "written past the end, n = " << n;
  }
}

TEST(ExpTable, HeadsAreTheNearestDoublesAndTailsTheRemainders) {
  // From quadruple precision (113 bits): the heads exactly, with a margin
  // that rules out a value too near a rounding midpoint; the tails, about
  // 2^-54 in size, only to an ulp (their exact check is the generator's own
  // 300-bit run, the ctest case ExpTable.GeneratedFromItsDefinition).
  using vexp::EXP_TABLE;
  for (int j = 0; j < vexp::EXP_N; ++j) {
    const __float128 exact = exp2q(static_cast<__float128>(j) / vexp::EXP_N);
    const double H = static_cast<double>(exact);
    const std::uint64_t head_bits = EXP_TABLE[2 * j + 1] + (static_cast<std::uint64_t>(j) << 45);
    EXPECT_EQ(head_bits, bits(H)) << "head " << j;
    const __float128 ulp = static_cast<__float128>(std::nextafter(H, 2.0)) - H;
    EXPECT_LT(fabsq(exact - H) / ulp, static_cast<__float128>(0.5 - 1e-6)) << "head " << j;

    const double tail = std::bit_cast<double>(EXP_TABLE[2 * j]);
    const __float128 rest = exact / H - 1;
    const double tulp = std::fabs(std::nextafter(tail, 1.0) - tail);
    EXPECT_LE(std::fabs(static_cast<double>(rest - tail)), tulp) << "tail " << j;
    EXPECT_LT(std::fabs(tail), 0x1p-53) << "tail " << j;
  }
}

}  // namespace
}  // namespace orv
