// File helpers shared by the binary array members, the external file members and saving: deleting,
// copying and comparing files, telling whether two paths name one file, and the checks that a file
// name or extension read from a project file names a file inside the project folder only. Paths are
// UTF-8 texts; a '\' in them is read as '/'. Nothing here throws or files a message. Any thread may
// call these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TrevalonDataModel {

// What compareFileContents answers (the comparison's flag values).
enum FileCompareResult : int32_t { FilesSame = 0, FilesAccessDenied = 2, FilesDiffer = 4 };

// What tells one version of a file from another: a file put in its place (as a save does) or changed
// where it is has another. The default value is the version of no file.
struct FileVersion {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified = 0;  // last write and last change of the inode, in nanoseconds
  int64_t changed = 0;
  bool operator==(const FileVersion& other) const = default;
};

// The version of the file at path; the default value when it cannot be queried.
FileVersion fileVersionOf(const std::string& path);

// Opens the file at path for reading when it is a regular file: a symbolic link as the last path
// element, a folder, a FIFO, a device or a socket is refused without waiting on it. The descriptor
// (the caller closes it), or -1; size, when given, receives the file's length. With expected, a
// file of another version is refused too.
int openRegularFileForReading(const std::string& path, uint64_t* size = nullptr,
                              const FileVersion* expected = nullptr);

// Whether bytes can be held in memory by a read: false when they exceed the memory the machine has
// available (its physical memory when that figure cannot be read). A file's length is the only size
// the project formats have, so a read checks it before it allocates anything.
bool fitsInMemory(uint64_t bytes);

// Deletes the file at path; true on success (false for a missing file).
bool removeFile(const std::string& path);

// True when the texts are equal, or when both paths exist and name the same file or folder (same
// device, inode, size and last-write time). A path that cannot be queried gives false.
bool isSameFile(const std::string& a, const std::string& b);

// Copies the file source to target; a target that names an existing folder receives the source's
// file name inside it. The bytes go through the kernel's copy into a temporary file beside the
// target, which then replaces it, so a failed copy leaves an existing target intact. A copy onto
// the same file changes nothing and succeeds. A source that is no regular file (a symbolic link, a
// FIFO, a device), or with expected a file of another version, is refused. False on any failure.
bool copyFile(const std::string& source, const std::string& target, const FileVersion* expected = nullptr);

// Makes the folder path with every missing parent, each private to its owner (mode 0700): they hold
// a user's data. Folders that exist keep their mode. True when path names a folder afterwards. made,
// when given, receives the native path of each folder this call made, outermost first.
bool makeFolders(const std::string& path, std::vector<std::string>* made = nullptr);

// Copies every entry of the folder source into the folder target (made when missing), in listing
// order; false unless source is a folder, and at the first entry that cannot be copied (a sub-folder
// among them fails; the copies made before stay). True for an empty source folder.
bool copyFolderFiles(const std::string& source, const std::string& target);

// "\n" for style 2, "\r\n" for every other style.
const char* lineEnd(int style);

// FilesSame when both files open and hold equal bytes (lengths included), FilesDiffer when both open
// but differ, FilesAccessDenied when either cannot be opened as a regular file.
FileCompareResult compareFileContents(const std::string& a, const std::string& b);

// Whether name, read from a project file, names a file directly inside the project folder: not
// empty, no '/', '\' or NUL, and no "..".
bool isPlainFileName(std::string_view name);

// Whether an extension read from a project file is plain: one or more ASCII letters and digits.
bool isPlainExtension(std::string_view extension);

}  // namespace TrevalonDataModel
