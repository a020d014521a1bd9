// [closing]: the questions at the end of a run, answered beforehand.
#include "measurement/tables.h"

namespace orv::measurement {

namespace {

// A scintillation efficiency or a figure of merit: the model needs a value
// above zero.
std::vector<double> positive_list(Section& t, std::string_view key, std::string_view what) {
  const auto v = t.reals(key, what);
  if (!v) return {};
  const auto& nodes = *t.table().get(key)->as_array();
  for (std::size_t i = 0; i < v->size(); ++i)
    if (!((*v)[i] > 0))
      t.refuse(key, nodes[i], "expected " + std::string(what) + " above zero, found " + shown((*v)[i]));
  return *v;
}

}  // namespace

void read_closing(Section& t, Measurement& m) {
  m.repeat_with_L = positive_list(t, "repeat_with_L", "scintillation efficiencies L for more runs on the same data");
  if (const auto f = t.flag("final_table", "whether the theoretical table at the mean kB follows the results"))
    m.final_table = *f;
  m.eta0 = positive_list(t, "eta0", "figures of merit ETA0 [photoelectrons/keV] for more theoretical rows");
}

}  // namespace orv::measurement
