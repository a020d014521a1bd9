// The budget in the results file: the keys a reader looks for, intervals as
// [low, high], no infinity where JSON has none, and the file still valid
// against the schema.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command.h"
#include "fixture.h"
#include "publish/publish.h"
#include "run_binary.h"

namespace orv {
namespace {

using nlohmann::json;

// Serialises fixture results with results_json, parses the text back and compares it with the
// structs it came from. It goes through three states in turn: no budget, a budget without Monte
// Carlo, and a budget with it. The text of the last state is also written to disk and checked
// against the schema by a Python script.
TEST(UncertaintyJson, IsNullWithoutABudgetAndHoldsItWhenThereIsOne) {
  EXPECT_TRUE(json::parse(results_json(testing::fixture_results()))["uncertainty"].is_null());

  Results r = testing::fixture_with_budget(false);
  const Budget& b = r.uncertainty->gum;
  json u = json::parse(results_json(r))["uncertainty"];
  // Exact equality on doubles: the text must carry enough digits for parsing to give back the same
  // value.
  EXPECT_EQ(u["activity"], b.activity);
  EXPECT_EQ(u["coverage_interval"], json::array({b.low, b.high}));
  EXPECT_EQ(u["coverage_factor"], b.coverage_factor);
  // Fatal on purpose: indexing a non-const json array past its end pads it with nulls, which the
  // null check on component 2 would accept.
  ASSERT_EQ(u["components"].size(), 3u);
  EXPECT_EQ(u["components"][0]["degrees_of_freedom"], 1.0);
  EXPECT_TRUE(u["components"][2]["degrees_of_freedom"].is_null());
  EXPECT_EQ(u["components"][2]["counted"], false);
  EXPECT_TRUE(u["monte_carlo"].is_null());
  EXPECT_EQ(u["classic_activity"], b.classic_activity);
  EXPECT_EQ(u["components"][2]["sensitivity_unit"], "kBq/g per mg");
  EXPECT_EQ(u["components"][2]["note"], "in Type A");
  // The converged analysis beside the classic figures of its run, its
  // difference in units of the budget's u_c.
  const json run = json::parse(results_json(r))["runs"][0];
  EXPECT_EQ(run["converged"]["solution"]["activity"], b.activity);
  // The difference comes from a subtraction that rounds, hence a tolerance here where the copied
  // figures are compared exactly.
  EXPECT_NEAR(run["converged"]["difference"]["activity"].get<double>(), -0.0034, 1e-12);
  EXPECT_NEAR(run["converged"]["difference"]["in_u"].get<double>(), -0.0034 / b.combined_standard_uncertainty, 1e-12);
  EXPECT_EQ(run["converged"]["difference"]["u_of"], "GUM");
  EXPECT_FALSE(run["converged"].contains("converged"));
  EXPECT_TRUE(json::parse(results_json(testing::fixture_results()))["runs"][0]["converged"].is_null());

  // This overwrites the results that b refers into, so the expected values below come from mc,
  // bound afterwards.
  r = testing::fixture_with_budget(true);
  const MonteCarloResult& mc = r.uncertainty->monte_carlo;
  // Kept as a string so that the schema check sees the very bytes parsed here.
  const std::string text = results_json(r);
  u = json::parse(text)["uncertainty"];
  EXPECT_EQ(u["monte_carlo"]["trials"], mc.trials);
  EXPECT_EQ(u["monte_carlo"]["coverage_interval"], json::array({mc.low, mc.high}));
  EXPECT_EQ(u["monte_carlo"]["shortest_interval"], json::array({mc.shortest_low, mc.shortest_high}));
  EXPECT_EQ(u["monte_carlo"]["histogram"]["counts"], json(mc.histogram.counts));

  const testing::ScratchDir dir("uncertainty-json");
  dir.write("budget.json", text);
  const auto check = testing::run_command({"python3", std::string(ORVANTIS_SOURCE_DIR) + "/tests/publish/validate_results.py",
                                           std::string(ORVANTIS_SOURCE_DIR) + "/docs/results.schema.json",
                                           (dir.path() / "budget.json").string()});
  EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
}  // namespace orv
