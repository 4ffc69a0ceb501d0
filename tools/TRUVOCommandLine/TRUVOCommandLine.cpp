// Stand-in for the solver program, for tests of the library's solver driver. It checks the command line
// it was given, then plays a scenario file step by step: pipe messages (queries wait for the library's
// reply), console output, files in the work and temporary folders, and the faults a real solver shows.
// Everything it received and every reply goes to a transcript file named by the scenario.
//
// The scenario's path comes from the solver variable "StandInScenario" (environment variable
// "TRUVO_StandInScenario"); without it the built-in scenario of a successful solve (kDefaultScenario) is
// played. One step a line, words separated by blanks; "..." is one word with the escapes \n \t \" \\;
// '#' starts a comment line. {pid} in a word becomes this process's id, {tmp} the temporary folder (TMP),
// {handshake} the library's handshake constant. The steps are listed in kSteps below.
//
// A solve runs the program once per job with one scenario, so "job <name>..." lines divide it: the steps
// after one, up to the next, are played only when this run's job is one of the names. "meshes#2" names
// only the second meshes run in this work folder (counted from 1 in ".TRUVOCommandLine-runs" there, which
// lasts until removed), "*" every run. Steps before the first "job" line are played by every run.
//
// The frame codec here is written independently of the library's on purpose, so that the library's
// encoding is checked against a second reading of the wire format.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
  int fromLibrary = -1;  // descriptor the library writes
  int toLibrary = -1;    // descriptor the library reads
  std::string jobName;
  fs::path workFolder;
  std::ofstream transcript;
  int exitCode = 0;
  std::string inheritedPipes;
};
Run run;

void note(const std::string& line) {
  if (run.transcript.is_open()) {
    run.transcript << line << '\n';
    run.transcript.flush();
  }
}

[[noreturn]] void fail(const std::string& why) {
  note("error " + why);
  std::fprintf(stderr, "TRUVOCommandLine stand-in: %s\n", why.c_str());
  std::exit(70);
}

// ---- wire encoding ------------------------------------------------------------------------------

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t get32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::u16string utf8ToUtf16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp;
    int len;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1F, len = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0F, len = 3;
    } else {
      cp = c & 0x07, len = 4;
    }
    for (int k = 1; k < len && i + k < s.size(); ++k)
      cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void putValue(std::string& payload, char type, const std::string& word) {
  switch (type) {
    case 'b':
      payload.push_back(word == "true" || word == "1" ? 1 : 0);
      break;
    case 'i':
    case 'l':
    case 'e':
      put32(payload, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::stol(word))));
      break;
    case 'd': {
      const double d = std::stod(word);
      std::uint64_t bits;
      std::memcpy(&bits, &d, 8);
      put32(payload, static_cast<std::uint32_t>(bits));
      put32(payload, static_cast<std::uint32_t>(bits >> 32));
      break;
    }
    case 't': {
      const std::u16string units = utf8ToUtf16(word);
      put32(payload, static_cast<std::uint32_t>(units.size()));
      for (const char16_t u : units) {
        payload.push_back(static_cast<char>(u & 0xFF));
        payload.push_back(static_cast<char>(u >> 8));
      }
      break;
    }
    default:
      fail("bad value type");
  }
}

void writeBytes(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(run.toLibrary, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("pipe write failed: " + std::string(std::strerror(errno)));
    done += static_cast<std::size_t>(n);
  }
}

void sendFrame(int number, const std::string& payload) {
  std::string frame;
  put32(frame, static_cast<std::uint32_t>(number));
  put32(frame, static_cast<std::uint32_t>(payload.size()));
  writeBytes(frame + payload);
}

