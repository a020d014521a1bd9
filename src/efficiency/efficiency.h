// The counting-efficiency model of the three-photomultiplier counter and the
// figure-of-merit fit of one counting point: the figures of merit of the three
// photomultipliers at which the computed ratios T/AB, T/BC and T/AC equal the
// measured ones, with the efficiencies there.
//
// Nothing here prints or keeps state, so fits of different points can run side
// by side; the caller lays out each fit's screen line in the order of the points.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/capacities.h"
#include "core/fault.h"
#include "core/model.h"
#include "efficiency/simplex.h"

namespace orv {

// Counting efficiencies of the channels AB, BC, AC, T (triples) and D (logical
// sum of the doubles), averaged over the spectrum, for figures of merit ETA1,
// ETA2, ETA3 of photomultipliers A, B, C and scintillation efficiency PARL.
// An electron of bin I gives N = FE(I) PARL / 0.0032 photons (FE in keV, 3.2 eV
// per photon); each photon gives a photoelectron in A with probability ETA1/3,
// and so on. PAR3 >= 0 selects binomial, PAR3 < 0 Polya photoelectron
// statistics, PAR3 = PAR3_POISSON Poisson: the number of photons of a bin is
// itself Poisson distributed about N, so a group of photomultipliers with
// summed figure of merit E stays dark with probability exp(-N E / 3), the
// limit of both other laws for small E / 3 and large N, defined for every
// E. SPEB(1..NCAN) are the bin weights, summing to 1; 0 <= NCAN <= MAXBIN.
// PHEL is the expected number of photoelectrons in total, summed in single
// precision. A bin with FE(I) = 0 or SPEB(I) = 0 adds nothing.
//
// Returns no fault when every result is a finite number. It returns a fault,
// with PHEL computed as usual and CEAB, CEBC, CEAC, CET, CED set to a quiet NaN
// (which a table prints as asterisks), when the model is not defined at these
// figures of merit: 1 - s E / 3 is not positive for one of the seven sums E of
// figures of merit (each alone, each pair, all three; s = +1 binomial, -1
// Polya; never for Poisson), or a probability leaves the double range (a
// negative figure of merit with many photons).
Fault EFFIC2(double ETA1, double ETA2, double ETA3, double PARL, float PAR3, std::int32_t NCAN,
             const Bins& FE, const Bins& SPEB, double& CEAB, double& CEBC, double& CEAC,
             double& CET, double& CED, float& PHEL);

struct FitResult {
  double ETA1M = 0, ETA2M = 0, ETA3M = 0;         // fitted figures of merit
  double CEAB = 0, CEBC = 0, CEAC = 0, CET = 0, CED = 0;  // EFFIC2 at them
  float PHEL = 0;                                   // expected photoelectrons there
  std::int32_t ITER = 0;          // iterations of the simplex search
  bool iteration_limit = false;   // the search stopped at its limit of 500 iterations
  std::int32_t evaluations = 0;   // EFFIC2 calls, the one at the result included
  // True when the efficiencies at the result are defined, the objective there
  // is a finite number (no channel efficiency of AB, BC or AC is 0, the
  // measured ratios are finite) and CED is not 0: every ratio and activity
  // the caller forms from the result is then finite. A fit that reached the
  // iteration limit can still be finite.
  bool finite = false;
};

// The channel efficiencies already worked out at one set of quenched energies,
// by the figures of merit they were worked out at. The fits of the counting
// points of one kB value start from the same simplex and take the same steps
// until their comparisons part, so many of their model evaluations repeat one
// made before. A hit gives back the very doubles the model gave, so a fit does
// not depend on what the cache holds, on which fit put it there, or on how
// many threads share it.
// What the fit's objective reads of an evaluation (it never reads CED).
struct ChannelEfficiencies {
  double CEAB = 0, CEBC = 0, CEAC = 0, CET = 0;
  bool defined = false;  // channel_efficiencies' return value
};

class EvaluationCache {
 public:
  // Room for about `capacity` evaluations, reserved here once: the fits
  // allocate nothing. Once full it keeps no more and still finds what it holds.
  explicit EvaluationCache(std::size_t capacity);
  ~EvaluationCache();
  EvaluationCache(const EvaluationCache&) = delete;
  EvaluationCache& operator=(const EvaluationCache&) = delete;

  // Safe to call from several threads at once; find takes no lock. Figures
  // of merit match by their bits.
  bool find(const double (&eta)[3], ChannelEfficiencies& out) const;
  void keep(const double (&eta)[3], const ChannelEfficiencies& e);

  std::size_t size() const;
  std::size_t bytes() const;
  // Forgets every evaluation, for fits at other quenched energies; only
  // while no fit uses it.
  void clear();

