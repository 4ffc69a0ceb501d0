// The message file on disk after each message, batches and their deferred echo, muting, the raw value
// rules, a failed write that keeps the previous file and backs off while it keeps failing, and later
// messages written into the file in place giving exactly the bytes of a whole rewrite, into no file but
// the one the message file wrote.
#include "package/MessageFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <json/reader.h>
#include <json/writer.h>

#include "diagnostics/Log.h"
#include "tests/diagnostics/LogRecorder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

const std::string kHead = R"({"messages":[)";
const std::string kTail = R"(],"name":"Quarvine ORVELKASTOSolver message file","version":1})";

Json::Value parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
  return value;
}

// What a whole rewrite writes for `document`: jsoncpp's own one-line form, independent of how the
// message file builds its bytes.
std::string wholeRewrite(const Json::Value& document) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, document);
}

ino_t inode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_ino;
}

class MessageFileTest : public ::testing::Test {
 protected:
  fs::path path() const { return folder_ / "ORVELKASTOSolver-messages.json"; }
  std::string onDisk() const { return orvtest::readFile(path()); }
  std::size_t filesInFolder() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()));
  }
  orvtest::TempFolder folder_{"messages"};
};

TEST_F(MessageFileTest, EachMessageRewritesTheFileOnOneLineWithSortedKeys) {
  MessageFile file(path());
  EXPECT_FALSE(fs::exists(path()));
  CaptureStdout();
  file.messageStream(MessageFile::kError, 6010, Json::Value()) << "The minimum Target Mass is " << 35 << "%";
  EXPECT_EQ(onDisk(),
            kHead + R"({"code":6010,"text":"The minimum Target Mass is 35%","type":"error"})" + kTail);
  Json::Value raw(Json::objectValue);
  raw["truvoMessageType"] = "warning";
  file.messageStream(MessageFile::kWarning, 5, raw) << "Internal Error # 5";
  file.messageStream(7, -1, Json::Value(Json::objectValue)) << "seven";
  file.messageStream("error", 1, Json::Value(0)) << "zero raw";
  file.messageStream(MessageFile::kInfo, 2, Json::Value("")) << "empty text raw";
  file.messageStream(MessageFile::kInfo, 3, Json::Value(Json::arrayValue)) << "empty array raw";
  file.messageStream(MessageFile::kInfo, 4, Json::Value(), MessageFile::kEchoNever) << "silent";
  file.messageStream("custom", 8, Json::Value(), MessageFile::kEchoByType) << "custom type";
  file.messageStream("custom", 9, Json::Value(), MessageFile::kEchoAlways) << "always";
  EXPECT_EQ(
      GetCapturedStdout(),
      "The minimum Target Mass is 35%\nInternal Error # 5\nseven\nzero raw\nempty text raw\nempty array raw\n"
      "always\n");
  EXPECT_EQ(
      onDisk(),
      kHead + R"({"code":6010,"text":"The minimum Target Mass is 35%","type":"error"},)" +
          R"({"code":5,"raw":{"truvoMessageType":"warning"},"text":"Internal Error # 5","type":"warning"},)" +
          R"({"code":-1,"text":"seven","type":"info"},)" +
          R"({"code":1,"raw":0,"text":"zero raw","type":"error"},)" +
          R"({"code":2,"raw":"","text":"empty text raw","type":"info"},)" +
          R"({"code":3,"text":"empty array raw","type":"info"},)" +
          R"({"code":4,"text":"silent","type":"info"},)" +
          R"({"code":8,"text":"custom type","type":"custom"},)" +
          R"({"code":9,"text":"always","type":"custom"})" + kTail);
  EXPECT_EQ(parse(onDisk()), file.document());
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(MessageFileTest, AfterEveryMessageTheFileIsByteForByteAWholeRewrite) {
  struct Case {
    const char* what;
    int type;
    int code;
    Json::Value raw;
    std::string text;
  };
  Json::Value nested(Json::objectValue);
  nested["z"] = Json::Value(Json::arrayValue);
  nested["z"].append(1.5);
  nested["z"].append(Json::Value(Json::objectValue));
  nested["z"].append("\xe2\x82\xac");
  nested["a"]["b"] = Json::Int64(-9007199254740993LL);
  nested["a"]["c"] = true;
  Json::Value numbers(Json::arrayValue);
  for (double v : {0.1, 1e300, -0.0, 123456789.0}) numbers.append(v);
  std::string everyByte;
  for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
  const std::vector<Case> cases = {
      {"plain", MessageFile::kError, 6010, Json::Value(), "The minimum Target Mass is 35%"},
      {"raw zero", MessageFile::kInfo, 0, Json::Value(0), "zero"},
      {"raw empty text", MessageFile::kWarning, 1, Json::Value(""), ""},
      {"raw empty object left out", 7, -1, Json::Value(Json::objectValue), "seven"},
      {"nested raw with sorted keys", MessageFile::kInfo, 2, nested, "nested"},
      {"numbers", MessageFile::kInfo, 3, numbers, "numbers"},
      {"unicode", MessageFile::kWarning, 4, Json::Value("\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80"),
       "Ma\xc3\xa7\xc3\xa3 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
      {"control characters and quotes", MessageFile::kError, 5, Json::Value("\t"),
       std::string("a\x01\x1f\"\\/\b\f\n\r\t", 12) + std::string(1, '\0') + "end"},
      {"every byte, invalid UTF-8 included", MessageFile::kInfo, 6, Json::Value(), everyByte},
      {"large text", MessageFile::kInfo, 7, Json::Value(), std::string(3 << 20, 'x') + "]}"},
      {"text that looks like the end", MessageFile::kInfo, 8, Json::Value(),
       R"(],"name":"Quarvine ORVELKASTOSolver message file","version":1})"},
      {"after a large one", MessageFile::kInfo, 9, Json::Value("short"), "short"},
  };
  MessageFile file(path());
  file.muteEcho();
  ino_t first = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file.messageStream(c.type, c.code, c.raw) << c.text;
    const std::string expected = wholeRewrite(file.document());
    ASSERT_EQ(onDisk(), expected);
    // Later messages go into the file already there instead of replacing it.
    if (first == 0) first = inode(path());
    EXPECT_EQ(inode(path()), first);
    EXPECT_EQ(filesInFolder(), 1u);
  }
  {
    MessageFile::BatchScope batch(file);
    for (const Case& c : cases) file.messageStream(c.type, c.code + 100, c.raw) << c.text.substr(0, 100);
  }
  EXPECT_EQ(onDisk(), wholeRewrite(file.document()));
  EXPECT_EQ(inode(path()), first);
  EXPECT_EQ(file.document()["messages"].size(), 2 * cases.size());
}

// The file under the name is written in place only while it is the very file the message file wrote, at
// the size it left it; whatever took its place is replaced whole and nothing is written through a link.
TEST_F(MessageFileTest, AFileChangedUnderItsNameIsRewrittenWholeNeverWrittenThrough) {
  const fs::path outside = folder_ / "outside" / "kept.txt";
  const fs::path otherName = folder_ / "outside" / "other-name.json";
  using Change = std::function<void(const fs::path&)>;
  const std::vector<std::pair<const char*, Change>> changes = {
      {"a symbolic link to a file outside",
       [&](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink(outside, p);
       }},
      {"a copy of the same size renamed over it",
       [&](const fs::path& p) {
         orvtest::writeFile(folder_ / "copy", orvtest::readFile(p));
         fs::rename(folder_ / "copy", p);
       }},
      {"the same file grown", [&](const fs::path& p) { std::ofstream(p, std::ios::app) << "\n"; }},
      {"the same file cut short", [&](const fs::path& p) { fs::resize_file(p, 10); }},
      {"a second name for the same file", [&](const fs::path& p) { fs::create_hard_link(p, otherName); }},
      {"a folder",
       [&](const fs::path& p) {
         fs::remove(p);
         fs::create_directories(p / "inside");
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    fs::remove_all(folder_ / "outside");
    fs::remove_all(path());
    orvtest::writeFile(outside, "outside");
    MessageFile file(path());
    file.muteEcho();
    file.messageStream(MessageFile::kInfo, 1, Json::Value()) << "first";
    file.messageStream(MessageFile::kInfo, 2, Json::Value()) << "second";
    const std::string before = onDisk();
    change(path());
    file.messageStream(MessageFile::kInfo, 3, Json::Value()) << "third";
    EXPECT_EQ(orvtest::readFile(outside), "outside");
    if (fs::exists(otherName)) {
      EXPECT_EQ(orvtest::readFile(otherName), before);
    }
    if (fs::is_directory(path())) {
      // Nothing can replace a folder: the write fails and the next one tries again.
      fs::remove_all(path());
      file.messageStream(MessageFile::kInfo, 4, Json::Value()) << "fourth";
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path())));
    EXPECT_EQ(onDisk(), wholeRewrite(file.document()));
    // And the new file takes later messages in place again.
    const ino_t replaced = inode(path());
    file.messageStream(MessageFile::kInfo, 5, Json::Value()) << "fifth";
    EXPECT_EQ(inode(path()), replaced);
    EXPECT_EQ(onDisk(), wholeRewrite(file.document()));
  }
}

// A write in place that fails half-way (here: the file-size limit) puts the old end back, so the file
// still holds every earlier message as a whole document; the next write replaces the file whole.
TEST_F(MessageFileTest, AFailedWriteInPlaceLeavesTheEarlierDocumentWhole) {
  MessageFile file(path());
  file.muteEcho();
  file.messageStream(MessageFile::kInfo, 1, Json::Value()) << "first";
  file.messageStream(MessageFile::kInfo, 2, Json::Value()) << "second";
  const std::string before = onDisk();
  const ino_t written = inode(path());

  std::string afterFailure;
  {
    orvtest::FileSizeLimit limit(before.size() + 100);
    file.messageStream(MessageFile::kInfo, 3, Json::Value()) << std::string(1000, 'y');
    afterFailure = onDisk();
  }

  EXPECT_EQ(afterFailure, before);
  EXPECT_EQ(filesInFolder(), 1u);
  file.messageStream(MessageFile::kInfo, 4, Json::Value()) << "fourth";
  EXPECT_EQ(onDisk(), wholeRewrite(file.document()));
  EXPECT_EQ(file.document()["messages"].size(), 4u);
  EXPECT_NE(inode(path()), written);
}

TEST_F(MessageFileTest, NoMessageNoFile) {
  {
    MessageFile file(path());
    file.flush();
    { MessageFile::BatchScope batch(file); }
    file.echoStream() << "echo only";
  }
  EXPECT_FALSE(fs::exists(path()));
}

TEST_F(MessageFileTest, NestedBatchesWriteAndEchoOnceAtTheOuterEnd) {
  MessageFile file(path());
  CaptureStdout();
  {
    MessageFile::BatchScope outer(file);
    file.messageStream(MessageFile::kInfo, 0, Json::Value()) << "one";
    {
      MessageFile::BatchScope inner(file);
      file.messageStream(MessageFile::kWarning, 0, Json::Value()) << "two";
      file.echoStream() << "[raw echo]";
    }
    EXPECT_FALSE(fs::exists(path()));
    file.flush();  // inside a batch: nothing
    EXPECT_FALSE(fs::exists(path()));
    EXPECT_EQ(GetCapturedStdout(), "");
    CaptureStdout();
  }
  EXPECT_EQ(GetCapturedStdout(), "one\ntwo\n[raw echo]");
  EXPECT_EQ(file.document()["messages"].size(), 2u);
  EXPECT_EQ(parse(onDisk()), file.document());
  CaptureStdout();
  file.flush();
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(MessageFileTest, MutedMessagesAreRecordedButNeverEchoed) {
  MessageFile file(path());
  CaptureStdout();
  {
    MessageFile::BatchScope batch(file);
    file.messageStream(MessageFile::kError, 1, Json::Value()) << "waiting in the echo buffer";
    file.muteEcho();
  }
  file.messageStream(MessageFile::kError, 2, Json::Value()) << "after mute";
  file.echoStream() << "echo after mute";
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(file.document()["messages"].size(), 2u);
  EXPECT_EQ(parse(onDisk())["messages"][1]["text"].asString(), "after mute");
}

TEST_F(MessageFileTest, AFailedWriteKeepsThePreviousFileAndIsRetriedLater) {
  orvtest::clearLoggedLines();
  setLogLineHandler(orvtest::recordLogLine);
  openLogFile(folder_.path(), false);
  const fs::path inner = folder_ / "messages" / "ORVELKASTOSolver-messages.json";
  fs::create_directories(inner.parent_path());
  {
    MessageFile file(inner);
    CaptureStdout();
    file.messageStream(MessageFile::kInfo, 0, Json::Value()) << "first";
    const std::string before = orvtest::readFile(inner);
    ASSERT_EQ(parse(before)["messages"].size(), 1u);
    // The folder moved aside for a moment makes the next write fail (also for root).
    const fs::path away = folder_ / "away";
    fs::create_directories(away);
    fs::rename(folder_ / "messages", away / "messages");
    file.messageStream(MessageFile::kInfo, 0, Json::Value()) << "second";
    fs::rename(away / "messages", folder_ / "messages");
    EXPECT_EQ(orvtest::readFile(inner), before);
    file.flush();  // the pending message reaches the disk without a new one
    EXPECT_EQ(parse(orvtest::readFile(inner))["messages"].size(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(inner.parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(GetCapturedStdout(), "first\nsecond\n");
  }
  bool logged = false;
  for (const auto& line : orvtest::loggedLines())
    logged |= line.text.find("Couldn't write the message file") == 0;
  EXPECT_TRUE(logged);
  closeLogFile();
  setLogLineHandler(nullptr);
}

// Write calls the process has made so far (the kernel's count, whatever file they went to).
std::uint64_t writeCalls() {
  std::ifstream in("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (in >> key >> value) {
    if (key == "syscw:") return value;
  }
  ADD_FAILURE() << "no write count in /proc/self/io";
  return 0;
}

// On a full disk a write that fails again with every message would rewrite every message before it:
// the cost of a solve's messages would grow with their square, with the solver blocked meanwhile. The
// retries back off, the messages stay in memory, and the owner's flush writes them all once there is room.
TEST_F(MessageFileTest, WritesThatKeepFailingAreRetriedOnlyAsTheMessagesDouble) {
  MessageFile file(path());
  file.muteEcho();
  file.messageStream(MessageFile::kInfo, 0, Json::Value()) << "first";
  constexpr unsigned kMessages = 4000;
  std::uint64_t writes = 0;
  {
    orvtest::FileSizeLimit limit(onDisk().size() + 200);  // room for a few more messages in place
    const std::uint64_t start = writeCalls();
    for (unsigned i = 0; i < kMessages; ++i) {
      file.messageStream(MessageFile::kWarning, 1, Json::Value()) << "warning " << i;
    }
    writes = writeCalls() - start;
    file.flush();  // fails too, and keeps the earlier file whole
    EXPECT_TRUE(parse(onDisk())["messages"].isArray());
  }
  // A handful of calls per doubling; a retry per message makes thousands.
  EXPECT_LT(writes, 300u);
  EXPECT_EQ(file.document()["messages"].size(), kMessages + 1);
  file.flush();
  EXPECT_EQ(onDisk(), wholeRewrite(file.document()));
  EXPECT_EQ(filesInFolder(), 1u);
}

// The solve folder is open to others: neither the file's name nor the name its temporary once had (the
// process id made it predictable) is written through a link planted there.
TEST_F(MessageFileTest, LinksPlantedUnderTheFileOrItsTemporaryAreNotFollowed) {
  fs::path oldTemporary = path();
  oldTemporary += ".tmp-" + std::to_string(::getpid());
  for (const fs::path& planted : {path(), oldTemporary}) {
    SCOPED_TRACE(planted.filename().string());
    fs::remove_all(folder_ / "outside");
    orvtest::writeFile(folder_ / "outside" / "kept.txt", "outside");
    fs::remove(path());
    fs::remove(oldTemporary);
    fs::create_symlink(folder_ / "outside" / "kept.txt", planted);
    {
      MessageFile file(path());
      file.muteEcho();
      file.messageStream(MessageFile::kInfo, 0, Json::Value()) << "the run's message";
    }
    EXPECT_EQ(orvtest::readFile(folder_ / "outside" / "kept.txt"), "outside");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path())));
    EXPECT_EQ(parse(onDisk())["messages"][0]["text"].asString(), "the run's message");
  }
}

TEST_F(MessageFileTest, DestructionWritesWhatABatchLeftPending) {
  CaptureStdout();
  {
    MessageFile file(path());
    MessageFile::BatchScope batch(file);
    file.messageStream(MessageFile::kInfo, 0, Json::Value()) << "pending";
    // The scope ends first (declared later), then the file.
  }
  GetCapturedStdout();
  EXPECT_EQ(parse(onDisk())["messages"][0]["text"].asString(), "pending");
}

TEST_F(MessageFileTest, ConcurrentWritersLoseNoMessage) {
  MessageFile file(path());
  file.muteEcho();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&file, t] {
      for (int i = 0; i < 50; ++i) file.messageStream(MessageFile::kInfo, t * 100 + i, Json::Value()) << "m";
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(parse(onDisk())["messages"].size(), 200u);
}

}  // namespace
}  // namespace ORVELKASTOSolver
