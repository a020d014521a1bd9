// The point fit solved to convergence by Newton's iteration on the ratios.
#include <cmath>
#include <limits>

#include "efficiency/efficiency.h"

namespace orv {

namespace {

constexpr std::int32_t MAX_STEPS = 100;
constexpr std::int32_t MAX_HALVINGS = 40;
constexpr double STEP_TOLERANCE = 1e-12;  // relative, in every figure of merit
// A chord step that shrinks by less than this from the one before has
// stalled: the kept Jacobian no longer describes the ratios here.
constexpr double CONTRACTION = 0.1;
// Below this relative step the change of the ratios lies too near their
// rounding to refine the Jacobian with.
constexpr double BROYDEN_LEAST = 1e-8;

const char* const UNDEFINED_AT_START =
    "the counting efficiencies are not defined at the start of the iteration, or a ratio there is not finite";
const char* const SINGULAR = "the ratios T/AB, T/BC, T/AC do not depend on the three figures of merit "
                             "independently there (singular Jacobian)";
const char* const NO_DESCENT = "no step along Newton's direction lowers the misfit of the ratios: the "
                               "measured ratios are out of reach of the model";
const char* const TOO_MANY = "Newton's iteration did not converge within 100 steps";

struct Point {
  double x[3];
  double F[3];  // model ratio minus measured
  double misfit;
  ChannelEfficiencies e;
  double CED;
};

class Equations {
 public:
  Equations(std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double PARL, float PAR3, double m1, double m2,
            double m3, ConvergedFit& out)
      : NCAN_(NCAN), FE_(FE), SPEB_(SPEB), PARL_(PARL), PAR3_(PAR3), m_{m1, m2, m3}, out_(out) {}

  // The ratios at p.x into p; false where the model or a ratio is not defined.
  bool at(Point& p) const {
    if (!(p.x[0] > 0 && p.x[1] > 0 && p.x[2] > 0)) return false;
    ++out_.evaluations;
    p.e.defined = channel_efficiencies(p.x[0], p.x[1], p.x[2], PARL_, PAR3_, NCAN_, FE_, SPEB_, p.e.CEAB,
                                       p.e.CEBC, p.e.CEAC, p.e.CET, p.CED) == nullptr;
    if (!p.e.defined) return false;
    return from_ratios(p, p.e.CET / p.e.CEAB, p.e.CET / p.e.CEBC, p.e.CET / p.e.CEAC);
  }

  bool from_ratios(Point& p, double r1, double r2, double r3) const {
    const double r[3] = {r1, r2, r3};
    p.misfit = 0;
    for (int i = 0; i < 3; ++i) {
      p.F[i] = r[i] - m_[i];
      p.misfit += p.F[i] * p.F[i];
    }
    return std::isfinite(p.misfit);
  }

  // Each ratio within the rounding of the model of its measured value.
  bool at_rounding_level(const Point& p) const {
    for (int i = 0; i < 3; ++i)
      if (!(std::fabs(p.F[i]) <= 8 * std::numeric_limits<double>::epsilon() * std::fabs(m_[i]))) return false;
    return true;
  }

  // Forward differences about p, each figure of merit moved by about the root
  // of the rounding of double: the error of the derivative then balances that
  // of the model's rounding.
  bool jacobian(const Point& p, double (&J)[3][3]) const {
    ++out_.jacobians;
    for (int j = 0; j < 3; ++j) {
      Point q = p;
      const double h = 1.4901161193847656e-08 * p.x[j];
      q.x[j] = p.x[j] + h;
      const double step = q.x[j] - p.x[j];  // as represented
      if (!at(q)) return false;
      for (int i = 0; i < 3; ++i) J[i][j] = (q.F[i] - p.F[i]) / step;
    }
    return true;
  }

