// Writing back a file system's new data while a writer goes on making files, so that the sync that
// makes the files durable before their commit (StagedFiles) finds most of it on disk already: once
// enough has been written since the last one started, a helper thread syncs the file system of the
// writer's folder, one sync at a time. These syncs are no durability point of their own, only
// earlier work for the one that is; they go through CommitFileSystem, so a layer put in its place
// sees or skips them too. One thread uses an object.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "diagnostics/FileDescriptor.h"

namespace TrevalonDataModel {

class CommitFileSystem;

class BackgroundWriteback {
 public:
  BackgroundWriteback() = default;
  // Waits for the sync under way, as finish does.
  ~BackgroundWriteback();
  BackgroundWriteback(const BackgroundWriteback&) = delete;
  BackgroundWriteback& operator=(const BackgroundWriteback&) = delete;

  // Counts a file of size bytes written into folder (a native path; empty: the current folder), and
  // starts a sync of that folder's file system once enough was written since the last one started,
  // unless one is under way. Whatever fails here only leaves the work to the final sync.
  void written(const std::string& folder, size_t bytes);
  // Waits for the sync under way and ends the helper. False when a sync it made since the last
  // finish failed: the system reports a writeback error once, so a later sync would miss it.
  bool finish();

 private:
  void run();
  // Starts the helper on folder; false when it cannot.
  bool start(const std::string& folder);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread helper_;
  ORVELKASTOSolver::FileDescriptor folder_;
  std::string folderPath_;
  CommitFileSystem* calls_ = nullptr;
  bool requested_ = false;
  bool stopping_ = false;
  bool failed_ = false;
  // Written since the last sync was asked for.
  size_t files_ = 0;
  size_t bytes_ = 0;
};

}  // namespace TrevalonDataModel
