/*
 * Runs one simulation from the command line to the counting files: the options become a plan, the
 * plan gives the efficiency model of each counting point, and both feed the random counts and the
 * file texts. Those texts are complete before a file is opened, so a refused option or model
 * leaves files from an earlier run as they were. Failures in the steps travel up as exceptions,
 * and their type decides the exit code.
 */
#include "sim/sim.h"

#include <filesystem>
#include <fstream>

#include "core/ending.h"
#include "core/format.h"
#include "sim/simulate.h"

namespace orv::sim {

namespace {

// The program takes the first 14 characters of a typed file name.
constexpr std::size_t TYPED_NAME = 14;

// Closing before the test matters: buffered text may reach the disk only then, and a failure at
// that moment still sets the stream state. Binary mode keeps the line ends as they are in `text`.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  f.close();
  if (!f) throw RunFailure("cannot write " + path);
}

void summary(std::ostream& out, const Plan& p, const std::vector<PointModel>& models) {
  out << "orvantis-sim: " << p.NUCL << ", kB = " << format_fixed(5, p.kB) << " cm/MeV, L = "
      << format_fixed(4, p.settings.PARL) << ", " << statistics_label(p.settings.model.statistics)
      << ", activity " << format_fixed(4, p.activity) << " kBq/g, seed " << p.seed << "\n"
      << " point    ETA0    ETA1    ETA2    ETA3    TDCR   effAB    effT    effD\n";
  for (std::size_t j = 0; j < models.size(); ++j) {
    const Triple& e = p.points[j];
    const PointModel& m = models[j];
    // Points are numbered from 1, as in the error messages. ETA0 is the sum of the three figures
    // of merit, and TDCR is the ratio of triple to double efficiency, CET / CED.
    out << format_I(6, std::int64_t(j + 1)) << format_F(8, 4, e.ETA1 + e.ETA2 + e.ETA3) << format_F(8, 4, e.ETA1)
        << format_F(8, 4, e.ETA2) << format_F(8, 4, e.ETA3) << format_F(8, 4, m.CET / m.CED)
        << format_F(8, 4, m.CEAB) << format_F(8, 4, m.CET) << format_F(8, 4, m.CED) << "\n";
  }
}

}  // namespace

int sim_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    const Options o = parse_options(args);
    if (o.help) {
      out << HELP;
      return 0;
    }
    if (o.version) {
      out << "orvantis-sim " << ORVANTIS_VERSION << "\n"
          << "ORVANTIS simulator: counting files of a TDCR counter simulated from a known truth.\n";
      return 0;
    }
    const Plan p = make_plan(o);
    const std::vector<PointModel> models = point_models(p);
    const std::string sources = counting_file_text(sources_file(p, o, simulate_sources(p, models)));
    const std::string background =
        p.background ? counting_file_text(background_file(p, o, simulate_background(p))) : std::string();

    summary(out, p, models);
    // The background goes first, so if writing the sources then fails, the new background file
    // stays on disk.
    if (p.background) {
      write_file(o.background_file, background);
      out << "wrote " << o.background_file << " (background, " << p.points.size() << " points x "
          << p.background->NREPS << " repetitions)\n";
    }
    write_file(o.sources_file, sources);
    out << "wrote " << o.sources_file << " (" << p.MASS.size() << " sources x " << p.points.size()
        << " points)\n";
    for (const std::string& name : {o.sources_file, o.background_file}) {
      if (name == o.background_file && !p.background) continue;
      if (name.size() > TYPED_NAME)
        err << "orvantis-sim: note: orvantis takes only the first " << TYPED_NAME
            << " characters of a typed file name, and \"" << name << "\" has " << name.size() << "\n";
    }
    return 0;
  } catch (const UsageError& e) {
    err << "orvantis-sim: " << e.what() << "\n";
    return 2;
  } catch (const InputError& e) {
    err << "orvantis-sim: " << e.what() << "\n";
    return 1;
  } catch (const RunFailure& e) {
    err << "orvantis-sim: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace orv::sim