 private:
  // Written once, by the keep that claimed it, and read only once written.
  enum : std::uint8_t { EMPTY, WRITING, WRITTEN };
  struct alignas(64) Slot {
    std::uint64_t key[3];
    double CEAB, CEBC, CEAC, CET;
    bool defined;
    std::atomic<std::uint8_t> state;
  };
  // Every thread of a run looks here at every evaluation, so a lookup only
  // reads; a keep counts on its shard's line, one of many, so that keeps do
  // not queue on one.
  struct alignas(64) Shard {
    std::atomic<std::size_t> count{0};  // slots claimed, and being claimed
  };
  static constexpr std::size_t SHARDS = 64;

  std::unique_ptr<Shard[]> shards_;
  void* room_ = nullptr;   // zeroed by the system, page by page as the fits first touch it
  std::size_t mapped_ = 0;  // bytes of room_ when mapped (in huge pages) rather than from calloc
  Slot* slots_ = nullptr;  // in room_: a run of mask_ + 1 a shard, open addressing, linear probing, at most half full
  std::size_t mask_ = 0;
  std::size_t limit_ = 0;  // evaluations kept in a shard at most
};

// How many of a fit's first evaluations it keeps in a cache.
inline constexpr std::int32_t CACHED_PER_FIT = 64;

// One fit, without printing: the simplex search (downhill, from a fixed start
// simplex, at most 500 iterations) over the misfit of the ratios, and EFFIC2
// at the centroid of its final simplex. TDCR1..3 are the measured T/AB, T/BC,
// T/AC; DEL the tolerance (1e-8 in every run); NCAN, FE, SPEB, PARL, PAR3 as
// for EFFIC2. `cache`, when given, is shared by fits at the same FE, SPEB,
// NCAN, PARL and PAR3 only; it saves evaluations and changes no result.
FitResult fit_point(std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double TDCR1,
                    double TDCR2, double TDCR3, double DEL, double PARL, float PAR3,
                    EvaluationCache* cache = nullptr);

// EFFIC2 without PHEL, for the fit, which compares only the efficiencies:
// the same results and fault, bit for bit.
Fault channel_efficiencies(double ETA1, double ETA2, double ETA3, double PARL, float PAR3,
                           std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double& CEAB,
                           double& CEBC, double& CEAC, double& CET, double& CED);

// The figure-of-merit fit of one point solved to convergence: Newton's
// iteration on the three equations T/AB = TDCR1, T/BC = TDCR2, T/AC = TDCR3
// in the figures of merit, where the simplex search stops at a tolerance
// loose enough that its start shows in the answer.
//
// Where the iteration starts, and what is already known there. A trial of a
// Monte Carlo propagation starts from the nominal solution and hands over the
// ratios and the Jacobian worked out there, so that its first step costs no
// evaluation of the model.
struct NewtonStart {
  double eta[3] = {0, 0, 0};
  bool has_ratios = false;
  double ratios[3] = {0, 0, 0};  // the model's T/AB, T/BC, T/AC at eta
  bool has_jacobian = false;
  double J[3][3] = {};           // d ratio(i) / d eta(j), near eta
  // PHEL at the solution: the results' points show it; a trial's value
  // does not need it.
  bool photoelectrons = true;
};

struct ConvergedFit {
  double eta[3] = {0, 0, 0};  // the figures of merit of A, B, C at the solution
  double CEAB = 0, CEBC = 0, CEAC = 0, CET = 0, CED = 0;  // channel_efficiencies there
  float PHEL = 0;             // expected photoelectrons there
  double ratios[3] = {0, 0, 0};  // the model's T/AB, T/BC, T/AC there
  double J[3][3] = {};           // the last Jacobian taken, for a start nearby
  std::int32_t iterations = 0;   // Newton steps taken
  std::int32_t jacobians = 0;    // Jacobians worked out by finite differences
  std::int32_t evaluations = 0;  // channel_efficiencies calls
};

// Iterates from `start` (every figure of merit positive) with the Jacobian
// of the ratios by forward differences, taken once at the start (unless
// given) and kept while the steps shrink fast enough (a Jacobian given is
// refined by each step's own change of the ratios, Broyden's update), taken
// again where they stall; a step that increases the misfit is halved until
// it does not. Stops when a step moves no figure of merit by more than 1e-12
// of itself, or when every ratio equals its measured value to within the
// rounding of the model (8 ulps). Returns a fault, with `out` holding the last iterate, when it
// does not converge: the model is not defined at the start, the Jacobian is
// singular, no damped step lowers the misfit, or 100 steps do not suffice.
// Allocates nothing.
Fault converge_point(std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double PARL, float PAR3,
                     double TDCR1, double TDCR2, double TDCR3, const NewtonStart& start,
                     ConvergedFit& out);

// PHEL as EFFIC2 forms it: the expected photoelectrons of the three
// photomultipliers in total, summed in single precision.
float expected_photoelectrons(double ETA1, double ETA2, double ETA3, double PARL, std::int32_t NCAN,
                              const Bins& FE, const Bins& SPEB);

}  // namespace orv
