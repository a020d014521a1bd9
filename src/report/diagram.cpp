#include "report/diagram.h"

#include <string>

#include "report/report.h"
#include "core/fixed.h"
#include "core/record.h"

namespace orv {

namespace {

constexpr std::int32_t LAST_TDCR_CELL = 61;
constexpr std::int32_t MEAN_CELL = 62;

// The scale and the points as the diagram sees them: every value is single
// precision, widened to double only for the arithmetic between them.
struct Scale {
  float MAXY, MINY, MINX, MAXX, DELY, DELX;
  PerPoint<float> X, Y, ERY;
  PerPoint<std::int32_t> M;  // cell of each point
};

void fill_scale(Scale& s, const SlotResult& slot, double ACT, double SIGMA) {
  const std::int32_t NP = static_cast<std::int32_t>(slot.points.size());
  s.MAXY = static_cast<float>(ACT + SIGMA);
  s.MINY = static_cast<float>(ACT - SIGMA);
  s.MINX = 1.0f;
  s.MAXX = 1.0f;
  for (std::int32_t I = 1; I <= NP; ++I) {
    const PointResult& p = slot.points[static_cast<std::size_t>(I - 1)];
    const float Y = static_cast<float>(p.activity);
    const float ERY = static_cast<float>(p.activity_uncertainty);
    const float X = static_cast<float>(p.tdcr);
    const double top = double(Y) + ERY;
    const double bottom = double(Y) - ERY;
    if (top > s.MAXY) s.MAXY = static_cast<float>(top);
    if (bottom < s.MINY) s.MINY = static_cast<float>(bottom);
    if (X < s.MINX) s.MINX = X;
    s.X(I) = X;
    s.Y(I) = Y;
    s.ERY(I) = ERY;
  }
  s.DELY = static_cast<float>((double(s.MAXY) - s.MINY) / 20);
  s.DELX = static_cast<float>((double(s.MAXX) - s.MINX) / 60);
  for (std::int32_t I = 1; I <= NP; ++I) s.M(I) = diagram_column(s.X(I), s.MAXX, s.DELX);
}

// One grid line covering activities AL..AH, point bars first filling blank
// cells only, symbols over anything, so no bar hides a symbol and of two
// points in one cell the later one shows.
std::string grid_line(const Scale& s, std::int32_t NP, double AL, double AH, double ACT,
                      double SIGMA) {
  Fixed<char, DIAGRAM_CELLS> RYS;
  RYS.fill(' ');
  for (std::int32_t I = 1; I <= NP; ++I) {
    const double Y = s.Y(I);
    const double ERY = s.ERY(I);
    const std::int32_t M = s.M(I);
    if (Y + ERY >= AL && Y - ERY <= AH && RYS(M) == ' ') RYS(M) = '!';
    if (AL <= Y && Y <= AH) RYS(M) = point_symbol(I);
  }
  // The mean's band is inclusive like the bars; the mean itself lies in a
  // half-open interval so that it shows on one line only.
  if (ACT + SIGMA >= AL && ACT - SIGMA <= AH) RYS(MEAN_CELL) = '!';
  if (AL <= ACT && ACT < AH) RYS(MEAN_CELL) = '*';
  return std::string(RYS.data(), DIAGRAM_CELLS);
}

void put_headings(Report& report, Screen& screen, bool to_report, std::int32_t IS, double XKB,
                  double ACT, double SIGMA) {
  if (to_report) {
    Record r;
    r.slash().X(1).lit("A [kBq/g]").X(26).lit("ACT =").F(11, 5, ACT).lit(" +-").F(8, 5, SIGMA)
        .lit(" kBq/g");
    report.put(r);
  }
  Record r;
  r.slash().X(1).lit("A [kBq/g]").X(20).lit("SOURCE No. =").I(2, IS).X(10).lit("  kB= ")
      .F(7, 5, XKB).lit(" cm/MeV").slash();
  screen.put(r);
}

// Every fifth line is labelled with its lower bound (in an Fw.d field) before
// the axis "-"; the others show the axis "!" in the same column.
Record grid_record(bool labelled, int w, int d, float AL, const std::string& cells) {
  Record r;
  if (labelled) {
    r.X(1).F(w, d, AL).lit("-");
  } else {
    r.X(w + 1).lit("!");
  }
  r.lit(cells);
  return r;
}

void put_grid(Report& report, Screen& screen, bool to_report, const Scale& s, std::int32_t NP,
              double ACT, double SIGMA) {
  float AL = s.MAXY;
  for (std::int32_t L = 1; L <= DIAGRAM_LINES; ++L) {
    const float AH = AL;
    // Repeated subtraction in single precision: line L ends at MAXY - L*DELY
    // with the rounding of every step, which the labels show.
    AL = static_cast<float>(double(AL) - s.DELY);
    const std::string cells = grid_line(s, NP, AL, AH, ACT, SIGMA);
    const bool labelled = (L - 1) % 5 == 0;
    if (to_report) report.put(grid_record(labelled, 9, 4, AL, cells));
    screen.put(grid_record(labelled, 7, 2, AL, cells));
  }
}

Record& axis_ticks(Record& r) {
  r.lit("!");
  for (int i = 0; i < 4; ++i) r.rep(14, "-").lit("!");
  return r;
}

void put_axis(Report& report, Screen& screen, bool to_report, const Scale& s) {
  // Labels at cells 1, 16, 31, 46 and 61.
  const float ODL = static_cast<float>(15.0 * s.DELX);
  Fixed<float, 5> MINXA;
  for (std::int32_t I = 1; I <= 5; ++I)
    MINXA(I) = static_cast<float>(double(s.MINX) + double(I - 1) * ODL);

  if (to_report) {
    Record r;
    r.X(11);
    axis_ticks(r).slash().X(6);
    for (std::int32_t I = 1; I <= 4; ++I) r.F(7, 3, MINXA(I)).X(8);
    r.F(7, 1, MINXA(5)).slash().X(69).lit("TDCR");
    report.put(r);

    Record d;
    d.lit(" Distance between ").lit("succeeding lines =").F(7, 4, s.DELY).lit(" ,  columns =")
        .F(6, 4, s.DELX);
    report.put(d);
  }
  Record r;
  r.X(9);
  axis_ticks(r).slash().X(5);
  for (std::int32_t I = 1; I <= 4; ++I) r.F(7, 3, MINXA(I)).X(8);
  r.F(7, 3, MINXA(5)).X(1).lit("TDCR");
  screen.put(r);
}

}  // namespace

std::int32_t diagram_column(float X, float MAXX, float DELX) {
  if (DELX == 0) return LAST_TDCR_CELL;
  const double q = (double(MAXX) - X) / DELX;
  // Negative: the point lies above the end of the scale and is drawn at its
  // edge; a TDCR that is not a number has no place and goes there too.
  if (!(q >= 0)) return LAST_TDCR_CELL;
  // The smallest TDCR gives 60 or a hair more or less; nothing lies further left.
  if (q >= 60) return 1;
  return LAST_TDCR_CELL - static_cast<std::int32_t>(q);
}

void draw_diagram(Report& report, Screen& screen, bool to_report, std::int32_t IS, const SlotResult& slot) {
  const std::int32_t NP = static_cast<std::int32_t>(slot.points.size());
  const double XKB = slot.kB, ACT = slot.activity, SIGMA = slot.sigma;
  Scale s;
  fill_scale(s, slot, ACT, SIGMA);
  put_headings(report, screen, to_report, IS, XKB, ACT, SIGMA);
  put_grid(report, screen, to_report, s, NP, ACT, SIGMA);
  put_axis(report, screen, to_report, s);
}

}  // namespace orv