 private:
  std::int32_t NCAN_;
  const Bins& FE_;
  const Bins& SPEB_;
  double PARL_;
  float PAR3_;
  double m_[3];
  ConvergedFit& out_;
};

// J dx = -F by Gaussian elimination with partial pivoting; false when J is
// singular to working precision.
bool newton_step(const double (&J)[3][3], const double (&F)[3], double (&dx)[3]) {
  double a[3][4];
  double scale = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      a[i][j] = J[i][j];
      scale = std::fmax(scale, std::fabs(J[i][j]));
    }
    a[i][3] = -F[i];
  }
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  for (int c = 0; c < 3; ++c) {
    int pivot = c;
    for (int i = c + 1; i < 3; ++i)
      if (std::fabs(a[i][c]) > std::fabs(a[pivot][c])) pivot = i;
    if (!(std::fabs(a[pivot][c]) > 1e-13 * scale)) return false;
    if (pivot != c)
      for (int j = 0; j < 4; ++j) std::swap(a[c][j], a[pivot][j]);
    for (int i = c + 1; i < 3; ++i) {
      const double f = a[i][c] / a[c][c];
      for (int j = c; j < 4; ++j) a[i][j] -= f * a[c][j];
    }
  }
  for (int i = 2; i >= 0; --i) {
    double s = a[i][3];
    for (int j = i + 1; j < 3; ++j) s -= a[i][j] * dx[j];
    dx[i] = s / a[i][i];
  }
  return std::isfinite(dx[0]) && std::isfinite(dx[1]) && std::isfinite(dx[2]);
}

// Broyden's rank-one refinement of a Jacobian handed over from a nearby
// solution (a rerun's start), from the step p -> q just taken:
// J + (dF - J dx) dx' / (dx' dx) maps that step onto the change of the
// ratios it made. The chord iteration on a Jacobian taken elsewhere then
// contracts faster, at no evaluation of the model; a fit that takes its own
// Jacobian keeps it as taken.
void broyden_update(double (&J)[3][3], const Point& p, const Point& q) {
  double dx[3], dd = 0;
  for (int j = 0; j < 3; ++j) {
    dx[j] = q.x[j] - p.x[j];
    dd += dx[j] * dx[j];
  }
  if (!(dd > 0)) return;
  for (int i = 0; i < 3; ++i) {
    double r = q.F[i] - p.F[i];
    for (int j = 0; j < 3; ++j) r -= J[i][j] * dx[j];
    for (int j = 0; j < 3; ++j) J[i][j] += r * dx[j] / dd;
  }
}

// The largest move of a figure of merit relative to itself.
double relative_step(const double (&dx)[3], const double (&x)[3]) {
  double r = 0;
  for (int i = 0; i < 3; ++i) r = std::fmax(r, std::fabs(dx[i]) / std::fabs(x[i]));
  return r;
}

void finish(const Point& p, double PARL, std::int32_t NCAN, const Bins& FE, const Bins& SPEB, bool photoelectrons,
            ConvergedFit& out) {
  for (int i = 0; i < 3; ++i) out.eta[i] = p.x[i];
  out.CEAB = p.e.CEAB;
  out.CEBC = p.e.CEBC;
  out.CEAC = p.e.CEAC;
  out.CET = p.e.CET;
  out.CED = p.CED;
  out.ratios[0] = p.e.CET / p.e.CEAB;
  out.ratios[1] = p.e.CET / p.e.CEBC;
  out.ratios[2] = p.e.CET / p.e.CEAC;
  if (photoelectrons) out.PHEL = expected_photoelectrons(p.x[0], p.x[1], p.x[2], PARL, NCAN, FE, SPEB);
}

}  // namespace