bool readExactly(unsigned char* buffer, std::size_t n, int timeoutMs) {
  std::size_t got = 0;
  while (got < n) {
    pollfd entry{run.fromLibrary, POLLIN, 0};
    const int rc = ::poll(&entry, 1, timeoutMs);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    const ssize_t count = ::read(run.fromLibrary, buffer + got, n - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    got += static_cast<std::size_t>(count);
  }
  return true;
}

// The message table as the stand-in knows it: name, number, value types (b bool, i int, l long,
// e enumeration, d double, t text), and for queries the reply number and type.
struct MessageKind {
  const char* name;
  int number;
  const char* types;
  int replyNumber;
  char replyType;
};
constexpr MessageKind kMessages[] = {
    {"check-cancel", 0, "", 1, 'b'},
    {"set-text-top", 2, "t", -1, 0},
    {"set-range", 3, "dd", -1, 0},
    {"set-percent", 4, "d", -1, 0},
    {"get-percent", 5, "", 6, 'd'},
    {"get-range-min", 7, "", 8, 'd'},
    {"get-range-max", 9, "", 10, 'd'},
    {"set-title", 11, "t", -1, 0},
    {"pass-thru-xml-error", 12, "t", -1, 0},
    {"warning", 13, "l", -1, 0},
    {"log", 14, "tl", -1, 0},
    {"meshing-stats", 15, "ell", -1, 0},
    {"pass-thru-warning", 16, "t", -1, 0},
    {"pass-thru-info", 17, "t", -1, 0},
    {"handshake", 18, "ilt", 19, 'l'},
    {"runtime-estimation", 20, "dd", -1, 0},
    {"intermediate-results-ready", 21, "i", -1, 0},
    {"unachievable-mass-target", 22, "d", -1, 0},
    {"unachievable-mass-target-ex", 23, "dd", -1, 0},
};

const MessageKind& messageKind(const std::string& name) {
  for (const auto& kind : kMessages) {
    if (name == kind.name) return kind;
  }
  fail("unknown message " + name);
}

// Waits for the reply of `kind` and returns it as text; fails the run on a wrong or missing reply.
std::string awaitReply(const MessageKind& kind) {
  unsigned char header[8];
  if (!readExactly(header, 8, 20000)) fail(std::string("no reply to ") + kind.name);
  const auto number = static_cast<std::int32_t>(get32(header));
  const std::uint32_t length = get32(header + 4);
  if (length > 64) fail("reply too long");
  unsigned char payload[64] = {};
  if (length > 0 && !readExactly(payload, length, 20000)) fail("reply cut off");
  if (number != kind.replyNumber) fail("reply number " + std::to_string(number));
  std::ostringstream text;
  if (kind.replyType == 'b') {
    if (length < 1) fail("short reply");
    text << (payload[0] != 0 ? "true" : "false");
  } else if (kind.replyType == 'd') {
    if (length < 8) fail("short reply");
    const std::uint64_t bits = std::uint64_t{get32(payload)} | std::uint64_t{get32(payload + 4)} << 32;
    double d;
    std::memcpy(&d, &bits, 8);
    text << d;
  } else {
    if (length < 4) fail("short reply");
    text << static_cast<std::int32_t>(get32(payload));
  }
  return text.str();
}

std::string sendMessage(const std::vector<std::string>& words) {
  const MessageKind& kind = messageKind(words.at(1));
  const std::string types = kind.types;
  if (words.size() != types.size() + 2) fail(std::string("wrong value count for ") + kind.name);
  std::string payload;
  for (std::size_t i = 0; i < types.size(); ++i) putValue(payload, types[i], words[i + 2]);
  sendFrame(kind.number, payload);
  if (kind.replyNumber < 0) return {};
  const std::string reply = awaitReply(kind);
  note(std::string("reply ") + kind.name + " " + reply);
  return reply;
}

// ---- scenario steps -----------------------------------------------------------------------------

std::vector<unsigned char> hexBytes(const std::string& hex) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

fs::path tempFolder() {
  const char* tmp = std::getenv("TMP");
  return tmp != nullptr ? fs::path(tmp) : fs::temp_directory_path();
}

void writeTextFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) fail("cannot write " + path.string());
}

void sleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using Words = std::vector<std::string>;
void playStep(const Words& words);

// Writes `count` "check-cancel" frames (8 zero bytes each) and reads none of the replies. With
// `giveUpMs` > 0, a write that finds no room for that long ends the sending; else writes block.
void sendQueriesUnread(long count, long giveUpMs) {
  const std::string frame(8, '\0');
  for (long i = 0; i < count; ++i) {
    if (giveUpMs > 0) {
      pollfd entry{run.toLibrary, POLLOUT, 0};
      if (::poll(&entry, 1, static_cast<int>(giveUpMs)) <= 0) {
        note("queries-unread gave up after " + std::to_string(i));
        return;
      }
    }
    writeBytes(frame);
  }
  note("queries-unread sent " + std::to_string(count));
}

// Sends `count` queries, "check-cancel" and "get-percent" in turn, before it reads any reply, then reads
// the replies in order, each noted as "reply <name> <value>"; a wrong or missing one fails the run.
void sendQueriesThenRead(long count) {
  const MessageKind* const kinds[] = {&messageKind("check-cancel"), &messageKind("get-percent")};
  for (long i = 0; i < count; ++i) sendFrame(kinds[i % 2]->number, {});
  note("queries-then-read sent " + std::to_string(count));
  for (long i = 0; i < count; ++i) {
    const MessageKind& kind = *kinds[i % 2];
    note(std::string("reply ") + kind.name + " " + awaitReply(kind));
  }
}

