// The visitor that lists the files of an object tree.
#pragma once

#include <set>
#include <string>

#include "datamodel/core/TrevalonObjectVisitor.h"

namespace TrevalonDataModel {

// The names of the existing files of every object reached, relative to one folder: the entry and
// relationships files of objects and file members, the data files "<Id>.file.<extension>" of file
// members and the binary array files. With an empty folder (a tree never loaded or saved) none.
class TrevalonAllFileNamesVisitor : public TrevalonObjectVisitor {
 public:
  explicit TrevalonAllFileNamesVisitor(std::string folder);
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  void visitExternalSerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitBinarySerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitExternalFile(TrevalonObject& member, ObjectPath& path) override;
  const std::set<std::string>& names() const { return names_; }

 private:
  void add(const std::string& name);
  void addFileMember(TrevalonObject& member);
  std::string folder_;
  std::set<std::string> names_;
};

// The sorted names of the files of object and everything below it, relative to object's folder.
std::set<std::string> allFileNames(TrevalonObject& object);

}  // namespace TrevalonDataModel
