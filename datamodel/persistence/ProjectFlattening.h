// One JSON document from a project: every object's entry with its relationships merged in, as
// {"data": [entries]}. A library operation that nothing in the solve calls. One thread at a time.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace TrevalonDataModel {

// The one entry of the per-object file at path with its relationships file ("<name>.relationships.json"
// beside it) merged in, replacing what the entry held under "relationships"; null when path holds no
// "data" array of exactly one object.
Json::Value readEntryWithRelationships(const std::string& path);

// Writes to outputFile the entries of the project at path with their relationships files and side
// files merged. A folder gives the entries of its per-object files; a per-object file is opened as a
// project of its own (side files merged) and gives the entries of every object reachable from it, in
// walk order. 0, -9994 (path missing), -9996 (a file that is no per-object ".json" file or that names
// relationships, a type no class has, an unreadable side file: nothing is written), the first error's
// code when the object cannot be opened, or -9985 when the output cannot be written.
int32_t flattenProject(const std::string& path, const std::string& outputFile);

}  // namespace TrevalonDataModel
