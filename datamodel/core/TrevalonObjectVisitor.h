// The walk over a data-model object tree: the walk visits an object, then descends through every
// embedded object, object array and object pointer of its property tables; file-backed members
// (kinds 18 to 20) are reported but not entered. The path holds the enclosing objects, outermost
// first. A walk runs on the calling thread; a visitor serves one walk. The visitors that read or
// delete files are in persistence.
#pragma once

#include <deque>
#include <string>
#include <typeinfo>
#include <vector>

namespace TrevalonDataModel {

class TrevalonObject;
class TrevalonUniqueObject;

using ObjectPath = std::deque<TrevalonObject*>;

class TrevalonObjectVisitor {
 public:
  virtual ~TrevalonObjectVisitor() = default;
  virtual void visitObject(TrevalonObject& /*object*/, ObjectPath& /*path*/) {}
  // Before visitObject, for every unique object reached.
  virtual void visitUniqueObject(TrevalonUniqueObject& /*object*/, ObjectPath& /*path*/) {}
  // Members of kinds 18 (external serializer), 19 (binary array) and 20 (external file).
  virtual void visitExternalSerializer(TrevalonObject& /*member*/, ObjectPath& /*path*/) {}
  virtual void visitBinarySerializer(TrevalonObject& /*member*/, ObjectPath& /*path*/) {}
  virtual void visitExternalFile(TrevalonObject& /*member*/, ObjectPath& /*path*/) {}
  // When true after an object's visits, the walk does not descend into that object.
  virtual bool isDone() const { return false; }
};

// Walks object and everything below it with a new empty path.
void visitObjectTree(TrevalonObject& object, TrevalonObjectVisitor& visitor);
// One step: the visits of object, then (unless the visitor is done) its members with object on the path.
void visitMember(TrevalonObject& object, TrevalonObjectVisitor& visitor, ObjectPath& path);

// True when object's dynamic type is exactly one of the listed types.
bool isTypeInList(const std::vector<const std::type_info*>& list, const TrevalonObject& object);

// The id of object when it is a unique object (file members are), else the empty text.
const std::string& uniqueIdOf(const TrevalonObject& object);

}  // namespace TrevalonDataModel
