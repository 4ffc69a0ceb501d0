// Files of a project folder that are not what their names say: a FIFO, which a blocking open would
// wait on for ever, and a sparse file whose length claims far more data than memory holds. Every
// reader refuses them with its read error, waits on nothing and allocates nothing for them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/BinaryArrayFile.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "tests/datamodel/LoadingTestClasses.h"
#include "tests/support/TempFolder.h"

namespace TrevalonDataModel {
namespace {

namespace fs = std::filesystem;
using orvtest::TempFolder;
using orvtest::writeFile;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAsan = true;
#else
constexpr bool UnderAsan = false;
#endif

const std::string kRoot = R"({"data": [{"type": "LoadProject", "id": "root-1", "attributes": {}}]})";

void makeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// Runs call and gives its result. A call that is still waiting after a bound far above any real
// read is waiting on the FIFO: a writer then opens and closes it, so that the call returns and the
// test fails instead of hanging.
int32_t withoutWaitingOn(const fs::path& fifo, const std::function<int32_t()>& call) {
  std::future<int32_t> result = std::async(std::launch::async, call);
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the read waited on the FIFO " << fifo;
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
  }
  return result.get();
}

template <typename T>
int32_t readArray(const std::string& path) {
  std::vector<T> values;
  return readBinaryArrayFile(path, values);
}

int32_t openedCode(const std::string& folder) {
  LoadProject project;
  TrevalonMessages messages;
  LoadOptions options;
  if (project.openProject(folder, messages, &options)) return MessageCode::Ok;
  return messages.errors().empty() ? MessageCode::UnknownObject : messages.errors().front().code();
}

TEST(FifoAndOversizeFileTest, AFifoIsRefusedByEveryReaderWithoutWaitingOnIt) {
  TempFolder folder("fifo");
  const fs::path fifo = folder / "pipe.file.trv";
  makeFifo(fifo);
  writeFile(folder / "plain", "abc");
  const std::string path = fifo.string();
  const std::string plain = (folder / "plain").string();
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"int32 array", [&] { return readArray<int32_t>(path); }, MessageCode::ReadingFile},
      {"float array", [&] { return readArray<float>(path); }, MessageCode::ReadingFile},
      {"double array", [&] { return readArray<double>(path); }, MessageCode::ReadingFile},
      {"uint64 array", [&] { return readArray<uint64_t>(path); }, MessageCode::ReadingFile},
      {"id array", [&] { return readArray<TrevalonUniqueId>(path); }, MessageCode::ReadingFile},
      {"bool array", [&] { return readArray<bool>(path); }, MessageCode::ReadingFile},
      {"json file", [&] { return readJsonFile(path).first; }, MessageCode::ReadingFile},
      {"project file test", [&] { return isProjectFile(path) ? 1 : 0; }, 0},
      {"copy from it", [&] { return copyFile(path, (folder / "copy").string()) ? 1 : 0; }, 0},
      {"compare with it", [&] { return static_cast<int32_t>(compareFileContents(plain, path)); },
       FilesAccessDenied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withoutWaitingOn(fifo, c.call), c.expected) << c.name;
  }
  EXPECT_FALSE(fs::exists(folder / "copy"));
}

// The folder scan reads every ".json" file, and the single-file layout its "project.json"; one that
// is a FIFO ends the open with the read error instead of hanging it.
TEST(FifoAndOversizeFileTest, AFifoInAProjectFolderEndsTheOpenWithTheReadError) {
  struct Case {
    const char* fifo;
    bool withRootFile;
  };
  for (const Case& c :
       {Case{"other.json", true}, Case{"root-1.relationships.json", true}, Case{"project.json", false}}) {
    SCOPED_TRACE(c.fifo);
    TempFolder folder("fifo-project");
    if (c.withRootFile) writeFile(folder / "root-1.json", kRoot);
    makeFifo(folder / c.fifo);
    const std::string path = folder.path().string();
    EXPECT_EQ(withoutWaitingOn(folder / c.fifo, [&] { return openedCode(path); }), MessageCode::ReadingFile);
  }
}

