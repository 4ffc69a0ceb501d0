// The array step of a JSON comparison: the elements of both sides keyed (ElementKeyer), matched in
// three phases (ElementMatcher) and each matched pair compared; an element left unmatched on either
// side is an additional object.
#pragma once

#include <json/value.h>

#include <string>

#include "datamodel/persistence/CompareJsonsContext.h"
#include "datamodel/persistence/CompareJsonsCurrentState.h"
#include "datamodel/persistence/CompareJsonsParameters.h"

namespace TrevalonDataModel {
namespace compare_detail {

bool compareArrays(const Json::Value& left, const Json::Value& right, const std::string& key,
                   const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                   CompareJsonsCurrentState& state);

}  // namespace compare_detail
}  // namespace TrevalonDataModel
