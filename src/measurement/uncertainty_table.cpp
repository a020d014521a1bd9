// [uncertainty]: the budget of the solution activity, and [[uncertainty.component]]
// the Type B components of the laboratory.
#include <cctype>
#include <cmath>

#include "spectrum/spectrum.h"

#include "measurement/tables.h"

namespace orv::measurement {

namespace {

// Checks which keys go together, then leaves the values to make_component, whose refusal is turned
// into a message at the key concerned.
UserComponent read_component(Section& c) {
  const auto name = c.text("name", "the name of the component");
  if (!name) c.missing("name", "the name of the component");
  if (name->empty()) c.refuse("name", "expected the name of the component, found \"\"");
  // Without `distribution` the law is normal, so a lone half_width_percent is refused just below
  // with a hint to name the distribution.
  const std::string distribution = c.text("distribution", "\"normal\", \"rectangular\" or \"triangular\"").value_or("normal");
  const auto relative = c.real("relative_uncertainty_percent", "a relative standard uncertainty [%]");
  const auto half = c.real("half_width_percent", "the half-width of the distribution [%]");
  const bool normal = distribution == "normal";
  if (normal && half)
    c.refuse("half_width_percent",
             "a half-width needs distribution = \"rectangular\" or \"triangular\"; a normal law takes "
             "relative_uncertainty_percent");
  if (!normal && relative)
    c.refuse("relative_uncertainty_percent", "a " + distribution + " law takes half_width_percent");
  // Chosen once here, so that the missing-key message and the catch below speak of the same key.
  const char* value_key = normal ? "relative_uncertainty_percent" : "half_width_percent";
  const auto value = normal ? relative : half;
  // Past this line `value` holds a number, which the dereference in the make_component call relies
  // on.
  if (!value) c.missing(value_key, normal ? "a relative standard uncertainty [%]" : "the half-width [%]");
  // `inf` is written as TOML's infinity; nothing else that is not finite.
  std::optional<double> dof;
  if (const toml::node* n = c.take("degrees_of_freedom")) {
    // Infinity is caught before real is called, because real refuses whatever is not finite.
    if (const auto* f = n->as_floating_point(); f && f->get() == INFINITE_DOF) dof = INFINITE_DOF;
    else dof = c.real("degrees_of_freedom", "the degrees of freedom (1 or more, or inf)");
  }
  const std::string scope = c.text("applies_to", "\"source\" or \"solution\"").value_or("solution");
  try {
    // An absent degrees_of_freedom counts as infinite.
    return make_component(*name, distribution, *value, dof.value_or(INFINITE_DOF), scope);
  } catch (const UncertaintyError& e) {
    // The value the component refused, by its key.
    const char* key = e.part == ComponentPart::distribution         ? "distribution"
                      : e.part == ComponentPart::scope              ? "applies_to"
                      : e.part == ComponentPart::degrees_of_freedom ? "degrees_of_freedom"
                                                                    : value_key;
    const toml::node* n = c.table().get(key);
    // A refused value may come from a default, with no key in the file; the message then points to
    // the component's table.
    c.refuse(key, n ? *n : static_cast<const toml::node&>(c.table()),
             e.part == ComponentPart::none ? e.what() : e.reason);
  }
}

// A coverage too close to 1 for the trials a propagation may take.
[[noreturn]] void refuse_coverage(Section& t, const char* key, double coverage, double needed,
                                  std::int64_t most) {
  t.refuse(key,
           "a coverage of " + shown(coverage) + " needs " + shown(needed) + " trials, more than the " +
               std::to_string(most) + " a propagation may take; give a coverage further from 1");
}

std::string trimmed_lower(std::string_view s) {
  std::string out;
  for (const char c : s) out += char(std::tolower(static_cast<unsigned char>(c)));
  // A text that is empty or all blanks ends here; otherwise the substr below would start from npos
  // and throw.
  const auto b = out.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return out.substr(b, out.find_last_not_of(" \t") - b + 1);
}

// One alternative: a word, or one choice of [model] written as its line.
ModelAlternative alternative(const Section& t, const toml::node& n, const Measurement& m) {
  const char* const expected =
      "expected \"poisson\", \"binomial\", \"polya\", \"centre\", \"upper_edge\", \"bins = N\", "
      "\"shape_factor = [a0, a1, a2, a3]\" or \"spectrum = FILE\", found ";
  if (!n.is_string()) t.refuse("model_alternatives", n, expected + found(n));
  ModelAlternative a;
  // The text is kept as written, for the file name and the TOML parse below. Only the copy in
  // `word` is lowered and trimmed, so " Poisson " is accepted while "Bins = 100" is not.
  a.text = n.as_string()->get();
  const std::string word = trimmed_lower(a.text);
  using Kind = ModelAlternative::Kind;
  if (word == "poisson" || word == "binomial" || word == "polya") {
    a.kind = Kind::statistics;
    a.statistics = word == "poisson" ? Statistics::poisson : word == "polya" ? Statistics::polya : Statistics::binomial;
    return a;
  }
  if (word == "centre" || word == "upper_edge") {
    a.kind = Kind::quenched_energy;
    a.quenched_energy = word == "centre" ? QuenchedEnergy::centre : QuenchedEnergy::upper_edge;
    return a;
  }
  // "spectrum = FILE": the file as written, quoted or not (a name needs no
  // quotes inside the list's own).
  if (word.rfind("spectrum", 0) == 0) {
    const std::string_view text(a.text);
    const auto eq = text.find('=');
    // Finds what follows the eight letters of "spectrum". In "spectrum = a.txt" that is position
    // 9, the '=' itself, so the text is taken as a file. In "spectrum_x = a.txt" it is the '_' at
    // 8, so the text falls through to the TOML parse.
    const auto key_end = text.find_first_not_of(" \t", text.find_first_not_of(" \t") + 8);
    if (eq != std::string_view::npos && key_end == eq) {
      std::string file(text.substr(eq + 1));
      // If only blanks follow the '=', the first erase removes everything, and the second then
      // does nothing, because npos + 1 wraps to 0. The empty result is refused below.
      file.erase(0, file.find_first_not_of(" \t"));
      file.erase(file.find_last_not_of(" \t") + 1);
      // Quotes go only as a matching pair; the size test keeps a single quote mark from counting
      // as both ends.
      if (file.size() >= 2 && (file.front() == '"' || file.front() == '\'') && file.back() == file.front())
        file = file.substr(1, file.size() - 2);
      if (file.empty())
        t.refuse("model_alternatives", n, "expected the spectrum file after \"spectrum =\", found " + found(n));
      a.kind = Kind::spectrum;
      a.spectrum.file = beside(m, file);
      // Read now, as every file the measurement names; a file that cannot
      // be read is refused where the list names it.
      try {
        // The column is left at the default of SpectrumBranch, as this form has no way to name
        // one.
        a.spectrum.table = read_spectrum_file(a.spectrum.file, a.spectrum.column, &a.spectrum.sha256);
      } catch (const std::exception& e) {
        t.refuse("model_alternatives", n, e.what());
      }
      return a;
    }
  }
  toml::table line;
  try {
    // The reader wants a line's end after a number that ends the text.
    line = toml::parse(a.text + "\n");
  } catch (const toml::parse_error&) {
    t.refuse("model_alternatives", n, expected + found(n));
  }
  // Exactly one key is wanted. A comment alone parses to none, for which begin() could not be
  // dereferenced, and a text with a line break could hold several.
  if (line.size() != 1) t.refuse("model_alternatives", n, expected + found(n));
  // The iterator's pair lives in the iterator: take the key and node out of it.
  const auto at = line.begin();
  const std::string key(at->first.str());
  const toml::node& value = at->second;
  if (key == "bins" && value.is_integer()) {
    const auto bins = value.as_integer()->get();
    if (bins < 1 || bins > MAXBIN)
      t.refuse("model_alternatives", n, "expected a number of bins from 1 to " + std::to_string(MAXBIN) + ", found " +
                                            std::to_string(bins));
    a.kind = Kind::bins;
    a.bins = std::int32_t(bins);
    return a;
  }
  // A list of another length fails this test and gets the general message at the end.
  if (key == "shape_factor" && value.is_array() && value.as_array()->size() == 4) {
    double c[4];
    for (std::size_t i = 0; i < 4; ++i) {
      // value<double> also converts whole numbers, so [1, 0, 0, 0] is accepted.
      const auto v = (*value.as_array())[i].value<double>();
      if (!v || !std::isfinite(*v))
        t.refuse("model_alternatives", n, "expected four numbers a0, a1, a2, a3 of the shape factor, found " + found(n));
      c[i] = *v;
    }
    a.kind = Kind::shape_factor;
    a.shape_factor = {c[0], c[1], c[2], c[3]};
    return a;
  }
  t.refuse("model_alternatives", n, expected + found(n));
}

}  // namespace

// The order of the keys matters: the limits on trials and batches follow from the coverage, and
// the tolerance check needs to know whether a fixed number of trials was given. Everything gathers
// in `o`, which reaches the Measurement only once the whole table has passed.
void read_uncertainty(Section& t, Measurement& m) {
  UncertaintyOptions o;
  if (const auto p = t.real("coverage", "the coverage probability (such as 0.95)")) {
    // Leaving out 1 also keeps the divisions by 1 - p below from dividing by zero.
    if (!(*p > 0 && *p < 1))
      t.refuse("coverage", "expected a coverage probability between 0 and 1 (such as 0.95), found " + shown(*p));
    o.coverage = *p;
  }
  if (const toml::node* n = t.take("monte_carlo_trials")) {
    // The key alone turns the propagation on. "adaptive" leaves `trials` untouched, and a `trials`
    // of 0 is what marks an adaptive run further down.
    o.monte_carlo = true;
    if (const auto* text = n->as_string()) {
      if (text->get() != "adaptive")
        t.refuse("monte_carlo_trials", *n, "expected a number of trials or \"adaptive\", found " + found(*n));
    } else if (const auto* i = n->as_integer()) {
      // At least 100 trials are to fall outside the coverage interval on average: 0.95 needs 100 /
      // 0.05 = 2000 trials, and 0.99 needs 10000.
      const double least = std::ceil(100 / (1 - o.coverage));
      // Tested before the given number: when the least exceeds the most, no number could pass, so
      // the message blames the coverage.
      if (least > double(MAX_TRIALS)) refuse_coverage(t, "monte_carlo_trials", o.coverage, least, MAX_TRIALS);
      if (i->get() > MAX_TRIALS)
        t.refuse("monte_carlo_trials", *n,
                 "expected at most " + std::to_string(MAX_TRIALS) + " trials, found " + found(*n));
      if (!(double(i->get()) >= least))
        t.refuse("monte_carlo_trials", *n,
                 "expected at least " + shown(least) + " trials for a coverage of " + shown(o.coverage) + ", found " +
                     found(*n));
      o.trials = i->get();
    } else {
      t.refuse("monte_carlo_trials", *n, "expected a number of trials or \"adaptive\", found " + found(*n));
    }
  }
  if (const auto tol = t.real("tolerance", "the numerical tolerance of the Monte Carlo results [kBq/g]")) {
    if (!(*tol > 0)) t.refuse("tolerance", "expected a numerical tolerance above 0 kBq/g, found " + shown(*tol));
    if (o.trials > 0)
      t.refuse("tolerance", "a tolerance stops an adaptive propagation; monte_carlo_trials gives a fixed number");
    // A tolerance by itself asks for an adaptive propagation, even without monte_carlo_trials.
    o.monte_carlo = true;
    o.tolerance = *tol;
  }
  // An adaptive propagation runs batches of 100 / (1 - p) trials.
  if (o.monte_carlo && o.trials == 0) {
    const double batch = std::ceil(100 / (1 - o.coverage));
    if (batch > double(MAX_BATCH)) {
      // Either key may have turned the propagation on, and refuse needs one that is present in the
      // file.
      const char* key = t.table().get("monte_carlo_trials") ? "monte_carlo_trials" : "tolerance";
      refuse_coverage(t, key, o.coverage, batch, MAX_BATCH);
    }
  }
  if (const auto seed = t.integer("seed", "the seed of the Monte Carlo generator")) {
    if (*seed < 0) t.refuse("seed", "expected a seed of 0 or more, found " + shown(double(*seed)));
    // The sign was checked first, since a negative seed would wrap to a huge unsigned one.
    o.seed = std::uint64_t(*seed);
  }
  if (const toml::node* n = t.take("model_alternatives")) {
    const toml::array* list = n->as_array();
    if (!list || list->empty())
      t.refuse("model_alternatives", *n, "expected a list of models in quotes, such as [\"poisson\", \"centre\"], found " +
                                             found(*n));
    // One entry is pushed per list element, in order; check_model_alternatives relies on that to
    // find the place of each.
    for (const toml::node& e : *list) o.model_alternatives.push_back(alternative(t, e, m));
  }
  if (const toml::node* n = t.take("component")) {
    const toml::array* list = n->as_array();
    // This also guarantees that each element is a table, so the as_table() in the loop cannot give
    // null.
    if (!list || !list->is_array_of_tables())
      t.refuse("component", *n, "expected components as [[uncertainty.component]] tables, found " + found(*n));
    // Each component read on its own: the first error of every one of them
    // is said, not only the first component's.
    std::size_t index = 0;
    for (const toml::node& e : *list) {
      Section c(t.file(), *e.as_table(), "uncertainty.component");
      // Counted from 1, so the first component is uncertainty.component[1].
      const std::string part = "uncertainty.component[" + std::to_string(++index) + "]";
      const auto one = [&] {
        const UserComponent u = read_component(c);
        c.finish();
        // Names are compared exactly, and only with components already accepted. One that was
        // refused never joins the list, so a later one of the same name is not called a duplicate.
        for (const UserComponent& before : o.components)
          if (before.name == u.name)
            c.refuse("name", "the component \"" + u.name + "\" is given twice");
        o.components.push_back(u);
      };
      if (t.errors()) t.errors()->read_part(part, one);
      else one();
    }
  }
  m.uncertainty = o;
}

}  // namespace orv::measurement
