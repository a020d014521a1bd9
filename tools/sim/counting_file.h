// Counting files as the program's counting-data reader takes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::sim {

// Counts of one repetition in the channels AB, BC, AC, T, D.
using Counts = std::array<std::int64_t, 5>;

// The counts of one source, or of the background, at every point.
struct Block {
  float T = 0;           // counting time of one repetition [s]
  std::int32_t NR = 0;   // repetitions per point
  std::vector<Counts> counts;  // point by point, repetition by repetition
};

// One background or sources file. The background file has one block; the
// sources file one per source.
struct CountingFile {
  std::string id;           // at most 14 characters
  std::string nuclide;      // at most 9
  std::string date;         // at most 12
  std::string description;  // at most 80
  std::vector<float> masses;        // [mg], one per source
  std::vector<double> point_values; // one per point, not used by the reader
  std::vector<Block> blocks;
};

// Decimals written for masses, counting times and per-point values.
inline constexpr int MASS_DECIMALS = 4;
inline constexpr int TIME_DECIMALS = 2;
inline constexpr int POINT_DECIMALS = 4;

// The single-precision value the reader takes from `v` written with
// `decimals` decimals: the simulation counts with what the file will say.
float as_written(float v, int decimals);

// The text of the file: the three header lines (the nuclide name in columns
// 1-9 and the date from column 10 on), the numbers of sources and points,
// the masses, the per-point values, then for each block its time and
// repetitions and one line of five counts per repetition. Counts are whole
// numbers in right-justified columns wide enough for the largest of the file.
std::string counting_file_text(const CountingFile& f);

}  // namespace orv::sim
