// The recursive step of a JSON comparison: two values of any type compared, differences recorded
// into the context.
#pragma once

#include <json/value.h>

#include <string>

#include "datamodel/persistence/CompareJsonsContext.h"
#include "datamodel/persistence/CompareJsonsCurrentState.h"
#include "datamodel/persistence/CompareJsonsParameters.h"

namespace TrevalonDataModel {
namespace compare_detail {

// Compares two values standing under member name key; true when equal. The body of
// Comparer::compareJson, which also turns what jsoncpp throws into false.
bool compareValues(const Json::Value& left, const Json::Value& right, const std::string& key,
                   const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                   CompareJsonsCurrentState state);

}  // namespace compare_detail
}  // namespace TrevalonDataModel
