// A scratch folder of its own for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvtest {

class TempFolder {
 public:
  // Creates a new, empty folder under the system's temporary folder; its name holds `tag`.
  explicit TempFolder(const std::string& tag = "test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// Whole content of a file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Writes `content` to `path`, creating parent folders.
void writeFile(const std::filesystem::path& path, const std::string& content);
// The lines of `text`, split at '\n' only; a last line without its '\n' still counts.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace orvtest
