// Test support for the order of a commit's file-system calls: a layer put in place of the process's
// own for its lifetime that records each call as "<kind> <name>" (the last part of each path, with
// the random ids of temporaries and records left out: "a.json.tmp", ".trevalon-commit") and can make
// a chosen call fail or run something (such as ending the process) before it.
#pragma once

#include <cerrno>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "datamodel/persistence/CommitFileSystem.h"

namespace orvtest {

class RecordingCommitFileSystem : public TrevalonDataModel::CommitFileSystem {
 public:
  RecordingCommitFileSystem() : previous_(replace(this)) {}
  ~RecordingCommitFileSystem() override { replace(previous_); }
  RecordingCommitFileSystem(const RecordingCommitFileSystem&) = delete;
  RecordingCommitFileSystem& operator=(const RecordingCommitFileSystem&) = delete;

  int rename(int folder, const std::string& from, const std::string& to) override {
    return call("rename " + nameOf(from) + " " + nameOf(to),
                [&] { return CommitFileSystem::rename(folder, from, to); });
  }
  int unlink(int folder, const std::string& name) override {
    return call("unlink " + nameOf(name), [&] { return CommitFileSystem::unlink(folder, name); });
  }
  int sync(int fd, const std::string& path) override {
    return call("sync " + nameOf(path), [&] { return CommitFileSystem::sync(fd, path); });
  }
  int syncFileSystem(int fd, const std::string& path) override {
    return call("syncfs " + nameOf(path), [&] { return CommitFileSystem::syncFileSystem(fd, path); });
  }

  // The calls so far, in order.
  std::vector<std::string> calls;
  // The call (counting from 1) that fails with EIO instead of being made; 0: none.
  size_t failAt = 0;
  // Run before each call with its number and text.
  std::function<void(size_t number, const std::string& call)> before;

  // The last part of path, without the random ids of the library's temporaries and records.
  static std::string nameOf(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    static const std::regex id("-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_replace(name, id, "");
  }

 private:
  int call(const std::string& text, const std::function<int()>& make) {
    calls.push_back(text);
    if (before) before(calls.size(), text);
    return calls.size() == failAt ? EIO : make();
  }

  CommitFileSystem* previous_;
};

}  // namespace orvtest