Fault converge_point(std::int32_t NCAN, const Bins& FE, const Bins& SPEB, double PARL, float PAR3, double TDCR1,
                     double TDCR2, double TDCR3, const NewtonStart& start, ConvergedFit& out) {
  out = ConvergedFit{};
  const Equations eq(NCAN, FE, SPEB, PARL, PAR3, TDCR1, TDCR2, TDCR3, out);
  Point p{};
  for (int i = 0; i < 3; ++i) p.x[i] = start.eta[i];
  if (start.has_ratios) {
    // The efficiencies are needed at the result only; a start that is the
    // result is evaluated once below.
    if (!(p.x[0] > 0 && p.x[1] > 0 && p.x[2] > 0) ||
        !eq.from_ratios(p, start.ratios[0], start.ratios[1], start.ratios[2]))
      return UNDEFINED_AT_START;
    p.e.defined = false;
  } else if (!eq.at(p)) {
    finish(p, PARL, NCAN, FE, SPEB, start.photoelectrons, out);
    return UNDEFINED_AT_START;
  }
  double J[3][3];
  bool fresh;  // J was taken at the current iterate
  if (start.has_jacobian) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) J[i][j] = start.J[i][j];
    fresh = false;
  } else {
    if (!p.e.defined && !eq.at(p)) return UNDEFINED_AT_START;
    if (!eq.jacobian(p, J)) {
      finish(p, PARL, NCAN, FE, SPEB, start.photoelectrons, out);
      return SINGULAR;
    }
    fresh = true;
  }

  const auto done = [&](Point& at) -> Fault {
    if (!at.e.defined && !eq.at(at)) return UNDEFINED_AT_START;
    finish(at, PARL, NCAN, FE, SPEB, start.photoelectrons, out);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out.J[i][j] = J[i][j];
    return nullptr;
  };

  double last_step = std::numeric_limits<double>::infinity();
  for (std::int32_t step = 0; step < MAX_STEPS; ++step) {
    if (eq.at_rounding_level(p)) return done(p);
    double dx[3];
    if (!newton_step(J, p.F, dx)) {
      if (fresh) {
        finish(p, PARL, NCAN, FE, SPEB, start.photoelectrons, out);
        return SINGULAR;
      }
      if ((!p.e.defined && !eq.at(p)) || !eq.jacobian(p, J)) return SINGULAR;
      fresh = true;
      continue;
    }
    const double size = relative_step(dx, p.x);
    if (size <= STEP_TOLERANCE) return done(p);
    // The full step, halved while it leaves the model or raises the misfit.
    Point q{};
    double lambda = 1;
    bool accepted = false;
    for (std::int32_t h = 0; h <= MAX_HALVINGS && !accepted; ++h, lambda /= 2) {
      for (int i = 0; i < 3; ++i) q.x[i] = p.x[i] + lambda * dx[i];
      accepted = eq.at(q) && q.misfit <= p.misfit;
    }
    if (!accepted) {
      if (fresh) {
        finish(p.e.defined ? p : q, PARL, NCAN, FE, SPEB, start.photoelectrons, out);
        return NO_DESCENT;
      }
      // A kept Jacobian may point the wrong way from here.
      if ((!p.e.defined && !eq.at(p)) || !eq.jacobian(p, J)) return SINGULAR;
      fresh = true;
      last_step = std::numeric_limits<double>::infinity();
      continue;
    }
    ++out.iterations;
    lambda *= 2;  // the one taken
    const double taken = size * lambda;
    const bool stalled = lambda < 1 || taken > CONTRACTION * last_step;
    if (start.has_jacobian && taken > BROYDEN_LEAST) broyden_update(J, p, q);
    p = q;
    last_step = taken;
    fresh = false;
    if (stalled && taken > STEP_TOLERANCE) {
      if (!eq.jacobian(p, J)) {
        finish(p, PARL, NCAN, FE, SPEB, start.photoelectrons, out);
        return SINGULAR;
      }
      fresh = true;
      last_step = std::numeric_limits<double>::infinity();
    }
  }
  finish(p, PARL, NCAN, FE, SPEB, start.photoelectrons, out);
  return TOO_MANY;
}

}  // namespace orv
