// The readers of the tables of a measurement file, one per table, each in a
// file of its own. A reader takes the keys it knows from its Section, checks
// each value on its own and stores it in the Measurement; checks across
// tables are made once all are read.
//
// A new table: a reader here and in its own file, one line in the list of
// tables in measurement.cpp, its fields in Measurement, its lines in
// describe.cpp and in the page on the measurement file.
#pragma once

#include <string>

#include "measurement/measurement.h"
#include "measurement/section.h"

namespace orv::measurement {

// A path of the file, as the program opens it: relative to the file's folder.
std::string beside(const Measurement& m, const std::string& path);

void read_counting(Section& t, Measurement& m);
void read_report(Section& t, Measurement& m);
void read_closing(Section& t, Measurement& m);
void read_output(Section& t, Measurement& m);
void read_uncertainty(Section& t, Measurement& m);
void read_model(Section& t, Measurement& m);
void read_decay(Section& t, Measurement& m);
void read_solution(Section& t, Measurement& m);
void read_analysis(Section& t, Measurement& m);
// The times and dead time of [counting], read by read_counting.
void read_counting_clock(Section& t, Measurement& m);
// A date and time with its zone, as text or as a TOML date-time.
UtcTime time_value(const Section& t, std::string_view key, const toml::node& n);

// The checks of the corrections that need the job or the sources file.
void check_corrections(const toml::table& doc, const std::string& file, Measurement& m);

// The checks of [model] that need the chosen nuclide; reads the spectrum
// files (with their SHA-256).
void check_model(const toml::table& doc, const std::string& file, Measurement& m);
// The model alternatives of [uncertainty] against the nuclide, as [model] is.
void check_model_alternatives(const toml::table& doc, const std::string& file, Measurement& m);

}  // namespace orv::measurement
