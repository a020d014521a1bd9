// The budget in the results file: the keys a reader looks for, intervals as
// [low, high], no infinity where JSON has none, and the file still valid
// against the schema.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "command.h"
#include "fixture.h"
#include "publish/publish.h"
#include "run_binary.h"

namespace orv {
namespace {

using nlohmann::json;

UncertaintyResults budget() {
  UncertaintyResults u;
  u.L = 0.05;
  u.gum.activity = 11;
  BudgetRow a;
  a.name = "sources, Type A";
  a.type = "A";
  a.unit = "kBq/g";
  a.value = 11;
  a.standard_uncertainty = a.contribution = 1.1;
  a.relative_standard_uncertainty_percent = 10;
  a.dof = 1;
  a.contribution_percent = 99.5;
  BudgetRow d = a;
  d.name = "dead time";
  d.type = "B";
  d.dof = std::numeric_limits<double>::infinity();
  d.counted = false;
  u.gum.rows = {a, d};
  u.gum.combined_standard_uncertainty = 1.1;
  u.gum.effective_degrees_of_freedom = 1;
  u.gum.coverage_factor = 12.706;
  u.gum.expanded_uncertainty = 13.98;
  u.gum.low = -2.98;
  u.gum.high = 24.98;
  return u;
}

TEST(UncertaintyJson, IsNullWithoutABudgetAndHoldsItWhenThereIsOne) {
  Results r = testing::fixture_results();
  EXPECT_TRUE(json::parse(results_json(r))["uncertainty"].is_null());

  r.uncertainty = budget();
  json u = json::parse(results_json(r))["uncertainty"];
  EXPECT_EQ(u["activity"], 11.0);
  EXPECT_EQ(u["coverage_interval"], json::array({-2.98, 24.98}));
  EXPECT_EQ(u["coverage_factor"], 12.706);
  ASSERT_EQ(u["components"].size(), 2u);
  EXPECT_EQ(u["components"][0]["degrees_of_freedom"], 1.0);
  EXPECT_TRUE(u["components"][1]["degrees_of_freedom"].is_null());
  EXPECT_EQ(u["components"][1]["counted"], false);
  EXPECT_TRUE(u["monte_carlo"].is_null());

  r.uncertainty->has_monte_carlo = true;
  MonteCarloResult& mc = r.uncertainty->monte_carlo;
  mc.trials = 2000;
  mc.seed = 7;
  mc.low = 9.5;
  mc.high = 12.5;
  mc.shortest_low = 9.4;
  mc.shortest_high = 12.3;
  mc.histogram = {9, 0.5, {1, 5, 3}};
  const std::string text = results_json(r);
  u = json::parse(text)["uncertainty"];
  EXPECT_EQ(u["monte_carlo"]["trials"], 2000);
  EXPECT_EQ(u["monte_carlo"]["coverage_interval"], json::array({9.5, 12.5}));
  EXPECT_EQ(u["monte_carlo"]["shortest_interval"], json::array({9.4, 12.3}));
  EXPECT_EQ(u["monte_carlo"]["histogram"]["counts"], json::array({1, 5, 3}));

  const testing::ScratchDir dir("uncertainty-json");
  dir.write("budget.json", text);
  const auto check = testing::run_command({"python3", std::string(ORVANTIS_SOURCE_DIR) + "/tests/publish/validate_results.py",
                                           std::string(ORVANTIS_SOURCE_DIR) + "/docs/results.schema.json",
                                           (dir.path() / "budget.json").string()});
  EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
}  // namespace orv
