// How far a JSON comparison walks: values nested deeper, and links followed further, than these are
// not followed, so that the stack stays bounded.
#pragma once

namespace TrevalonDataModel {
namespace compare_detail {

// Parsed documents nest at most about 1,000 levels (the reader's limit); values built in memory may
// nest deeper, and those levels are not walked so that the stack stays bounded.
constexpr int kMaxNesting = 1100;
// Links followed from one key or one relationship walk; an ownership tree is far shallower.
constexpr int kMaxLinkDepth = 256;

}  // namespace compare_detail
}  // namespace TrevalonDataModel
