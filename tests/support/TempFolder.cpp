/*
 * Gives tests a scratch folder and plain helpers to read, write and split files. The folder's path
 * is fixed at construction, and destruction clears it without throwing.
 */
#include "tests/support/TempFolder.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvtest {

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& tag) {
  static std::atomic<unsigned> counter{0};
  fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The process id separates concurrent test processes; the shared counter separates folders
    // within one.
    fs::path candidate =
        base / ("orv-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    // An existing folder yields false rather than an error, so a leftover name just moves on to
    // the next number.
    if (fs::create_directory(candidate, ec)) {
      path_ = fs::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable so that removal succeeds.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    // Changing permissions follows symlinks, so a link could alter a folder outside this one.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      // The iterator descends at the next increment, so a folder opened up here can still be
      // entered.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  // A bare file name has no parent to create.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a".
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace orvtest
