// The ".file.trv" binary array files and their text copies. A file holds the elements one after the
// other with no header, count or padding, multi-byte numbers little-endian: Int32 and Float32 in 4
// bytes, Float64 and UInt64 in 8, ids as their 36 ASCII characters, booleans packed eight to a byte
// (lowest bit first) followed by one trailer byte giving the bits used in the last data byte (1 to
// 8). The element type is not stored; the caller names it by the vector it passes. Results are the
// data model's message codes; nothing is filed as a message. Any thread may call these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/persistence/FileHelpers.h"

namespace TrevalonDataModel {

// Appends the elements of the file at path to out; 0 on success (an empty numeric or id file
// appends nothing). -9971 for an empty path; -9989 when the file cannot be opened (a symbolic link,
// a FIFO, a device or a folder counts as unopenable) or read, its length is no whole number of
// elements, claims more elements than out can hold or memory than the machine has, the memory for
// them cannot be had, or a bool file's trailer is outside 1 to 8; -10000 for a bool file shorter
// than 2 bytes; -9978 for an id record with a byte other than a letter, digit or '-' (the ids before
// it stay appended). On -9989 out keeps exactly the elements it had. With expected, a file of
// another version (FileHelpers) counts as unopenable.
int32_t readBinaryArrayFile(const std::string& path, std::vector<int32_t>& out,
                            const FileVersion* expected = nullptr);
int32_t readBinaryArrayFile(const std::string& path, std::vector<float>& out,
                            const FileVersion* expected = nullptr);
int32_t readBinaryArrayFile(const std::string& path, std::vector<double>& out,
                            const FileVersion* expected = nullptr);
int32_t readBinaryArrayFile(const std::string& path, std::vector<uint64_t>& out,
                            const FileVersion* expected = nullptr);
int32_t readBinaryArrayFile(const std::string& path, std::vector<TrevalonUniqueId>& out,
                            const FileVersion* expected = nullptr);
int32_t readBinaryArrayFile(const std::string& path, std::vector<bool>& out,
                            const FileVersion* expected = nullptr);

// Writes values as the file at path, replacing any file there only once the whole file is written;
// 0 on success. -9990 for an empty array (no file is made, an existing one stays); -9988 when the
// file cannot be written, or when an id is not exactly 36 characters long (nothing is written).
int32_t writeBinaryArrayFile(const std::vector<int32_t>& values, const std::string& path);
int32_t writeBinaryArrayFile(const std::vector<float>& values, const std::string& path);
int32_t writeBinaryArrayFile(const std::vector<double>& values, const std::string& path);
int32_t writeBinaryArrayFile(const std::vector<uint64_t>& values, const std::string& path);
int32_t writeBinaryArrayFile(const std::vector<TrevalonUniqueId>& values, const std::string& path);
int32_t writeBinaryArrayFile(const std::vector<bool>& values, const std::string& path);

// Writes the text copy of values at path: with components 1 one value per line, each line but the
// last ending in ","; with more, groups "(a, b, c)" of that many values per line, a last incomplete
// group left open without a line end. Lines end in "\n". An empty array or components of 0 or less
// removes the file at path instead (0 also when there is none). 0, or -9988 when the file cannot be
// written (an existing copy then stays).
int32_t writeArrayTextCopy(const std::vector<int32_t>& values, const std::string& path, int64_t components);
int32_t writeArrayTextCopy(const std::vector<float>& values, const std::string& path, int64_t components);
int32_t writeArrayTextCopy(const std::vector<double>& values, const std::string& path, int64_t components);
int32_t writeArrayTextCopy(const std::vector<uint64_t>& values, const std::string& path, int64_t components);
int32_t writeArrayTextCopy(const std::vector<TrevalonUniqueId>& values, const std::string& path,
                           int64_t components);
int32_t writeArrayTextCopy(const std::vector<bool>& values, const std::string& path, int64_t components);

}  // namespace TrevalonDataModel
