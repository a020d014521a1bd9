// A beta spectrum from a text table in place of the computed one: corrected
// spectra come from beta-spectrum codes and evaluations as tables of energy
// and probability density.
//
// The table: lines before the first row that do not start with a number are
// headers (titles, a column header line); blank lines and lines starting with
// '#' are skipped anywhere; every other line is a row of numbers separated by
// blanks, tabs, commas or semicolons: the energy [keV] in column 1 and the
// probability density [per keV] in the chosen column, further columns
// ignored. Energies are at least 0 and strictly increasing; densities at
// least 0. Outside the tabulated energies the density is 0; between two rows
// it is linear.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/workspace.h"

namespace orv {

// Reads a table from `in`, taking the density from column COLUMN (>= 2).
// Throws InputError "NAME, line N: ..." for a row it cannot take (a value that
// is not a number, a missing column, a negative density, energies not
// increasing, a line of text among the rows) and "NAME: ..." for a table
// with fewer than two rows or no positive density.
SpectrumTable read_spectrum_table(std::istream& in, const std::string& name, std::int32_t column);

// read_spectrum_table on a file; one that cannot be opened is an InputError.
SpectrumTable read_spectrum_file(const std::string& path, std::int32_t column);

// The branches integrated over the NCAN equal bins of SPECTB from 0 to EMAX
// [keV] (trapezoid between the tabulated points, exact at the bin edges),
// each normalised to 1 and summed by intensity into SPEB (summing to 1),
// with the bin centres in EB as SPECTB sets them.
//
// Returns an empty string on success. Otherwise a message naming the file
// and leaves EB and SPEB as they were: NCAN outside 1..MAXBIN, EMAX not a
// positive finite number, no branch, an intensity that is not a positive
// number, a branch that ends above EMAX by more than its step, a highest
// endpoint farther from EMAX than its step (naming both), or a branch with
// nothing below EMAX.
std::string spectrum_from_tables(const std::vector<SpectrumBranch>& branches, float EMAX,
                                 std::int32_t NCAN, Bins& EB, Bins& SPEB);

}  // namespace orv