struct Step {
  const char* name;
  std::size_t minWords;  // the step's name included
  std::function<void(const Words&)> act;
};

const std::vector<Step> kSteps = {
    // send <message> <values...>: one frame; a query waits for its reply and notes "reply <name> <v>".
    {"send", 2, [](const Words& w) { sendMessage(w); }},
    // poll-cancel <intervalMs> <maxPolls>: "check-cancel" until the reply is true; notes the count.
    {"poll-cancel", 3,
     [](const Words& w) {
       const long interval = std::stol(w[1]);
       const long maxPolls = std::stol(w[2]);
       for (long i = 1; i <= maxPolls; ++i) {
         if (sendMessage({"send", "check-cancel"}) == "true") {
           note("cancel acknowledged after " + std::to_string(i) + " polls");
           return;
         }
         sleepMs(interval);
       }
       note("cancel never requested");
     }},
    // raw <hex bytes>: writes bytes as they are to the library's pipe (broken frames, unknown numbers).
    {"raw", 2,
     [](const Words& w) {
       const auto bytes = hexBytes(w[1]);
       writeBytes(std::string(bytes.begin(), bytes.end()));
     }},
    // stdout <text> / stderr <text>: one line on the console stream.
    {"stdout", 2, [](const Words& w) { std::fprintf(stdout, "%s\n", w[1].c_str()), std::fflush(stdout); }},
    {"stderr", 2, [](const Words& w) { std::fprintf(stderr, "%s\n", w[1].c_str()), std::fflush(stderr); }},
    // print <text>: the text on stdout with no line end added.
    {"print", 2, [](const Words& w) { std::fputs(w[1].c_str(), stdout), std::fflush(stdout); }},
    // flood <bytes>: that many bytes of console output, in lines of 99 characters.
    {"flood", 2,
     [](const Words& w) {
       const std::string line = std::string(99, 'x') + "\n";
       for (long left = std::stol(w[1]); left > 0; left -= 100)
         std::fwrite(line.data(), 1, line.size(), stdout);
       std::fflush(stdout);
     }},
    // file <path relative to the work folder> <content>; temp-file <name> <content> in TMP.
    {"file", 3, [](const Words& w) { writeTextFile(run.workFolder / w[1], w[2]); }},
    {"temp-file", 3, [](const Words& w) { writeTextFile(tempFolder() / w[1], w[2]); }},
    // copy <from> <to>: both relative to the work folder; the target's folders are created.
    {"copy", 3,
     [](const Words& w) {
       const fs::path to = run.workFolder / w[2];
       std::error_code ec;
       fs::create_directories(to.parent_path(), ec);
       if (!fs::copy_file(run.workFolder / w[1], to, fs::copy_options::overwrite_existing, ec) || ec)
         fail("cannot copy " + w[1] + " to " + w[2] + ": " + ec.message());
     }},
    // symlink <target> <path>: a symbolic link at the path (relative to the work folder, or absolute,
    // e.g. under {tmp}) pointing at target, in place of whatever was there.
    {"symlink", 3,
     [](const Words& w) {
       const fs::path at = run.workFolder / w[2];
       std::error_code ec;
       fs::remove(at, ec);
       fs::create_symlink(w[1], at, ec);
       if (ec) fail("cannot link " + w[2] + " to " + w[1] + ": " + ec.message());
     }},
    // record-env <NAME>: notes "env NAME=value" or "env NAME unset".
    {"record-env", 2,
     [](const Words& w) {
       const char* value = std::getenv(w[1].c_str());
       note("env " + w[1] + (value != nullptr ? "=" + std::string(value) : " unset"));
     }},
    // note <text>: the text as one transcript line (a marker a test can wait for).
    {"note", 2, [](const Words& w) { note(w[1]); }},
    // record-fds: notes which of the descriptors 3 to 63 were pipes when the program started.
    {"record-fds", 1, [](const Words&) { note("pipe fds" + run.inheritedPipes); }},
    {"sleep", 2, [](const Words& w) { sleepMs(std::stol(w[1])); }},
    // wait-for-file <path> <timeoutMs>: pauses until something exists at the path (relative to the work
    // folder, or absolute), so that a test can look at the solve at this point and then let it go on;
    // fails the run when nothing appears in time.
    {"wait-for-file", 3,
     [](const Words& w) {
       const fs::path path = run.workFolder / w[1];
       const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stol(w[2]));
       std::error_code ec;
       while (!fs::exists(fs::symlink_status(path, ec))) {
         if (std::chrono::steady_clock::now() > end) fail("no " + w[1] + " in time");
         sleepMs(10);
       }
       note("found " + w[1]);
     }},
    // hang: sleeps until ended from outside.
    {"hang", 1,
     [](const Words&) {
       for (;;) sleepMs(1000);
     }},
    {"ignore-break", 1, [](const Words&) { ::signal(SIGINT, SIG_IGN); }},
    {"ignore-terminate", 1, [](const Words&) { ::signal(SIGTERM, SIG_IGN); }},
    // repeat <count> <step words...>: plays the step that many times.
    {"repeat", 3,
     [](const Words& w) {
       const Words step(w.begin() + 2, w.end());
       for (long i = std::stol(w[1]); i > 0; --i) playStep(step);
     }},
    // queries-unread <count> [<giveUpMs>]: see sendQueriesUnread.
    {"queries-unread", 2,
     [](const Words& w) { sendQueriesUnread(std::stol(w[1]), w.size() > 2 ? std::stol(w[2]) : 0); }},
    // queries-then-read <count>: see sendQueriesThenRead.
    {"queries-then-read", 2, [](const Words& w) { sendQueriesThenRead(std::stol(w[1])); }},
    // grandchild <ms>: a child of ours that keeps every inherited descriptor (the pipes) for ms.
    {"grandchild", 2,
     [](const Words& w) {
       const pid_t pid = ::fork();
       if (pid == 0) {
         sleepMs(std::stol(w[1]));
         ::_exit(0);
       }
       note("grandchild " + std::to_string(pid));
     }},
    // detached-grandchild <ms>: like grandchild, but in a session (and process group) of its own.
    {"detached-grandchild", 2,
     [](const Words& w) {
       const pid_t pid = ::fork();
       if (pid == 0) {
         ::setsid();
         sleepMs(std::stol(w[1]));
         ::_exit(0);
       }
       note("detached-grandchild " + std::to_string(pid));
     }},
    // detached-writer <ms> <intervalMs>: like detached-grandchild, but for ms it writes a console line and
    // a "log" frame every intervalMs, as a process left behind would that goes on reporting.
    {"detached-writer", 3,
     [](const Words& w) {
       const pid_t pid = ::fork();
       if (pid == 0) {
         ::setsid();
         const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stol(w[1]));
         std::string frame;
         putValue(frame, 't', "left behind");
         putValue(frame, 'l', "7");
         while (std::chrono::steady_clock::now() < end) {
           std::fprintf(stdout, "left behind\n");
           std::fflush(stdout);
           sendFrame(14, frame);
           sleepMs(std::stol(w[2]));
         }
         ::_exit(0);
       }
       note("detached-writer " + std::to_string(pid));
     }},
    // close-pipes: closes both protocol descriptors.
    {"close-pipes", 1,
     [](const Words&) {
       ::close(run.toLibrary);
       ::close(run.fromLibrary);
     }},
    {"crash", 1,
     [](const Words&) {
       note("crashing");
       ::signal(SIGSEGV, SIG_DFL);
       ::raise(SIGSEGV);
     }},
    {"exit", 2, [](const Words& w) { run.exitCode = std::stoi(w[1]); }},
};

