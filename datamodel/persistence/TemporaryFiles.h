// The library's own names for files that exist only while they are written: "<target>.tmp-<id>",
// beside the target, with id a fresh random identifier (36 characters, the text form of a version-4
// UUID), so nobody can plant a file under the next name. A folder's leftovers of a killed process are
// recognised by this form alone. Any thread may call these.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace TrevalonDataModel {

// Creates a new temporary file for the native target path (mode 0666 less the umask), exclusively
// and without following a link at its name; its descriptor (close-on-exec, open for writing) and
// path, or -1 when no file could be created.
int createTemporaryFile(const std::string& nativeTarget, std::string& path);

// Whether fileName (no folder part) has the form "<name>.tmp-<id>" with a non-empty name and an id
// as createTemporaryFile makes them.
bool isTemporaryName(std::string_view fileName);

// The "<name>" of a temporary name; empty for any other name.
std::string_view temporaryTargetName(std::string_view fileName);

// Whether text is a random identifier as the temporary names use them.
bool isRandomIdText(std::string_view text);

// The length of the identifiers in temporary and commit-record names.
inline constexpr size_t kRandomIdLength = 36;

// ".tmp-": what stands between a temporary's target name and its identifier.
inline constexpr std::string_view kTemporaryInfix = ".tmp-";

}  // namespace TrevalonDataModel
