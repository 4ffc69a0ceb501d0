// What the file clean-up of a removed or replaced object spares.
#pragma once

#include <typeinfo>
#include <vector>

namespace TrevalonDataModel {

// The file clean-up of a removed or replaced object: whether files are deleted at all, and the exact
// classes whose objects keep theirs.
struct FileCleanupOptions {
  bool enabled = true;
  std::vector<const std::type_info*> keepList;
};

}  // namespace TrevalonDataModel
