// Reading JSON documents from project files and texts, with jsoncpp's default reader settings. Every
// failure becomes a data-model message code; nothing here throws or files a message. Any thread may
// call these.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "datamodel/core/TrevalonJson.h"

namespace TrevalonDataModel {

// The document of the file at path: 0 and the document, -9989 when the file cannot be opened (a
// symbolic link as the last path element, a FIFO, a device or a folder counts as unopenable) or is
// larger than the machine's memory, -9975 for a number out of range and -9995 for any other syntax
// error (with whatever the reader left).
std::pair<int32_t, Json::Value> readJsonFile(const std::string& path);
std::pair<int32_t, TrevalonJson> readJsonFileAsTrevalonJson(const std::string& path);
// readJsonFile of each of count files; many files are read on several threads (jsonReadingThreads).
// use(i, code, document, thread) runs once per file on the thread that read it (thread 0 is the
// calling thread, the others count from 1) and may keep what it wants of the document; what it leaves
// is freed there. pathOf(i) gives file i's path. Both are called from several threads at once, for
// different files, and must not throw.
void readJsonFiles(size_t count, const std::function<const std::string&(size_t)>& pathOf,
                   const std::function<void(size_t, int32_t, Json::Value&, size_t)>& use);
// The number of threads readJsonFiles reads that many files on: by the files, at most 8, and no more
// than the CPUs the calling thread may run on.
size_t jsonReadingThreads(size_t files);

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
