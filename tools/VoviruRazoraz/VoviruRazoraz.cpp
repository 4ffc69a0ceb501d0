// Stand-in finalizer program for the finalizer's tests. It checks its command line the way a strict
// parser would, records the arguments (one a line, "\\", "\n" and "\r" escaped) into the file named by
// VOVIRURAZORAZ_RECORD, then plays the script named by VOVIRURAZORAZ_SCRIPT, one step a line:
//   out TEXT      TEXT and a line feed on standard output
//   outcrlf TEXT  TEXT, a carriage return and a line feed on standard output
//   err TEXT      TEXT and a line feed on standard error
//   raw TEXT      TEXT with \r, \n and \\ unescaped, nothing added, on standard output
//   sleep MS      pause
//   ignoreterm    ignore SIGTERM from now on
//   hang          wait forever
//   holdpipe MS   fork a child that keeps the output streams open for MS and print "holder <pid>"
//   group         print "group <process group id>"
//   crash         die by SIGSEGV
//   exit CODE     end with CODE
// Without a script it exits 0. "--crash" on the command line crashes after recording. A bad command line
// prints a message on standard error and exits 64.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void crash() {
  ::signal(SIGSEGV, SIG_DFL);
  ::raise(SIGSEGV);
  std::_Exit(139);
}

std::string escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Written under a temporary name and renamed, so that a reader never sees half a record.
void record(int argc, char** argv) {
  const char* target = std::getenv("VOVIRURAZORAZ_RECORD");
  if (!target || !*target) return;
  const std::string temporary = std::string(target) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < argc; ++i) out << escape(argv[i]) << '\n';
  }
  std::rename(temporary.c_str(), target);
}

// Options that take a value, and the values -s allows.
bool checkCommandLine(int argc, char** argv, bool& crashRequested) {
  bool project = false, status = false, studyId = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-p" || a == "-s" || a == "-em" || a == "-r") {
      if (i + 1 >= argc) return false;
      const std::string value = argv[++i];
      if (!value.empty() && value.front() == '-') return false;
      if (a == "-p") project = true;
      if (a == "-s") {
        if (value != "done" && value != "failed" && value != "canceled") return false;
        status = true;
      }
      if (a == "-r" && value.find(',') == std::string::npos) return false;
    } else if (a == "--crash") {
      crashRequested = true;
    } else if (!a.empty() && a.front() == '-') {
      return false;
    } else if (studyId) {
      return false;
    } else {
      studyId = true;
    }
  }
  return project && status && studyId;
}

using Step = void (*)(const std::string& argument);

const std::map<std::string, Step>& steps() {
  static const std::map<std::string, Step> table = {
      {"out", [](const std::string& a) { std::cout << a << '\n'
                                                   << std::flush; }},
      {"outcrlf", [](const std::string& a) { std::cout << a << "\r\n"
                                                       << std::flush; }},
      {"err", [](const std::string& a) { std::cerr << a << '\n'
                                                   << std::flush; }},
      {"raw", [](const std::string& a) { std::cout << unescape(a) << std::flush; }},
      {"sleep",
       [](const std::string& a) { std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(a))); }},
      {"ignoreterm", [](const std::string&) { ::signal(SIGTERM, SIG_IGN); }},
      {"hang",
       [](const std::string&) {
         for (;;) ::pause();
       }},
      {"holdpipe",
       [](const std::string& a) {
         const pid_t child = ::fork();
         if (child == 0) {
           std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(a)));
           std::_Exit(0);
         }
         std::cout << "holder " << child << '\n' << std::flush;
       }},
      {"group",
       [](const std::string&) {
         const long group = ::getpgrp();
         std::cout << "group " << group << '\n' << std::flush;
       }},
      {"crash", [](const std::string&) { crash(); }},
      {"exit",
       [](const std::string& a) {
         std::cout << std::flush;
         std::exit(std::stoi(a));
       }},
  };
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  record(argc, argv);
  bool crashRequested = false;
  if (!checkCommandLine(argc, argv, crashRequested)) {
    std::cerr << "VoviruRazoraz: bad command line" << std::endl;
    return 64;
  }
  if (crashRequested) crash();
  const char* script = std::getenv("VOVIRURAZORAZ_SCRIPT");
  if (!script || !*script) return 0;
  std::ifstream in(script);
  if (!in) {
    std::cerr << "VoviruRazoraz: cannot read " << script << std::endl;
    return 65;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    const auto step = steps().find(name);
    if (step == steps().end()) {
      std::cerr << "VoviruRazoraz: unknown step " << name << std::endl;
      return 66;
    }
    step->second(argument);
  }
  return 0;
}
