// Tabulated beta spectra: the reader and the integration over the bins.
#include "spectrum/spectrum.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "core/ending.h"
#include "core/format.h"
#include "core/input.h"

namespace orv {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

// A run of separators counts as one, so "1,,2" gives two fields and an empty column shifts the
// later ones left. The views point into the caller's line and hold only until that text changes.
std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_separator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_separator(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Does not return, so a caller may dereference a parsed value straight after the check that calls
// this.
[[noreturn]] void refuse(const std::string& name, int line, const std::string& message) {
  throw InputError(name + ", line " + std::to_string(line) + ": " + message);
}

// The integral over [a, b] of the density, linear between the rows and 0
// outside them. J is the segment to start looking from; it only moves up, so
// a sweep over ascending intervals costs one pass over the table.
double integral(const SpectrumTable& t, double a, double b, std::size_t& J) {
  const std::size_t n = t.E.size();
  double sum = 0;
  while (J + 1 < n && t.E[J + 1] <= a) ++J;
  // The scan uses its own j and leaves J alone, because a segment that reaches past b is needed
  // again by the interval that starts there.
  for (std::size_t j = J; j + 1 < n && t.E[j] < b; ++j) {
    // Clipping to the segment leaves out whatever part of [a, b] lies before the first row or
    // after the last.
    const double lo = std::max(a, t.E[j]), hi = std::min(b, t.E[j + 1]);
    if (!(hi > lo)) continue;
    const double slope = (t.F[j + 1] - t.F[j]) / (t.E[j + 1] - t.E[j]);
    const double flo = t.F[j] + slope * (lo - t.E[j]);
    const double fhi = t.F[j] + slope * (hi - t.E[j]);
    // The trapezoid is exact for a linear density: with rows (0, 0) and (10, 10), the interval [2,
    // 4] has end values 2 and 4 and adds 2 * 6 / 2 = 6.
    sum += (hi - lo) * (flo + fhi) / 2;
  }
  return sum;
}

}  // namespace

SpectrumTable read_spectrum_table(std::istream& in, const std::string& name, std::int32_t column) {
  if (column < 2)
    throw InputError(name + ": the density column must be 2 or more (column 1 is the energy), not " +
                     std::to_string(column));
  SpectrumTable t;
  t.name = name;
  LineReader lines(in, name);
  std::string text;
  bool rows = false;
  while (lines.next(text)) {
    const int at = lines.line_number();
    const std::vector<std::string_view> v = split(text);
    if (v.empty() || v[0].front() == '#') continue;
    const auto energy = parse_real64(v[0]);
    if (!energy) {
      // Text is taken as a header only until the first line that starts with a number.
      if (!rows) continue;  // a header line
      refuse(name, at, "a row of numbers (energy [keV], density [per keV]) is expected, found \"" +
                           printable(v[0]) + "\"");
    }
    // Set before the row's other checks, so a first numeric line with a bad density is refused and
    // not passed over as a header.
    rows = true;
    if (static_cast<std::int32_t>(v.size()) < column)
      refuse(name, at, "the density column " + std::to_string(column) + " is missing (the row has " +
                           std::to_string(v.size()) + " values)");
    // Columns count from 1 and fields from 0; the size check above keeps this index in range.
    const auto density = parse_real64(v[column - 1]);
    if (!density || !std::isfinite(*density))
      refuse(name, at, "the density \"" + printable(v[column - 1]) + "\" in column " +
                           std::to_string(column) + " is not a number");
    // Comes before the two energy checks below because nan < 0 is false, and the first row has no
    // earlier energy to be compared with.
    if (!std::isfinite(*energy)) refuse(name, at, "the energy \"" + printable(v[0]) + "\" is not a number");
    if (*energy < 0) refuse(name, at, "the energy " + shown(*energy) + " keV is negative");
    // Equal energies are refused too: integral divides by the difference of neighbouring energies.
    if (!t.E.empty() && !(*energy > t.E.back()))
      refuse(name, at, "the energy " + shown(*energy) + " keV is not above the one of the row before (" +
                           shown(t.E.back()) + " keV)");
    if (*density < 0) refuse(name, at, "the density " + shown(*density) + " is negative");
    t.E.push_back(*energy);
    t.F.push_back(*density);
    t.line.push_back(at);
  }
  if (t.E.size() < 2)
    throw InputError(name + ": a spectrum table needs at least two rows of energy and density");
  // Ends as the number of rows up to and including the last positive density, which makes it also
  // the index of the first row of the closing zeros.
  std::size_t last = t.F.size();
  while (last > 0 && !(t.F[last - 1] > 0)) --last;
  if (last == 0) throw InputError(name + ": the density is zero at every tabulated energy");
  const std::size_t n = t.E.size();
  // The endpoint is the first closing zero, or the last row if there is none. Densities 0, 4, 2,
  // 0, 0 at 0, 10, 20, 30, 40 keV give last = 3, endpoint 30 and step 10; without the two zeros
  // the endpoint is 20.
  if (last < n) {
    t.endpoint = t.E[last];
    t.step = t.E[last] - t.E[last - 1];
  } else {
    t.endpoint = t.E[n - 1];
    t.step = t.E[n - 1] - t.E[n - 2];
  }
  return t;
}

SpectrumTable read_spectrum_file(const std::string& path, std::int32_t column) {
  struct stat st {};
  // c_str() would end at an embedded null character and name another path. A directory is refused
  // here because opening one as a stream can succeed on some platforms.
  if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 ||
      S_ISDIR(st.st_mode))
    throw InputError(path + ": the spectrum file cannot be opened");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path + ": the spectrum file cannot be opened");
  return read_spectrum_table(in, path, column);
}

