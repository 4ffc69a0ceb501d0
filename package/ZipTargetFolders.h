// The folder an archive is extracted into and the folders below it, as the extraction enters them: never
// through a symbolic link (see `ZipFileOutput::createInside`). The folder last entered stays open, so
// that the files of one folder are each created relative to it rather than by walking to it again, and
// a folder met again is neither looked up nor made again.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/FileDescriptor.h"
#include "package/ZipFileOutput.h"

namespace ORVELKASTOSolver {

class ZipTargetFolders {
 public:
  // Nothing is opened yet: `folder` is entered at the first call.
  explicit ZipTargetFolders(std::filesystem::path folder);

  // `ZipFileOutput::makeFoldersInside` of the folder.
  void make(const std::filesystem::path& relative);
  // `ZipFileOutput::createInside` of the folder.
  ZipFileOutput create(const std::filesystem::path& relative);

 private:
  // The folder named by the first `count` of `parts`, entered (and made when missing) from the folder
  // extracted into unless it is the one entered last.
  std::shared_ptr<const FileDescriptor> enter(const std::vector<std::string>& parts, std::size_t count,
                                              const std::filesystem::path& shown);

  std::filesystem::path folder_;
  std::shared_ptr<const FileDescriptor> root_;
  std::string lastKey_;  // the components of the folder entered last, each followed by '/'
  std::shared_ptr<const FileDescriptor> last_;
};

}  // namespace ORVELKASTOSolver
