// The walk over a data-model object tree and the visitors that ride on it: the walk visits an
// object, then descends through every embedded object, object array and object pointer of its
// property tables; file-backed members (kinds 18 to 20) are reported but not entered. The path holds
// the enclosing objects, outermost first. A walk runs on the calling thread; a visitor serves one walk.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace TrevalonDataModel {

class TrevalonObject;
class TrevalonUniqueObject;

using ObjectPath = std::deque<TrevalonObject*>;

// The file clean-up of a removed or replaced object: whether files are deleted at all, and the exact
// classes whose objects keep theirs.
struct FileCleanupOptions {
  bool enabled = true;
  std::vector<const std::type_info*> keepList;
};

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

// The "id" of the first entry of the JSON files that objects are stored in, each file read and
// parsed once however many objects share it (every object of the single-file layout names
// "project.json"). Serves one walk: the files are taken not to change meanwhile.
class EntryFileIds {
 public:
  // The id text in object's own file; none when the file cannot be read or its first entry has no
  // "id", and, without a read, for an object that was never loaded or saved (it has no folder).
  const std::optional<std::string>& of(TrevalonUniqueObject& object);

 private:
  std::unordered_map<std::string, std::optional<std::string>> byPath_;
};

// Finds the object whose own entry file holds the sought id (for file members: whose Id is it). An
// object that was never loaded or saved has no file and is not read.
class TrevalonFindByGuidVisitor : public TrevalonObjectVisitor {
 public:
  explicit TrevalonFindByGuidVisitor(std::string id) : soughtId_(std::move(id)) {}
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  void visitExternalSerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitExternalFile(TrevalonObject& member, ObjectPath& path) override;
  bool isDone() const override { return found_ != nullptr; }
  TrevalonObject* found() const { return found_; }

 private:
  std::string soughtId_;
  TrevalonObject* found_ = nullptr;
  EntryFileIds fileIds_;
};

// Every id that a TrevalonFindByGuidVisitor over the same tree would find: the ids in the unique
// objects' own entry files and the Ids of the file members. One walk answers for any number of
// sought ids.
class TrevalonFindableIdsVisitor : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  void visitExternalSerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitExternalFile(TrevalonObject& member, ObjectPath& path) override;
  bool contains(const std::string& id) const { return ids_.count(id) != 0; }

 private:
  std::unordered_set<std::string> ids_;
  EntryFileIds fileIds_;
};

// Every unique object's id, in order of first visit.
class TrevalonAllObjectIdsVisitor : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  void visitExternalSerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitExternalFile(TrevalonObject& member, ObjectPath& path) override;
  const std::vector<std::string>& ids() const { return ids_; }

 private:
  void addId(const TrevalonObject& object);
  void rehash(size_t slots);
  std::vector<std::string> ids_;
  // The hash of each of ids_, so that growing the table reads no id again.
  std::vector<uint64_t> hashes_;
  // Which ids ids_ holds, without a second copy of each: an open-addressing table at most half full,
  // each slot the high half of the id's hash beside its position in ids_ + 1 (0: a free slot).
  std::vector<uint64_t> slots_;
};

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

// Deletes the files of every object reached: entry, relationships and side files of unique objects,
// binary array files, and the entry and data files of file members. Nothing when disabled, and
// nothing of an object or member whose exact class is kept; an external serializer whose holder's
// class is kept keeps its files too. Objects never loaded or saved, and objects of the single
// project file, have no files of their own and nothing is deleted for them.
class TrevalonFileCleanupVisitor : public TrevalonObjectVisitor {
 public:
  explicit TrevalonFileCleanupVisitor(const FileCleanupOptions& options) { setOptions(options); }
  void setOptions(const FileCleanupOptions& options);
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  void visitExternalSerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitBinarySerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitExternalFile(TrevalonObject& member, ObjectPath& path) override;

 protected:
  // Called with every file the walk finds (some may not exist); removes it when it does.
  virtual void removeFile(const std::string& path);

 private:
  bool spares(const TrevalonObject& object) const;
  void removeFileMember(TrevalonObject& member, ObjectPath& path);
  bool enabled_ = true;
  std::vector<const std::type_info*> keepList_;
};

// The values the data model keeps under "TechPreviewFeature" in the objects' external data.
class TrevalonTechPreviewVisitor : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  const std::set<std::string>& featureValues() const { return values_; }

 private:
  std::set<std::string> values_;
};

// The sorted names of the files of object and everything below it, relative to object's folder.
std::set<std::string> allFileNames(TrevalonObject& object);

// Runs the file clean-up over removed and everything below it.
void cleanUpFiles(TrevalonObject& removed, const FileCleanupOptions& options);

// The data model's own values in an object's external data (under ownApplicationId()): the empty
// text when the application or the key is absent; the setter creates what is missing and marks the
// object modified.
std::string ownExternalValue(const TrevalonUniqueObject& object, const std::string& key);
void setOwnExternalValue(TrevalonUniqueObject& object, const std::string& key, const std::string& value);

// Technology-preview marks: blank-separated feature names under "TechPreviewFeature". The setters
// refuse an empty set and names with blanks; techPreviewFeatures walks the object (itself included)
// unless force is false and the object has no mark of its own.
bool setTechPreviewFeatures(TrevalonUniqueObject& object, const std::set<std::string>& names);
bool setTechPreviewFeature(TrevalonUniqueObject& object, const std::string& name);
std::set<std::string> techPreviewFeatures(TrevalonUniqueObject& object, bool force);
bool isTechPreview(TrevalonUniqueObject& object, bool includeMembers);

// The application id under which the data model keeps its own external data.
const std::string& ownApplicationId();
void setOwnApplicationId(const std::string& id);

}  // namespace TrevalonDataModel
