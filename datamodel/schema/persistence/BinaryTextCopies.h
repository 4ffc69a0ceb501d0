// The plain-text copies ("<file>.txt") of the binary array files of mesh fields and their encodings:
// one field's copies, every copy of a saved project folder (re-read from the folder), and every copy
// of an object tree in memory. Nothing reads the copies back. Results are message codes; nothing is
// filed as a message. One thread; saveBinaryTextCopies switches the process-wide deterministic mode
// off while it runs.
#pragma once

#include <cstdint>
#include <string>

namespace TrevalonDataModel {

class MeshField;
class TrevalonObject;

// Writes the text copy of field's Data and, when the field has an encoding, of the encoding's array
// (read as UInt64, one value per line), into folder, or beside the binary files when folder is empty.
// The result is the encoding's copy's when there is one, else the field's own. 0 at once for a Saved
// field whose copy exists; -9971 when folder and the field's own folder are both empty; -9986 when
// folder names no folder, -9993 when it cannot be created; -9970 when Data (or a sparse encoding's
// Data) has no values; else the writer's code. Reads the values into the members on the way.
int32_t writeBinaryTextCopy(MeshField& field, const std::string& folder);

// Writes the text copies of every ".trv" file in folder (into textFolder, or beside the files when it
// is empty), finding each file's mesh field by the file's id in the folder: in its own "<id>.json",
// else among the fields of the folder's "project.json" project. 0, or -9971 (empty folder), -9994
// (missing), -9986 (not a folder), -9987 (the project cannot be read), -10000 (a project of unknown
// Type), -9972 (a file whose field is nowhere), or the first failing copy's code. Deterministic mode
// is as before when it returns.
int32_t saveBinaryTextCopies(const std::string& folder, const std::string& textFolder);

// saveBinaryTextCopies beside the files of a folder a save has just written: a file no field of the
// saved project holds (a removed element's, whose deletion a single-file save leaves queued) has no
// copy and fails nothing.
int32_t saveSavedFolderTextCopies(const std::string& folder);

// Writes the text copies of every mesh field under root into folder (created when missing; empty:
// beside the files); the first non-zero code of writeBinaryTextCopy, -9986 when folder names a file,
// -9993 when it cannot be created.
int32_t saveBinaryTextCopiesOfTree(TrevalonObject& root, const std::string& folder);

}  // namespace TrevalonDataModel
