// The file-system calls through which a commit of staged files (StagedFiles) and the recovery of a
// killed one (finishInterruptedSaves) change a project folder and make the change durable: renames,
// removals and the syncs that order them on disk. The process-wide layer makes the system's calls; a
// test puts a layer of its own in its place to record the calls or to fail them, since neither a
// power cut nor a failing disk can be staged. Any thread may call these.
#pragma once

#include <string>

namespace TrevalonDataModel {

class CommitFileSystem {
 public:
  virtual ~CommitFileSystem();

  // Each returns 0, or the errno of the failure. folder is an open folder descriptor the names are
  // taken in, or AT_FDCWD for paths; the names are native.
  // renameat(2) of from onto to, both in folder.
  virtual int rename(int folder, const std::string& from, const std::string& to);
  // unlinkat(2) of the file name in folder.
  virtual int unlink(int folder, const std::string& name);
  // fsync(2) of the open file or folder fd, which path names. A descriptor whose file system keeps
  // nothing to sync (EINVAL) counts as synced.
  virtual int sync(int fd, const std::string& path);
  // syncfs(2) of the file system that holds the open descriptor fd, which path names.
  virtual int syncFileSystem(int fd, const std::string& path);

  // The process-wide layer.
  static CommitFileSystem& current();
  // Puts calls (borrowed; null: the system's) in place of the process-wide layer and returns the one
  // it replaces. Not while another thread commits or recovers.
  static CommitFileSystem* replace(CommitFileSystem* calls);
};

}  // namespace TrevalonDataModel