// A sparse file claims a length of 1 TiB without holding a byte of it.
fs::path sparseFile(const TempFolder& folder, const std::string& name) {
  const fs::path path = folder / name;
  writeFile(path, "");
  fs::resize_file(path, uint64_t{1} << 40);
  return path;
}

TEST(FifoAndOversizeFileTest, ALengthBeyondMemoryIsRefusedBeforeAnythingIsAllocated) {
  TempFolder folder("sparse");
  const std::string path = sparseFile(folder, "huge.file.trv").string();
  // Elements already held stay as they were.
  std::vector<int32_t> ints{7};
  EXPECT_EQ(readBinaryArrayFile(path, ints), MessageCode::ReadingFile);
  EXPECT_EQ(ints, std::vector<int32_t>{7});
  std::vector<float> floats;
  EXPECT_EQ(readBinaryArrayFile(path, floats), MessageCode::ReadingFile);
  std::vector<double> doubles{1.5};
  EXPECT_EQ(readBinaryArrayFile(path, doubles), MessageCode::ReadingFile);
  EXPECT_EQ(doubles, std::vector<double>{1.5});
  std::vector<uint64_t> counts;
  EXPECT_EQ(readBinaryArrayFile(path, counts), MessageCode::ReadingFile);
  EXPECT_TRUE(counts.empty());
  std::vector<bool> bits{true};
  EXPECT_EQ(readBinaryArrayFile(path, bits), MessageCode::ReadingFile);
  EXPECT_EQ(bits, std::vector<bool>{true});
  // 1 TiB is no whole number of 36-byte records; one record more is.
  const fs::path ids = sparseFile(folder, "ids.file.trv");
  fs::resize_file(ids, (uint64_t{1} << 40) / 36 * 36);
  std::vector<TrevalonUniqueId> records;
  EXPECT_EQ(readBinaryArrayFile(ids.string(), records), MessageCode::ReadingFile);
  EXPECT_TRUE(records.empty());

  EXPECT_EQ(readJsonFile(sparseFile(folder, "huge.json").string()).first, MessageCode::ReadingFile);
}

TEST(FifoAndOversizeFileTest, AnObjectFileBeyondMemoryEndsTheOpenWithTheReadError) {
  TempFolder folder("sparse-project");
  writeFile(folder / "root-1.json", kRoot);
  sparseFile(folder, "other.json");
  EXPECT_EQ(openedCode(folder.path().string()), MessageCode::ReadingFile);
}

// In a child process: limits the address space to the process as it stands and 64 MiB more, reads
// the file as three element types and exits with 0 when each read gave the read error.
[[noreturn]] void readUnderAMemoryLimit(const fs::path& path) {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
  struct rlimit bound {};
  bound.rlim_cur = limit;
  bound.rlim_max = limit;
  if (pages == 0 || ::setrlimit(RLIMIT_AS, &bound) != 0) std::_Exit(2);
  std::vector<double> doubles{1.0};
  const int32_t numbers = readBinaryArrayFile(path.string(), doubles);
  std::vector<bool> bits;
  const int32_t packed = readBinaryArrayFile(path.string(), bits);
  std::error_code ignored;
  fs::resize_file(path, uint64_t{36} << 23, ignored);
  std::vector<TrevalonUniqueId> ids;
  const int32_t records = readBinaryArrayFile(path.string(), ids);
  const bool refused = numbers == MessageCode::ReadingFile && doubles.size() == 1 &&
                       packed == MessageCode::ReadingFile && records == MessageCode::ReadingFile &&
                       ids.empty();
  std::_Exit(refused ? 0 : 1);
}

// A length the machine could hold, but memory the process cannot get (a limit on its address space,
// in a child process of its own): the failed allocation is the read error, not an escaping
// std::bad_alloc.
TEST(FifoAndOversizeFileTest, AnAllocationThatFailsIsTheReadError) {
  if (UnderAsan) GTEST_SKIP() << "the address sanitizer reserves address space a limit would refuse";
  TempFolder folder("nomemory");
  const fs::path path = folder / "big.file.trv";
  writeFile(path, "");
  fs::resize_file(path, uint64_t{256} << 20);
  EXPECT_EXIT(readUnderAMemoryLimit(path), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace TrevalonDataModel
