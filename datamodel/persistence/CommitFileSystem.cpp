// The commit's file-system calls over the POSIX *at() calls, fsync and syncfs.
#include "datamodel/persistence/CommitFileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace TrevalonDataModel {

namespace {

// Carries out the renames, removals and syncs of a commit as virtual calls, reached through
// current(), which picks an installed replacement or else the system layer. Each system call's
// return value goes straight through one helper, which reads errno before another call can change
// it.
int result(int returned) { return returned == 0 ? 0 : errno; }

// Returns a reference so that replace() can assign through it; null means the system layer.
CommitFileSystem*& replacement() {
  static CommitFileSystem* calls = nullptr;
  return calls;
}

}  // namespace

CommitFileSystem::~CommitFileSystem() = default;

int CommitFileSystem::rename(int folder, const std::string& from, const std::string& to) {
  return result(::renameat(folder, from.c_str(), folder, to.c_str()));
}

int CommitFileSystem::unlink(int folder, const std::string& name) {
  return result(::unlinkat(folder, name.c_str(), 0));
}

int CommitFileSystem::sync(int fd, const std::string&) {
  int error = 0;
  do {
    // A signal can interrupt fsync, so EINTR repeats the call instead of failing the commit.
    error = result(::fsync(fd));
  } while (error == EINTR);
  return error == EINVAL ? 0 : error;
}

int CommitFileSystem::syncFileSystem(int fd, const std::string&) {
  int error = 0;
  do {
    error = result(::syncfs(fd));
  } while (error == EINTR);
  return error;
}

CommitFileSystem& CommitFileSystem::current() {
  static CommitFileSystem system;
  CommitFileSystem* calls = replacement();
  return calls != nullptr ? *calls : system;
}

CommitFileSystem* CommitFileSystem::replace(CommitFileSystem* calls) {
  CommitFileSystem* previous = replacement();
  replacement() = calls;
  // Null if the system layer was in use; handing this value back to replace() restores the earlier
  // state either way.
  return previous;
}

}  // namespace TrevalonDataModel
