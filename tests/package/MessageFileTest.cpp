// The message file on disk after each message, batches and their deferred echo, muting, the raw value
// rules, and a failed write that keeps the previous file.
#include "package/MessageFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <json/reader.h>

#include "diagnostics/Log.h"
#include "tests/diagnostics/LogRecorder.h"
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

class MessageFileTest : public ::testing::Test {
 protected:
  fs::path path() const { return folder_ / "ORVELKASTOSolver-messages.json"; }
  std::string onDisk() const { return orvtest::readFile(path()); }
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