void playStep(const Words& words) {
  const Step* step = nullptr;
  for (const auto& candidate : kSteps) {
    if (words[0] == candidate.name) step = &candidate;
  }
  if (step == nullptr) fail("unknown step " + words[0]);
  if (words.size() < step->minWords) fail("too few words for " + words[0]);
  step->act(words);
}

#ifndef ORV_TRUVO_HANDSHAKE
#define ORV_TRUVO_HANDSHAKE 1414681942
#endif

std::string substitute(std::string word) {
  const std::map<std::string, std::string> values = {{"{pid}", std::to_string(::getpid())},
                                                     {"{tmp}", tempFolder().string()},
                                                     {"{handshake}", std::to_string(ORV_TRUVO_HANDSHAKE)}};
  for (const auto& [key, value] : values) {
    for (std::size_t at; (at = word.find(key)) != std::string::npos;) word.replace(at, key.size(), value);
  }
  return word;
}

Words splitWords(const std::string& line) {
  Words words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          const char e = line[++i];
          word.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
        } else {
          word.push_back(line[i]);
        }
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word.push_back(line[i++]);
    }
    words.push_back(substitute(word));
  }
  return words;
}

// ---- command line -------------------------------------------------------------------------------

// The job arguments of each job type, as the library gives them.
const std::map<std::string, Words> kJobs = {
    {"breps", {"/breps"}},
    {"contacts", {"/contacts"}},
    {"meshes", {"/meshes", "/meshoutput:3"}},
    {"brepscontactsmeshes", {"/breps", "/contacts", "/meshes", "/meshoutput:3"}},
    {"results", {"/results", "/resultoutput:3"}},
    {"refineresults", {"/refine", "/results", "/meshoutput:3", "/resultoutput:3"}},
};

