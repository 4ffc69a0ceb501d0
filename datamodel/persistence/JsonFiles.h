// Reading JSON documents from project files and texts, with jsoncpp's default reader settings. Every
// failure becomes a data-model message code; nothing here throws or files a message. Any thread may
// call these.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/core/TrevalonJson.h"

namespace TrevalonDataModel {

// The document of the file at path: 0 and the document, -9989 when the file cannot be opened (a
// symbolic link as the last path element, a FIFO, a device or a folder counts as unopenable) or is
// larger than the machine's memory, -9975 for a number out of range and -9995 for any other syntax
// error (with whatever the reader left).
std::pair<int32_t, Json::Value> readJsonFile(const std::string& path);
std::pair<int32_t, TrevalonJson> readJsonFileAsTrevalonJson(const std::string& path);
// readJsonFile of each path, in the order given; many files are read on several threads.
std::vector<std::pair<int32_t, Json::Value>> readJsonFiles(const std::vector<std::string>& paths);

// The same for a text in memory.
std::pair<int32_t, Json::Value> parseJsonText(const std::string& text);
// ok when the text parsed; the value is null after a failure.
std::pair<bool, TrevalonJson> parseJsonTextAsTrevalonJson(const std::string& text);

// -9975 when a line of the reader's error text ends with "is not a number.", else -9995.
int32_t classifyJsonError(const std::string& errorText);

// "null" for null; the text of integers, reals, strings and bools; the empty text for arrays and
// objects. Never throws.
std::string jsonValueText(const Json::Value& value);

// root's "data" is an array of exactly one non-null element whose "type" and "id" are strings.
bool hasSingleTypedEntry(const Json::Value& root);

// The text of a member that should hold a scalar: the empty text when value is not an object, lacks
// the member or holds an array or object there. Never throws.
std::string memberText(const Json::Value& value, const char* name);

}  // namespace TrevalonDataModel
