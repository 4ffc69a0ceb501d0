// What a folder holds, in the forms tests compare: the names in it, or each entry's bytes by name.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orvtest {

// The names of the entries in `folder`, sorted; throws when it cannot be listed.
std::vector<std::string> namesIn(const std::filesystem::path& folder);
// Each entry of `folder` by name, with its bytes (empty for what is not a readable file); throws when it
// cannot be listed.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder);

}  // namespace orvtest
