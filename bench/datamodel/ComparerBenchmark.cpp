// Cost of matching array elements by content: two arrays of n entries in opposite order, a tenth of
// them with one changed value (the right side standing for a resave), compared with difference lists.
// Reported for 1,000 and 10,000 entries side by side; the time per entry should stay about the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "datamodel/persistence/Comparer.h"

namespace TrevalonDataModel {
namespace {

std::string idText(int side, int i) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012d", side, i);
  return text;
}

Json::Value makeArray(int count, int side, bool reversed) {
  Json::Value array(Json::arrayValue);
  for (int k = 0; k < count; ++k) {
    const int i = reversed ? count - 1 - k : k;
    Json::Value entry(Json::objectValue);
    entry["type"] = i % 2 ? "LoadForce" : "ConstraintFixed";
    entry["id"] = idText(1, i);  // a resave keeps the ids
    Json::Value& attributes = entry["attributes"];
    attributes["Name"] = "Entry " + std::to_string(i);
    attributes["Magnitude"] = 1.5 * i + (side == 2 && i % 10 == 0 ? 1.0 : 0.0);
    attributes["Enabled"] = true;
    array.append(std::move(entry));
  }
  return array;
}

void BM_CompareArrays(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Json::Value left = makeArray(count, 1, false);
  const Json::Value right = makeArray(count, 2, true);
  CompareJsonsParameters parameters;
  parameters.keyFunction = &Comparer::elementKey;
  size_t differences = 0;
  for (auto _ : state) {
    DifferenceLists lists;
    CompareJsonsContext context;
    context.differences = &lists;
    Comparer::leftRelationshipPaths().clear();
    Comparer::rightRelationshipPaths().clear();
    benchmark::DoNotOptimize(Comparer::compareJson(left, right, "data", parameters, context, {}));
    differences = lists.left.size();
  }
  state.counters["differences"] = static_cast<double>(differences);
  state.counters["per_element"] =
      benchmark::Counter(static_cast<double>(count),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CompareArrays)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace TrevalonDataModel

BENCHMARK_MAIN();
