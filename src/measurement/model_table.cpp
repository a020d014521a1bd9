// [model]: the choices beyond the classic model. Each value is checked on
// its own here; what needs the nuclide (a shape factor's sign on its
// spectrum, a spectrum file's endpoint) is checked once it is chosen.
#include <memory>
#include <string>

#include "core/ending.h"
#include "core/sha256.h"
#include "measurement/tables.h"
#include "spectrum/spectrum.h"

namespace orv::measurement {

namespace {

// One branch of `spectrum`: a file, or an inline table {file, intensity, column}.
SpectrumBranch branch(Section& t, const toml::node& n, const Measurement& m, std::int32_t column) {
  SpectrumBranch b;
  // The caller's column stands unless an inline table gives a `column` of its own below.
  b.column = column;
  if (const auto* file = n.as_string()) {
    b.file = file->get();
  } else if (const auto* table = n.as_table()) {
    // The inline table gets its own Section, so a stray key inside it is refused by finish, and
    // messages name its keys in full, such as model.spectrum.intensity.
    Section s(t.file(), *table, t.key_name("spectrum"));
    const auto file = s.text("file", "the spectrum file");
    if (!file) s.missing("file", "the spectrum file of the branch");
    // missing throws, so `file` holds a value from here on.
    b.file = *file;
    if (const auto intensity = s.real("intensity", "the intensity of the branch")) {
      if (!(*intensity > 0)) s.refuse("intensity", "expected an intensity above zero, found " + shown(*intensity));
      b.intensity = *intensity;
    }
    if (const auto c = s.integer("column", "the density column")) {
      if (*c < 2 || *c > 1000)
        s.refuse("column", "expected a column from 2 to 1000 (1 is the energy), found " + std::to_string(*c));
      // The range test above keeps the value within 2 to 1000, so the narrowing to 32 bits loses
      // nothing.
      b.column = std::int32_t(*c);
    }
    s.finish();
  } else {
    t.refuse("spectrum", n, "expected a spectrum file in quotes or {file = \"...\", intensity = ...}, found " +
                                found(n));
  }
  // One test serves both forms, and it looks at the text as written, before beside turns it into
  // the path to open.
  if (b.file.empty()) t.refuse("spectrum", n, "expected a spectrum file, found \"\"");
  b.file = beside(m, b.file);
  return b;
}

std::string nuclide_name(const NuclideEntry& n) {
  // Trailing spaces are cut so that the name sits well in a message. The loop tests for an empty
  // string first, because back() on one is undefined; a name of spaces alone comes out empty.
  std::string name = n.NUCL;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

// Each key is optional, and one left out leaves its field of m.model as it was. Spectrum files are
// only named here; check_model opens them.
void read_model(Section& t, Measurement& m) {
  ModelOptions& o = m.model;
  if (const auto bins = t.integer("bins", "the number of spectrum bins")) {
    if (*bins < 1 || *bins > MAXBIN)
      t.refuse("bins",
               "expected a number of bins from 1 to " + std::to_string(MAXBIN) + ", found " + std::to_string(*bins));
    o.bins = std::int32_t(*bins);
  }
  if (const auto at = t.text("quenched_energy", "where the quenched energy of a bin is taken")) {
    if (*at == "upper_edge") o.quenched_energy = QuenchedEnergy::upper_edge;
    else if (*at == "centre") o.quenched_energy = QuenchedEnergy::centre;
    else
      t.refuse("quenched_energy",
               "expected \"upper_edge\" or \"centre\", found " + found(*t.table().get("quenched_energy")));
  }
  if (const auto c = t.reals("shape_factor", "the shape factor a0, a1, a2, a3 of a0 + a1 W + a2 W^2 + a3/W")) {
    if (c->size() != 4)
      t.refuse("shape_factor",
               "expected four coefficients a0, a1, a2, a3 of a0 + a1 W + a2 W^2 + a3/W, found " +
                   std::to_string(c->size()));
    o.shape_factor = {(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
  }
  if (const auto r = t.reals("kB_range", "the lowest and highest kB [cm/MeV] of the derived slots")) {
    if (r->size() != 2) t.refuse("kB_range", "expected two kB values [low, high] [cm/MeV], found " + std::to_string(r->size()));
    // Equal ends pass: [0.01, 0.01] is accepted, while [0.02, 0.01] or a negative low is refused.
    if (!((*r)[0] >= 0 && (*r)[0] <= (*r)[1]))
      t.refuse("kB_range", "expected 0 <= low <= high [cm/MeV], found [" + shown((*r)[0]) + ", " + shown((*r)[1]) + "]");
    // Records that a range was given at all, which check_model needs in order to refuse it for the
    // theoretical job.
    o.kB_bounded = true;
    o.kB_low = (*r)[0];
    o.kB_high = (*r)[1];
  }
  // `column` goes with a single file named as a text; a branch table names its own.
  std::int32_t column = 2;
  // Taken before `column`, whose check needs to know whether the spectrum is a plain text. take
  // does not judge the type; branch does that below.
  const toml::node* spectrum = t.take("spectrum");
  if (const auto c = t.integer("column", "the density column of the spectrum file")) {
    if (*c < 2 || *c > 1000)
      t.refuse("column", "expected a column from 2 to 1000 (1 is the energy), found " + std::to_string(*c));
    if (!spectrum || !spectrum->is_string())
      t.refuse("column", "goes with spectrum = \"FILE\"; in a list of branches give each its column");
    column = std::int32_t(*c);
  }
  if (spectrum) {
    if (const auto* list = spectrum->as_array()) {
      if (list->empty()) t.refuse("spectrum", *spectrum, "expected at least one branch, found an empty list");
      // With a list, a `column` key has already been refused, so `column` is still 2 here: a
      // branch written as a plain text reads column 2, and one written as a table may name
      // another.
      for (const toml::node& n : *list) o.spectrum.push_back(branch(t, n, m, column));
    } else {
      o.spectrum.push_back(branch(t, *spectrum, m, column));
    }
    // An identity factor passes beside a spectrum file, since it changes nothing.
    if (!o.shape_factor.identity())
      t.refuse("shape_factor", "applies to the computed spectrum; a spectrum file carries its own shape");
  }
}

// Must run after read_model has filled m.model and after the nuclide entry is chosen, because the
// endpoint comes from that entry. It also completes each branch of m.model.spectrum in place with
// its table and SHA-256.
void check_model(const toml::table& doc, const std::string& file, Measurement& m) {
  const toml::table* model = doc.get("model") ? doc.get("model")->as_table() : nullptr;
  if (!model) return;
  // Dereferences the key's node, so it may be called only for a key the file holds. Each use below
  // is behind a field that read_model sets from that same key.
  const auto at = [&](const char* key) { return place(file, model->get(key)->source()) + ": model." + key + ": "; };
  ModelOptions& o = m.model;
  if (m.job == Job::theoretical && o.kB_bounded)
    throw InputError::at(at("kB_range") + "is not used by the theoretical job, which takes the kB values as listed");
  const float EMAX = m.nuclide_entry.EMA.v;
  if (!o.shape_factor.identity()) {
    double where = 0;
    // The minimum is sought over the spectrum up to the endpoint, and `where` receives the energy
    // at which it lies. A minimum of exactly zero is accepted; only a negative one is refused.
    const double least = shape_factor_minimum(o.shape_factor, EMAX, where);
    if (least < 0)
      throw InputError::at(at("shape_factor") + "the shape factor is negative on the spectrum of " +
                       nuclide_name(m.nuclide_entry) + ": " + shown(least) + " at " + shown(where) + " keV");
  }
  // Without spectrum files there is nothing to read or to try against the endpoint.
  if (o.spectrum.empty()) return;
  for (SpectrumBranch& b : o.spectrum) {
    bool mark = false;
    b.table = read_spectrum_file(b.file, b.column, &b.sha256, &mark);  // its messages name the file and line
    if (mark) m.notices.push_back(byte_order_mark_notice(b.file).text);
  }
  // A trial run: the bins computed into `scratch` are dropped, and only the Fault matters. It
  // shows before the run starts whether the tables fit this endpoint and number of bins.
  auto scratch = std::make_unique<Spectrum>();
  if (const Fault f = spectrum_from_tables(o.spectrum, EMAX, o.bins, scratch->EB, scratch->SPEB); f != nullptr)
    throw InputError::at(at("spectrum") + f.message() + " (" + nuclide_name(m.nuclide_entry) + ")");
}

void check_model_alternatives(const toml::table& doc, const std::string& file, Measurement& m) {
  if (!m.uncertainty || m.uncertainty->model_alternatives.empty()) return;
  // The document is consulted again only for the places of the entries, which the stored
  // alternatives do not carry.
  const toml::array* list = doc.at_path("uncertainty.model_alternatives").as_array();
  if (!list) return;
  const float EMAX = m.nuclide_entry.EMA.v;
  // read_uncertainty stores one alternative per list entry in the same order, so index i means the
  // same entry in both. Testing both sizes keeps either from being overrun.
  for (std::size_t i = 0; i < m.uncertainty->model_alternatives.size() && i < list->size(); ++i) {
    const ModelAlternative& a = m.uncertainty->model_alternatives[i];
    const auto at = [&] { return place(file, (*list)[i].source()) + ": uncertainty.model_alternatives: "; };
    // The alternatives are held to what [model] is held to: a spectrum of the
    // nuclide counted, a shape factor that stays positive on it.
    if (a.kind == ModelAlternative::Kind::shape_factor && !a.shape_factor.identity()) {
      double where = 0;
      const double least = shape_factor_minimum(a.shape_factor, EMAX, where);
      if (least < 0)
        throw InputError::at(at() + "the shape factor is negative on the spectrum of " + nuclide_name(m.nuclide_entry) +
                             ": " + shown(least) + " at " + shown(where) + " keV");
    }
    if (a.kind == ModelAlternative::Kind::spectrum) {
      // The file was already read by `alternative`, so only the trial run is left. It uses the
      // bins of [model], as a spectrum alternative states no number of its own.
      auto scratch = std::make_unique<Spectrum>();
      if (const Fault f = spectrum_from_tables({a.spectrum}, EMAX, m.model.bins, scratch->EB, scratch->SPEB);
          f != nullptr)
        throw InputError::at(at() + f.message() + " (" + nuclide_name(m.nuclide_entry) + ")");
    }
  }
}

}  // namespace orv::measurement
