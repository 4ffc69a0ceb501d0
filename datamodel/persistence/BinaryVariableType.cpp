// Names of the binary array element types.
#include "datamodel/persistence/BinaryVariableType.h"

namespace TrevalonDataModel {

namespace {
// Links each binary array element type to its text in both directions: toName and parse pass this
// one table, with the class key, to the shared enum helpers, so a value and its text cannot differ
// between writing and reading.
constexpr EnumName kNames[] = {
    {BinaryVariableType::Int32, "Int32"},
    {BinaryVariableType::Float64, "Float64"},
    {BinaryVariableType::UInt64, "UInt64"},
    {BinaryVariableType::Float32, "Float32"},
    {BinaryVariableType::TrevalonUniqueId, "TrevalonUniqueId"},
    {BinaryVariableType::Bool, "Bool"},
};
}  // namespace

const char* BinaryVariableType::toName(bool resolveUnknown) const {
  return nameWithNames(kNames, className, resolveUnknown);
}

bool BinaryVariableType::parse(const char* text, bool keepUnknown) {
  return parseWithNames(kNames, className, 0, text, keepUnknown);
}

}  // namespace TrevalonDataModel