// Checks the command line's form and takes the pipe descriptors, job and work folder from it.
void parseCommandLine(const Words& args) {
  std::size_t i = 1;
  auto next = [&](const char* what) -> const std::string& {
    if (i >= args.size()) fail(std::string("missing ") + what);
    return args[i++];
  };
  const std::string ind = next("/ind");
  if (std::sscanf(ind.c_str(), "/ind:%d,%d", &run.fromLibrary, &run.toLibrary) != 2) fail("bad " + ind);
  if (next("/clientdataversion") != "/clientdataversion:1") fail("bad client data version");
  Words job;
  while (i < args.size() && args[i] != "/tavrel") job.push_back(args[i++]);
  for (const auto& [name, jobArgs] : kJobs) {
    if (jobArgs == job) run.jobName = name;
  }
  if (run.jobName.empty()) fail("unknown job arguments");
  next("/tavrel");
  if (next("/trevalon") != "/trevalon") fail("missing /trevalon");
  next("study id");
  while (i < args.size() && (args[i] == "/noedges" || args[i] == "/muteasserts")) ++i;
  if (next("/folder") != "/folder") fail("missing /folder");
  // Arguments arrive as argv entries, so the folder comes without quotes.
  const std::string folder = next("folder");
  if (folder.empty() || folder.front() == '"') fail("bad folder " + folder);
  run.workFolder = folder;
  if (i != args.size()) fail("extra arguments");
}

// ---- jobs of a solve ----------------------------------------------------------------------------

// A successful solve as a solver reports it: the stage texts the library knows, progress, one log line
// each, and the files every job leaves.
const char* const kDefaultScenario = R"(
send handshake {handshake} 1 "TRUVOCommandLine stand-in"
job breps brepscontactsmeshes
send set-text-top "Computing geometry..."
send set-range 0 100
stdout "Regularizing geometry of 1 body"
send set-percent 20
send set-percent 60
send set-percent 100
send log "Geometry regularized: 1 body, 34 faces, no repairs needed" 0
job contacts brepscontactsmeshes
send set-text-top "<message code=\"4500\"/>"
send set-range 0 100
stdout "Detecting contacts between 1 body"
send set-percent 50
send set-percent 100
send log "Contact detection: no contact pairs between bodies" 0
job meshes brepscontactsmeshes
send set-text-top "<message code=\"4502\"/>"
send set-range 0 100
send set-percent 10
send set-percent 45
stdout "AutoMesh final status: success for body 1"
send meshing-stats 0 1520 6304
send meshing-stats 1 1520 6304
send set-percent 100
send log "Meshed 1 body: 1520 nodes, 6304 quadratic tetrahedra" 0
file volume/meshManifest.xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MeshModel>\n  <BodyMesh body=\"1\" numElements=\"6304\" numNodes=\"1520\"/>\n</MeshModel>\n"
job refineresults
send set-text-top "<message code=\"4504\"/>"
send set-text-top "<message code=\"4505\"/>"
file volume/meshManifest.xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MeshModel>\n  <BodyMesh body=\"1\" numElements=\"9117\" numNodes=\"2210\"/>\n</MeshModel>\n"
job results refineresults
send set-text-top "<message code=\"4503\"/>"
send set-range 0 100
stdout "Assembling stiffness matrix: 4560 equations"
send set-percent 15
send set-percent 40
stdout "Solving linear system"
send set-percent 80
send set-percent 100
send log "4560" 208
file summary.xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resultSummary nDisconnectedBodyGroups=\"1\">\n  <resultComponent id=\"1\" minValue=\"0.0183\" maxValue=\"48.72\"/>\n  <resultComponent id=\"2\" minValue=\"0\" maxValue=\"0.00311\"/>\n</resultSummary>\n"
file Solver.log "Linear static solve\nEquations: 4560\nSolution converged in 1 iteration\n"
file volume/result1.res_light "VMStress 1520 nodes\n"
file volume/resultManifest.xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ResultModel>\n  <Result file=\"result1.res_light\" component=\"1\"/>\n</ResultModel>\n"
copy project.json trvResults/project.json
file trvResults/results.trv "VMStress 0.0183 48.72\nDisplacements 0 0.00311\n"
)";

