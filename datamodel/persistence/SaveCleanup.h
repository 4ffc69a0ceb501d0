// The file clean-up of objects removed from arrays or replaced in pointers, as a save runs it: the
// files of the removed object and of everything below it are found now, but only queued with the
// serializer, which deletes them once the save's files are written. So a save that fails deletes
// nothing, and files of an object that is still part of the saved tree (the same id saved again)
// are never deleted.
#pragma once

#include "datamodel/core/FileCleanupOptions.h"
#include "datamodel/core/TrevalonObjectVisitor.h"

namespace TrevalonDataModel {

class ITrevalonSerializer;
class TrevalonObject;

// Queues with serializer the entry and relationships files (and side files) of every unique object
// under removed, the data files of its binary and external file members, and the entry files of
// its external file members, except what options spare (disabled, or of a kept class). Objects
// stored in the single project file have no files of their own: "project.json" is never queued.
void queueFileCleanup(ITrevalonSerializer& serializer, TrevalonObject& removed,
                      const FileCleanupOptions& options);

}  // namespace TrevalonDataModel
