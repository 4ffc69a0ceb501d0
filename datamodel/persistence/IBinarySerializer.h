// What the file-backed members of the data model (binary arrays and external files) have in common
// for the walks that list and clean up a project's files: the full path of the member's file.
#pragma once

#include <string>

namespace TrevalonDataModel {

class IBinarySerializer {
 public:
  virtual ~IBinarySerializer() = default;
  // The full path of the member's file; empty when it has none. The text lives as long as the member.
  virtual const std::string& filePath() const = 0;
};

}  // namespace TrevalonDataModel
