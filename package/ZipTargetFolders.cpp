// POSIX form: folders are walked with openat on O_PATH descriptors opened with O_NOFOLLOW, so a link on
// the way fails (ELOOP, or ENOTDIR with O_DIRECTORY). Holding the folder's descriptor between files is
// no weaker than walking to it each time: a file is created in the very folder that was entered.
#include "package/ZipTargetFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "diagnostics/SafeFile.h"
#include "package/ZipFileErrors.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

// The components of a plain relative path; anything that could climb out or restart at a root fails.
// A NUL would end the name the system sees early: "..\0x" passes as a name yet reaches it as "..".
std::vector<std::string> plainComponents(const fs::path& relative, bool allowEmpty) {
  std::vector<std::string> parts;
  if (relative.native().find('\0') != std::string::npos)
    raiseFileError("create_directories", relative, EINVAL);
  if (relative.has_root_name() || relative.has_root_directory())
    raiseFileError("create_directories", relative, EINVAL);
  for (const fs::path& part : relative) {
    const std::string& text = part.native();
    if (text.empty()) continue;  // a trailing separator
    if (text == "." || text == "..") raiseFileError("create_directories", relative, EINVAL);
    parts.push_back(text);
  }
  if (parts.empty() && !allowEmpty) raiseFileError("create_directories", relative, EINVAL);
  return parts;
}

}  // namespace

ZipTargetFolders::ZipTargetFolders(fs::path folder) : folder_(std::move(folder)) {}

void ZipTargetFolders::make(const fs::path& relative) {
  const std::vector<std::string> parts = plainComponents(relative, true);
  enter(parts, parts.size(), folder_ / relative);
}

ZipFileOutput ZipTargetFolders::create(const fs::path& relative) {
  const std::vector<std::string> parts = plainComponents(relative, false);
  fs::path shown = folder_ / relative;
  return ZipFileOutput::createIn(enter(parts, parts.size() - 1, shown), parts.back(), std::move(shown));
}

std::shared_ptr<const FileDescriptor> ZipTargetFolders::enter(const std::vector<std::string>& parts,
                                                              std::size_t count, const fs::path& shown) {
  // A link planted under the name of the folder extracted into is not taken for it.
  if (!root_) root_ = std::make_shared<const FileDescriptor>(SafeFile::openFolder(folder_));
  if (count == 0) return root_;
  std::string key;
  for (std::size_t i = 0; i < count; ++i) (key += parts[i]) += '/';
  if (last_ && key == lastKey_) return last_;

  FileDescriptor current;
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  for (std::size_t i = 0; i < count; ++i) {
    const int parent = i == 0 ? root_->get() : current.get();
    const char* name = parts[i].c_str();
    // Mostly the folder is there already; it is made only when missing.
    int next = ::openat(parent, name, kFlags);
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST)
        raiseFileError("create_directories", shown, errno);
      next = ::openat(parent, name, kFlags);
    }
    if (next < 0) raiseFileError("create_directories", shown, errno);
    current.reset(next);
  }
  last_ = std::make_shared<const FileDescriptor>(std::move(current));
  lastKey_ = std::move(key);
  return last_;
}

}  // namespace ORVELKASTOSolver
