/*
 * Turns hand-made results into JSON text with results_json, parses the text back and compares it
 * with the structures it came from, so no measurement is computed here. Most tests start from a
 * new fixture_results() and change the few fields they are about, which keeps them independent of
 * each other and of their order. The last test hands several such variants to a Python validator
 * together with the schema from docs. The fixture's counts and positions are written into the
 * expectations, so a change to the fixture has to be followed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "command.h"
#include "fixture.h"
#include "publish/publish.h"
#include "run_binary.h"

namespace orv {
namespace {

using nlohmann::json;
using testing::fixture_results;

// Read from the source tree, so the schema under test is the one kept in docs and not a copy.
const std::string SCHEMA = std::string(ORVANTIS_SOURCE_DIR) + "/docs/results.schema.json";
const std::string VALIDATOR = std::string(ORVANTIS_SOURCE_DIR) + "/tests/publish/validate_results.py";

TEST(ResultsJson, KeepsEveryDoubleExactlyAndSinglesAsTheirShortestDecimal) {
  const Results r = fixture_results();
  const json j = json::parse(results_json(r));
  const json& run = j["runs"][0];
  // Read back, a double is the same double: no rounding for print.
  EXPECT_EQ(run["solution"]["activity"].get<double>(), r.runs[0].solution.activity);
  // Both sides are doubles compared with ==, so a single digit lost in the text would fail here.
  EXPECT_EQ(run["sources"][0]["slots"][0]["points"][0]["tdcr"].get<double>(),
            r.runs[0].sources[0].slots[0].points[0].tdcr);
  // A value this small would become zero if it were written with a fixed number of decimals.
  EXPECT_EQ(run["sources"][0]["slots"][5]["slope_percent"].get<double>(), 1.0e-12);
  // A single value is written as the decimal it was read from, and reads
  // back as the same single value.
  const std::string text = results_json(r);
  // The comma is part of the search: a single widened to double would print further digits after
  // 18.734, and the match would fail. The search also fixes the single space after the colon.
  EXPECT_NE(text.find("\"mass_mg\": 18.734,"), std::string::npos);
  // The cast is needed because the double nearest to 21.052 is not the widened value of 21.052f;
  // compared as doubles the two would differ.
  EXPECT_EQ(static_cast<float>(run["sources"][1]["mass_mg"].get<double>()), 21.052f);
  EXPECT_EQ(static_cast<float>(run["sources"][0]["slots"][0]["points"][1]["photoelectrons"].get<double>()),
            r.runs[0].sources[0].slots[0].points[1].photoelectrons);
}

TEST(ResultsJson, ValueTheModelDoesNotDefineIsNull) {
  const json j = json::parse(results_json(fixture_results()));
  EXPECT_TRUE(j["runs"][0]["conclusions"]["kB_spread_percent"].is_null());
  EXPECT_TRUE(j["theoretical"][0]["kB_values"][0]["rows"][2]["tdcr"].is_null());
  // A bare NaN token would already make json::parse throw, so this search adds the case of one
  // written inside a string.
  EXPECT_EQ(results_json(fixture_results()).find("NaN"), std::string::npos);
}

TEST(ResultsJson, LaysOutRunsTheoreticalTablesAndWarnings) {
  const json j = json::parse(results_json(fixture_results()));
  EXPECT_EQ(j["program"]["name"], "orvantis");
  EXPECT_EQ(j["job"], "activity");
  EXPECT_EQ(j["inputs"]["sources"]["path"], "h3-src.dat");
  EXPECT_EQ(j["inputs"]["nuclide"]["emax_keV"].get<double>(), 18.594);
  const json& src = j["runs"][0]["sources"][1];
  EXPECT_EQ(src["slots"].size(), 8u);
  EXPECT_EQ(src["slots"][2]["points"][1]["iteration_limit_reached"], true);
  EXPECT_EQ(src["slots"][2]["points"][1]["iterations"], 1000);
  EXPECT_EQ(src["slots"][1]["points"][0]["eta"].size(), 3u);
  // The dropped interpolation points of every slot, also gathered per source.
  EXPECT_EQ(src["slots"][5]["dropped_interpolation_points"][0]["kB"].get<double>(), 0.018);
  // Slots are numbered from one in this field, while the array counts from zero: slot 6 here is
  // slots[5] above.
  EXPECT_EQ(src["dropped_interpolation_points"][0]["slot"], 6);
  EXPECT_EQ(j["runs"][0]["conclusions"]["kB_too_high"], json::array({2}));
  // Theoretical rows grouped by kB value, in print order.
  ASSERT_EQ(j["theoretical"][0]["kB_values"].size(), 2u);
  EXPECT_EQ(j["theoretical"][0]["kB_values"][1]["kB"].get<double>(), 0.015);
  EXPECT_EQ(j["theoretical"][0]["kB_values"][1]["rows"].size(), 3u);
  // A warning names where it happened; a plain notice has no place.
  EXPECT_EQ(j["warnings"][0]["kind"], "iteration_limit");
  EXPECT_EQ(j["warnings"][0]["point"], 2);
  // Each part of a place is null on its own, not zero or left out: the second warning lacks a
  // point, the third lacks a source and a kB.
  EXPECT_TRUE(j["warnings"][1]["point"].is_null());
  EXPECT_TRUE(j["warnings"][2]["source"].is_null());
  EXPECT_TRUE(j["warnings"][2]["kB"].is_null());
}

// The hand-made results as a run with model options would leave them: a
// spectrum file, finer bins at their centres, a kB range that held slot 6 of
// source 1.
Results with_options() {
  Results r = fixture_results();
  // The choice is held in both inputs and model, so both are set to keep the results consistent.
  r.inputs.statistics = Statistics::poisson;
  r.model.statistics = Statistics::poisson;
  r.model.bins = 2000;
  r.model.quenched_energy = QuenchedEnergy::centre;
  SpectrumBranch b;
  b.file = "h3-beta.txt";
  b.column = 3;
  b.intensity = 0.98;
  b.sha256 = "cc23456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  r.model.spectrum = {b};
  r.model.kB_bounded = true;
  r.model.kB_low = 0.005;
  r.model.kB_high = 0.02;
  SlotResult& held = r.runs[0].sources[0].slots[5];
  held.kB_held = true;
  // The interpolated 18.99336 lies far above the range's upper end of 0.02, so the slot's kB
  // becomes 0.02 and the interpolated value is kept beside it.
  held.interpolated_kB = 18.99336;
  held.kB = 0.02;
  return r;
}

TEST(ResultsJson, NamesTheModelOptionsAndTheSlotsTheRangeHeld) {
  const json classic = json::parse(results_json(fixture_results()));
  EXPECT_EQ(classic["model"]["classic"], true);
  EXPECT_EQ(classic["model"]["bins"], 500);
  EXPECT_EQ(classic["model"]["quenched_energy"], "upper_edge");
  EXPECT_TRUE(classic["model"]["shape_factor"].is_null());
  EXPECT_TRUE(classic["model"]["kB_range"].is_null());
  // Without a spectrum file the list is empty, whereas an absent shape factor or kB range is null;
  // a reader can loop over the spectrum without a null check.
  EXPECT_EQ(classic["model"]["spectrum"], json::array());
  EXPECT_EQ(classic["runs"][0]["sources"][0]["slots"][5]["kB_held"], false);
  EXPECT_TRUE(classic["runs"][0]["sources"][0]["slots"][5]["interpolated_kB"].is_null());

  const json j = json::parse(results_json(with_options()));
  EXPECT_EQ(j["inputs"]["statistics"], "poisson");
  EXPECT_EQ(j["model"]["classic"], false);
  EXPECT_EQ(j["model"]["bins"], 2000);
  EXPECT_EQ(j["model"]["quenched_energy"], "centre");
  EXPECT_EQ(j["model"]["spectrum"][0]["path"], "h3-beta.txt");
  EXPECT_EQ(j["model"]["spectrum"][0]["column"], 3);
  EXPECT_EQ(j["model"]["spectrum"][0]["intensity"].get<double>(), 0.98);
  EXPECT_EQ(j["model"]["spectrum"][0]["sha256"], "cc23456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  EXPECT_EQ(j["model"]["kB_range"], json::array({0.005, 0.02}));
  const json& slot = j["runs"][0]["sources"][0]["slots"][5];
  EXPECT_EQ(slot["kB_held"], true);
  EXPECT_EQ(slot["interpolated_kB"].get<double>(), 18.99336);
  EXPECT_EQ(slot["kB"].get<double>(), 0.02);

  Results shaped = fixture_results();
  // All four coefficients are expected back, the closing zero included. The library compares
  // integers and floating-point numbers by value, so 1 matches 1.0.
  shaped.model.shape_factor = {1, -1.9582, 0.96078, 0};
  EXPECT_EQ(json::parse(results_json(shaped))["model"]["shape_factor"], json::array({1, -1.9582, 0.96078, 0}));
}

// The fixture's solution and conclusions stay filled in here, so the nulls expected below must
// follow from the run being marked incomplete, not from missing data.
TEST(ResultsJson, RunThatStoppedKeepsItsSourcesWithoutASolution) {
  Results r = fixture_results();
  r.runs[0].complete = false;
  r.runs[0].failure = "source 2: the counting rates are not positive";
  r.runs[0].sources.pop_back();
  // One slot is marked incomplete to show that the flag is written per slot: index 7 reads false
  // while index 6 stays true.
  r.runs[0].sources[0].slots.back().complete = false;
  const json j = json::parse(results_json(r));
  EXPECT_EQ(j["runs"][0]["complete"], false);
  EXPECT_EQ(j["runs"][0]["failure"], "source 2: the counting rates are not positive");
  EXPECT_EQ(j["runs"][0]["sources"][0]["slots"][7]["complete"], false);
  EXPECT_EQ(j["runs"][0]["sources"][0]["slots"][6]["complete"], true);
  EXPECT_EQ(j["runs"][0]["sources"].size(), 1u);
  EXPECT_TRUE(j["runs"][0]["solution"].is_null());
  EXPECT_TRUE(j["runs"][0]["conclusions"].is_null());
}

// The byte e4 followed by a space is not valid UTF-8, which the JSON library's default strict
// output answers with an exception. The check stops after the seven characters before that byte,
// leaving open what is written in its place.
TEST(ResultsJson, DescriptionThatIsNotUtf8IsStillWritten) {
  Results r = fixture_results();
  r.inputs.scintillator.description = "Toluol \xe4 PPO";  // Latin-1, as an old table may hold
  const json j = json::parse(results_json(r));
  EXPECT_EQ(j["inputs"]["scintillator"]["description"].get<std::string>().substr(0, 7), "Toluol ");
}

TEST(ResultsJson, FileThatCannotBeWrittenIsAnErrorNamingIt) {
  testing::ScratchDir dir("json-unwritable");
  // A regular file stands where the path needs a folder, so opening fails even for root, whom
  // permission bits would not stop.
  dir.write("counts.dat", "a file, not a folder");
  const std::string path = (dir.path() / "counts.dat" / "results.json").string();
  try {
    write_results_json(fixture_results(), path);
    // Reached when no exception came; one of another type is not caught below and fails the test
    // too.
    FAIL() << "no error";
  } catch (const PublishError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

// The schema is checked by jsonschema (Debian python3-jsonschema) against the
// hand-made results in their variants, and must refuse a broken document.
TEST(ResultsSchema, AcceptsEveryVariantAndRefusesABrokenDocument) {
  if (testing::run_command({"python3", "-c", "import jsonschema"}).status != 0)
    GTEST_SKIP() << "python3-jsonschema is not installed (tools/install-deps test)";
  testing::ScratchDir dir("schema");
  Results stopped = fixture_results();
  stopped.runs[0].complete = false;
  stopped.runs[0].failure = "a failure";
  Results repeated = fixture_results();
  // Two runs in one document, told apart by L, cover the case of a list longer than one.
  repeated.runs.push_back(repeated.runs[0]);
  repeated.runs[1].L = 0.06;
  dir.write("complete.json", results_json(fixture_results()));
  dir.write("stopped.json", results_json(stopped));
  dir.write("repeated.json", results_json(repeated));
  dir.write("theoretical.json", results_json(testing::fixture_theoretical()));
  dir.write("options.json", results_json(with_options()));
  // A run that stopped at the first question: no job, nothing computed.
  dir.write("nothing.json", results_json(Results{}));
  const auto at = [&](const char* name) { return (dir.path() / name).string(); };
  // One call checks six documents and yields one status, so the validator's output is printed to
  // tell which was refused.
  const testing::CommandRun good = testing::run_command(
      {"python3", VALIDATOR, SCHEMA, at("complete.json"), at("stopped.json"), at("repeated.json"),
       at("theoretical.json"), at("options.json"), at("nothing.json")});
  EXPECT_EQ(good.status, 0) << good.output;

  json broken = json::parse(results_json(fixture_results()));
  // Two separate faults, a required key removed and an unknown key added, must both be reported,
  // so a validator stopping at the first would fail.
  broken["runs"][0]["sources"][0]["slots"][0].erase("kB");
  broken["runs"][0]["sources"][0]["mass"] = 1;
  dir.write("broken.json", broken.dump());
  const testing::CommandRun bad = testing::run_command({"python3", VALIDATOR, SCHEMA, at("broken.json")});
  // An uncaught Python exception also exits with status 1; the two messages show that the schema
  // caused the refusal.
  EXPECT_EQ(bad.status, 1) << bad.output;
  EXPECT_NE(bad.output.find("'kB' is a required property"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("'mass' was unexpected"), std::string::npos) << bad.output;
}

}  // namespace
}  // namespace orv
