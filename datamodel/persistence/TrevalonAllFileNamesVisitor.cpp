// The file-names visitor.
#include "datamodel/persistence/TrevalonAllFileNamesVisitor.h"

#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/BinarySerializer.h"
#include "datamodel/persistence/ExternalBase.h"

namespace TrevalonDataModel {

TrevalonAllFileNamesVisitor::TrevalonAllFileNamesVisitor(std::string folder) : folder_(std::move(folder)) {
  appendPathSeparator(folder_, 0);
}

// Objects can carry names of files not yet written, so each name is checked on disk first. The set
// drops a name reported twice.
void TrevalonAllFileNamesVisitor::add(const std::string& name) {
  if (!folder_.empty() && !name.empty() && fileExists(folder_, name)) names_.insert(name);
}

void TrevalonAllFileNamesVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  add(object.fileName(0));
  add(object.fileName(1));
}

// Both external visits end here. The cast finds the members that also have a data file; one that
// is no ExternalBase adds just its two names.
void TrevalonAllFileNamesVisitor::addFileMember(TrevalonObject& member) {
  add(member.fileName(0));
  add(member.fileName(1));
  if (auto* file = dynamic_cast<ExternalBase*>(&member)) add(file->dataFileName());
}

void TrevalonAllFileNamesVisitor::visitExternalSerializer(TrevalonObject& member, ObjectPath&) {
  addFileMember(member);
}

void TrevalonAllFileNamesVisitor::visitExternalFile(TrevalonObject& member, ObjectPath&) {
  addFileMember(member);
}

void TrevalonAllFileNamesVisitor::visitBinarySerializer(TrevalonObject& member, ObjectPath&) {
  if (auto* binary = dynamic_cast<BinarySerializer*>(&member)) add(binary->binaryFileBaseName());
}

// Every name in the tree is looked up in the root object's folder, whichever object reports it.
// The set is returned as a copy because names() refers into the local visitor.
std::set<std::string> allFileNames(TrevalonObject& object) {
  const std::string folder = object.folderWithSeparator();
  TrevalonAllFileNamesVisitor visitor(folder);
  visitObjectTree(object, visitor);
  return visitor.names();
}

}  // namespace TrevalonDataModel
