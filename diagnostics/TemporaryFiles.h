// The library's one form for a file that exists only while it is written, before it is renamed over its
// target: "<target>.tmp-<id>", beside the target, with id a random identifier (36 characters, the text
// form of a version-4 UUID; a writer of many counts up from one draw), created exclusively and never
// through a link, so a file planted under the next name only costs a fresh draw. A
// folder's leftovers of a killed writer are recognised by this form alone. While a temporary exists its
// writer holds the folder's flock shared, and a sweep removes temporaries only while it holds the folder
// exclusively, so a live writer's temporary is never removed: the kernel drops a killed writer's hold.
// Any thread may call these.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ORVELKASTOSolver {

// Creates a new temporary file for the native target path (mode 0666 less the umask), exclusively
// and without following a link at its name; its descriptor (close-on-exec, open for writing) and
// path, or -1 with errno set when no file could be created.
int createTemporaryFile(const std::string& nativeTarget, std::string& path);
// The same for a writer of many temporaries, which pays for one draw from the kernel's generator:
// lastId is the id of the writer's last temporary (empty for the first), and the new id is lastId
// with its last group counted up; the first id, and one after a name found taken, is drawn afresh.
// lastId receives the id used.
int createTemporaryFile(const std::string& nativeTarget, std::string& path, std::string& lastId);

// Whether fileName (no folder part) has the form "<name>.tmp-<id>" with a non-empty name and an id
// as createTemporaryFile makes them.
bool isTemporaryName(std::string_view fileName);

// The "<name>" of a temporary name; empty for any other name.
std::string_view temporaryTargetName(std::string_view fileName);

// Whether text is a random identifier as generateUuid writes it (the names of temporaries, package
// working folders and lease files).
bool isRandomIdText(std::string_view text);

// Removes the regular files in `folder` that are temporaries of one of `targetNames` (plain names),
// when nobody holds the folder: they are what killed writers left. Nothing is reported; what cannot be
// removed now goes another time.
void removeStaleTemporaries(const std::filesystem::path& folder,
                            std::initializer_list<std::string_view> targetNames);

// The length of the identifiers in temporary and commit-record names.
inline constexpr size_t kRandomIdLength = 36;

// ".tmp-": what stands between a temporary's target name and its identifier.
inline constexpr std::string_view kTemporaryInfix = ".tmp-";

}  // namespace ORVELKASTOSolver