// Counts this run in the work folder's run file and returns its number among the runs of its job.
int countRun() {
  const fs::path file = run.workFolder / ".TRUVOCommandLine-runs";
  std::map<std::string, int> counts;
  {
    std::ifstream in(file);
    std::string name;
    for (int count; in >> name >> count;) counts[name] = count;
  }
  const int number = ++counts[run.jobName];
  const fs::path staged = file.string() + "." + std::to_string(::getpid());
  {
    std::ofstream out(staged, std::ios::trunc);
    for (const auto& [name, count] : counts) out << name << ' ' << count << '\n';
    if (!out) fail("cannot write " + staged.string());
  }
  std::error_code ec;
  fs::rename(staged, file, ec);
  if (ec) fail("cannot replace " + file.string() + ": " + ec.message());
  return number;
}

// Whether a "job" line names this run: "<job>", "<job>#<n>" or "*".
bool jobLineNamesThisRun(const Words& words, int runNumber) {
  if (words.size() < 2) fail("job line without a name");
  bool named = false;
  for (std::size_t k = 1; k < words.size(); ++k) {
    const std::string& word = words[k];
    if (word == "*") {
      named = true;
      continue;
    }
    const std::size_t hash = word.find('#');
    const std::string job = word.substr(0, hash);
    if (kJobs.count(job) == 0) fail("unknown job " + word);
    int number = 0;
    if (hash != std::string::npos) {
      const std::string digits = word.substr(hash + 1);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6)
        fail("bad run number in " + word);
      number = std::stoi(digits);
    }
    if (job == run.jobName && (number == 0 || number == runNumber)) named = true;
  }
  return named;
}

// The steps this run plays, the "job" lines resolved.
std::vector<Words> stepsOfThisRun(const std::vector<Words>& steps, int runNumber) {
  std::vector<Words> selected;
  bool playing = true;
  for (const Words& words : steps) {
    if (words[0] == "job") {
      playing = jobLineNamesThisRun(words, runNumber);
    } else if (playing) {
      selected.push_back(words);
    }
  }
  return selected;
}

std::vector<Words> parseScenario(std::istream& in) {
  std::vector<Words> steps;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Words words = splitWords(line);
    if (words.empty() || words[0][0] == '#') continue;
    steps.push_back(std::move(words));
  }
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  for (int fd = 3; fd < 64; ++fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) run.inheritedPipes += " " + std::to_string(fd);
  }
  const Words args(argv, argv + argc);
  std::vector<Words> steps;
  const char* scenarioPath = std::getenv("TRUVO_StandInScenario");
  if (scenarioPath == nullptr || *scenarioPath == '\0') {
    std::istringstream builtIn(kDefaultScenario);
    steps = parseScenario(builtIn);
  } else {
    std::ifstream scenario(scenarioPath);
    if (!scenario) {
      std::fprintf(stderr, "TRUVOCommandLine stand-in: cannot read %s\n", scenarioPath);
      return 66;
    }
    steps = parseScenario(scenario);
  }

  parseCommandLine(args);
  const int runNumber = countRun();
  steps = stepsOfThisRun(steps, runNumber);
  // The transcript step must come first so that the command line is recorded; "transcript-append" lets
  // the runs of a solve share one transcript.
  if (!steps.empty() && steps.front().size() == 2 &&
      (steps.front()[0] == "transcript" || steps.front()[0] == "transcript-append")) {
    run.transcript.open(run.workFolder / steps.front()[1],
                        steps.front()[0] == "transcript" ? std::ios::trunc : std::ios::app);
    steps.erase(steps.begin());
  }
  for (std::size_t k = 0; k < args.size(); ++k) note("arg " + std::to_string(k) + " " + args[k]);
  note("pid " + std::to_string(::getpid()));
  note("job " + run.jobName);
  note("run " + std::to_string(runNumber));
  note("folder " + run.workFolder.string());

  for (const Words& words : steps) playStep(words);
  note("exit " + std::to_string(run.exitCode));
  return run.exitCode;
}