Fault spectrum_from_tables(const std::vector<SpectrumBranch>& branches, float EMAX,
                                 std::int32_t NCAN, Bins& EB, Bins& SPEB) {
  if (NCAN < 1 || NCAN > MAXBIN) return "the number of spectrum bins is not between 1 and 10000";
  if (!(EMAX > 0) || !std::isfinite(EMAX)) return "the maximum beta energy is not a positive number";
  if (branches.empty()) return "no spectrum table is given";
  const double DEM = bin_width_keV(EMAX, NCAN);
  // The upper edge of the last bin, formed as the bin loop forms it, so each total covers the same
  // range as the bins.
  const double top = NCAN * DEM;

  double weight = 0;
  const SpectrumBranch* highest = &branches.front();
  for (const SpectrumBranch& b : branches) {
    if (!(b.intensity > 0) || !std::isfinite(b.intensity))
      return Fault(b.table.name + ": the intensity of the branch, " + shown(b.intensity) +
             ", is not a positive number");
    // With EMAX 100 and a step of 5, an endpoint of 105 passes and 106 is refused.
    if (b.table.endpoint > EMAX + b.table.step)
      return Fault(b.table.name + ": the tabulated spectrum ends at " + shown(b.table.endpoint) +
             " keV, above the maximum beta energy of the nuclide, " + shown(EMAX) +
             " keV, by more than one tabulated step (" + shown(b.table.step) + " keV)");
    if (b.table.endpoint > highest->table.endpoint) highest = &b;
    weight += b.intensity;
  }
  const SpectrumTable& h = highest->table;
  // Only the highest branch has to reach EMAX; the others may end at lower energies.
  if (std::fabs(h.endpoint - EMAX) > h.step)
    return Fault(h.name + ": the tabulated spectrum ends at " + shown(h.endpoint) +
           " keV, more than one tabulated step (" + shown(h.step) +
           " keV) from the maximum beta energy of the nuclide, " + shown(EMAX) + " keV");

  std::vector<double> total(branches.size());
  for (std::size_t k = 0; k < branches.size(); ++k) {
    std::size_t J = 0;
    total[k] = integral(branches[k].table, 0, top, J);
    // The total is a divisor below. This is the last refusal, and EB and SPEB are first written
    // after it.
    if (!(total[k] > 0))
      return Fault(branches[k].table.name + ": no part of the tabulated spectrum lies below the maximum beta energy");
  }

  for (std::int32_t I = 1; I <= NCAN; ++I) SPEB(I) = 0;
  for (std::size_t k = 0; k < branches.size(); ++k) {
    // Dividing by the total cancels the table's own scale; intensities 3 and 1 then give shares of
    // 0.75 and 0.25.
    const double scale = branches[k].intensity / weight / total[k];
    // The segment index belongs to one table and never moves back, so each branch starts again
    // from 0.
    std::size_t J = 0;
    for (std::int32_t I = 1; I <= NCAN; ++I)
      SPEB(I) += scale * integral(branches[k].table, (I - 1) * DEM, I * DEM, J);
  }
  // The shares already add up to 1 apart from rounding, which this last division evens out.
  double SOM = 0;
  for (std::int32_t I = 1; I <= NCAN; ++I) SOM += SPEB(I);
  for (std::int32_t I = 1; I <= NCAN; ++I) {
    EB(I) = (I - 0.5) * DEM;
    SPEB(I) = SPEB(I) / SOM;
  }
  return nullptr;
}

}  // namespace orv
