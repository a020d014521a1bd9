// The budget as the results file holds it: the keys a reader looks for, the
// intervals as [low, high], and no infinity where JSON has none.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "uncertainty/uncertainty.h"

namespace orv {
namespace {

TEST(UncertaintyJson, HoldsTheBudgetAndTheMonteCarloSummary) {
  BudgetInputs in;
  // The two activities average to 11; brought to the mean kB of 0.011 they are 9.9 and 12.1, so
  // the Type A row has 1 degree of freedom.
  in.sources.push_back({10, 0.010, 0.001, -100, 0.2, 5, 0.15});
  in.sources.push_back({12, 0.012, 0.001, -100, 0.2, 5, 0.15});
  UncertaintyOptions o;
  o.components.push_back(make_component("dead time", "normal", 0.5, INFINITE_DOF, "solution"));
  UncertaintyResults u;
  u.L = 0.05;
  u.gum = gum_budget(in, o);

  nlohmann::ordered_json j = uncertainty_json(u);
  EXPECT_EQ(j["activity"], 11.0);
  EXPECT_EQ(j["coverage_probability"], 0.95);
  EXPECT_EQ(j["combined_standard_uncertainty"], u.gum.combined_standard_uncertainty);
  EXPECT_EQ(j["coverage_interval"], nlohmann::ordered_json::array({u.gum.low, u.gum.high}));
  ASSERT_EQ(j["components"].size(), u.gum.rows.size());
  // A reference into j, good only until j is assigned again below.
  const auto& first = j["components"][0];
  EXPECT_EQ(first["name"], "sources, Type A");
  EXPECT_EQ(first["type"], "A");
  EXPECT_EQ(first["degrees_of_freedom"], 1.0);
  for (const char* key : {"relative_standard_uncertainty_percent", "contribution_percent", "sensitivity"})
    EXPECT_TRUE(first[key].is_number()) << key;
  // The dead time has infinite degrees of freedom.
  EXPECT_TRUE(j["components"].back()["degrees_of_freedom"].is_null());
  EXPECT_TRUE(j["monte_carlo"].is_null());

  u.has_monte_carlo = true;
  std::vector<double> values;
  // An even ramp from 10.001 to 12.000: at 95 % the interval leaves out 50 values at each end,
  // about 10.05 to 11.95.
  for (int i = 1; i <= 2000; ++i) values.push_back(10 + i / 1000.0);
  u.monte_carlo = summarise(values, 0.95, 20);
  // The summary is made from bare values, which carry no seed, so one is set by hand.
  u.monte_carlo.seed = 99;
  compare(u.gum, u.monte_carlo);
  // The object holds copies, so it is built again to take in the Monte Carlo result.
  j = uncertainty_json(u);
  const auto& mc = j["monte_carlo"];
  EXPECT_EQ(mc["trials"], 2000);
  EXPECT_EQ(mc["seed"], 99);
  EXPECT_EQ(mc["coverage_interval"], nlohmann::ordered_json::array({u.monte_carlo.low, u.monte_carlo.high}));
  EXPECT_EQ(mc["shortest_interval"][1], u.monte_carlo.shortest_high);
  // With about 1 effective degree of freedom the GUM interval reaches more than 12 either side of
  // 11, against 0.95 for the ramp.
  EXPECT_EQ(mc["gum_validated"], false);
  EXPECT_EQ(mc["histogram"]["counts"].size(), 20u);
}

}  // namespace
}  // namespace orv
