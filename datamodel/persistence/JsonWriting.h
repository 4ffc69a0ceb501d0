// The pieces of the hand-built JSON text of project files that the writers, the value arrays and
// the saving code share, and the few files written through jsoncpp. Nothing here keeps state; any
// thread may call these.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TrevalonDataModel {

// "true" or "false".
std::string boolToJsonText(bool value);

// The frame of a "data" member: LF, n tabs, "{", LF, n+1 tabs, "\"data\" :" and, for a list, LF, n+1
// tabs, "[". The closing text is, for a list, LF, n+1 tabs, "]"; then LF, n tabs, "}".
std::string dataOpeningText(int n, bool isArray);
std::string dataClosingText(int n, bool isArray);

// Writes value (jsoncpp, no comments, tab indentation) and one LF to path, replacing the file only
// once it is written in full. 0, or -9985 when the file cannot be written (an existing file stays).
int32_t writeJsonFile(const std::string& path, const Json::Value& value);

// A JSON array as an indented array of strings: "[]" when empty; else each element as a quoted
// string at n+3 tabs (numbers and bools as their text), the closing bracket at n+2 tabs. Elements
// that are arrays or objects have no string form and are left out.
std::string jsonStringArrayToText(const Json::Value& value, int n);

// The "ExternalData" member of an entry at n tabs (it begins with LF); empty for empty data.
std::string externalDataText(const std::map<std::string, std::map<std::string, std::string>>& externalData,
                             int n);

// True when the folder exists afterwards (made with its missing parents when needed, each private
// to its owner, mode 0700); trailing separators are ignored. A path that exists as a file gives false.
// made, when given, receives the native path of each folder made, outermost first.
bool ensureDirectory(const std::string& path, std::vector<std::string>* made = nullptr);

// Turns a single-file "project.json" into the per-object files of the separated layout in
// targetFolder: 0, -9994 (no such file), -9984 (a folder), -9986 (target not a folder), -9993
// (target cannot be made), -9989 (unreadable or no "data" array), or writeJsonFile's code. Entries
// whose "id" is no valid id are passed over, since the id names the files.
int32_t splitSingleFileProject(const std::string& projectFile, const std::string& targetFolder);

}  // namespace TrevalonDataModel
