// The layout-independent part of the JSON serializers.
#include "datamodel/persistence/FileTrevalonSerializer.h"

#include <json/value.h>

#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "datamodel/core/JsonText.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonEnum.h"
#include "datamodel/core/TrevalonJson.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/CommitRecord.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/JsonWriting.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "datamodel/persistence/PropertyWriter.h"
#include "datamodel/persistence/StagedFiles.h"
#include "datamodel/persistence/TemporaryFiles.h"

namespace TrevalonDataModel {

namespace {

// Collects what a save produces before anything reaches its final place: object texts, attributes,
// relationships, staged data files and pending deletions. Writers record by owner id, the text
// methods later turn these records into JSON, and commitAndCleanUp puts files in place and deletes
// old ones in one commit. Until then rollback can restore the objects and drop the staged files.
// State notes and actions therefore have to be recorded during the save, before the commit.
template <typename Integer>
std::string integerText(Integer value) {
  // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so to_chars has
  // room and its error code needs no check.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Appends one "name" : value pair of an entry's member list to text, after a comma unless it is the
// first.
void appendPairText(std::string& text, bool& first, const std::string& indent, const std::string& name,
                    const std::string& value) {
  if (!first) text += ",\n";
  first = false;
  text += indent;
  appendQuotedText(text, name);
  text += " : ";
  text += value;
}

void addPair(std::unordered_map<std::string, AttributeList>& lists, const std::string& ownerId,
             const std::string& name, const std::string& text) {
  AttributeList& list = lists[ownerId];
  // The first value recorded for a name wins; a later one is dropped without notice. The list
  // keeps the order of recording, which is the order in the written text.
  for (const auto& pair : list) {
    if (pair.first == name) return;
  }
  list.emplace_back(name, text);
}

// A kept attribute's value text at the indentation of its key; false when it has none.
bool keptValueText(const Json::Value& value, int keyIndent, std::string& text) {
  try {
    if (value.isNull()) {
      text = "null";
    } else if (value.isString()) {
      text = quotedText(value.asString());
    } else if (value.isArray() || value.isObject()) {
      // An empty array counts as all strings. One element of another kind sends the whole array
      // the general way.
      bool allStrings = value.isArray();
      for (const Json::Value& element : value) allStrings = allStrings && element.isString();
      if (allStrings) {
        text = jsonStringArrayToText(value, keyIndent - 2);
      } else {
        // Objects and mixed arrays go back as jsoncpp writes them, so nothing of them is lost.
        text = jsonToIndentedText(value, keyIndent);
        // The text follows its key on the same line, so the first line's indentation goes; the
        // lines after it keep theirs.
        text.erase(0, static_cast<size_t>(keyIndent));
      }
    } else {
      text = value.asString();
    }
  } catch (const std::exception&) {
    // The caller turns this into WritingJson, so a value that cannot be written fails the entry
    // instead of vanishing from it.
    return false;
  }
  return true;
}

std::string canonicalFolder(const std::string& folder) {
  std::error_code error;
  // weakly_canonical resolves links and dots in the part of the path that exists and accepts a
  // missing rest, so two spellings of one folder compare equal. On an error the plain native text
  // serves instead.
  std::filesystem::path path = std::filesystem::weakly_canonical(toNativePathText(folder), error);
  if (error) return toNativePathText(folder);
  return path.string();
}

}  // namespace

// StagedFiles is built from the member targetFolder_, as the parameter has been moved from by
// then. Members are initialized in the order of their declaration, so targetFolder_ must stay
// declared before staged_.
FileTrevalonSerializer::FileTrevalonSerializer(std::string targetFolder, std::string sourceFolder)
    : targetFolder_(std::move(targetFolder)),
      sourceFolder_(std::move(sourceFolder)),
      staged_(std::make_unique<StagedFiles>(targetFolder_)) {}

FileTrevalonSerializer::~FileTrevalonSerializer() = default;

bool FileTrevalonSerializer::holdFolder() { return staged_->holdFolder(); }

int32_t FileTrevalonSerializer::saveProperties(TrevalonObject& object, const PropertyTableEntry& tableEntry,
                                               TrevalonMessages& messages, int32_t level, int32_t flags,
                                               const SaveOptions* options) {
  return TrevalonDataModel::saveProperties(object, *this, tableEntry, messages, level, flags, options);
}

bool FileTrevalonSerializer::isSameFolder(const std::string& a, const std::string& b) const {
  return isSameFile(a, b);
}

std::ostream& FileTrevalonSerializer::objectBuffer(const std::string& id) {
  // One stream serves the objects in turn, so the previous object's text has to be stored before
  // the stream is emptied. A reference handed out earlier now writes into the new object's text.
  closeBuffer();
  openPlace_ = addToBufferOrder(id);
  bufferOpen_ = true;
  openBuffer_.str(std::string());
  // str() replaces only the text; the error flags need clearing separately, or a failed write
  // would silence the next object.
  openBuffer_.clear();
  return openBuffer_;
}

void FileTrevalonSerializer::closeBuffer() {
  if (!bufferOpen_) return;
  bufferOpen_ = false;
  // Places whose object has not been written stay without a text, which takeObjectText reports as
  // false.
  if (texts_.size() <= openPlace_) texts_.resize(bufferOrder().size());
  // A buffer asked for again starts afresh: its new text replaces the old.
  texts_[openPlace_] = std::move(openBuffer_).str();
}

bool FileTrevalonSerializer::takeObjectText(size_t place, std::string& text) {
  // The text asked for may still be in the open stream.
  closeBuffer();
  if (place >= texts_.size() || !texts_[place]) return false;
  text = std::move(*texts_[place]);
  // Each stored text is handed out once; a second request for the place gives false unless the
  // buffer was filled again.
  texts_[place].reset();
  return true;
}

int32_t FileTrevalonSerializer::registerRelationship(const std::string& ownerId,
                                                     const std::string& memberName,
                                                     const std::string& typeName, const std::string& id,
                                                     bool isArray, TrevalonMessages& messages, bool added) {
  // Links are grouped by owner, so one without an owner could not be written.
  if (ownerId.empty()) return MessageCode::UndefinedId;
  Member& member = links_[ownerId][memberName];
  const size_t found = member.find(id);
  if (found != member.links.size()) {
    // Registering a known id again only refreshes its type name; its place, isArray and added
    // stay.
    member.links[found].typeName = typeName;
    return MessageCode::Ok;
  }
  // A single link holds one id; the marker of an emptied member (empty id) gives way to a real link.
  const bool onlyMarker = member.links.size() == 1 && member.links.front().id.empty();
  // For a single link, registering "" then "A" replaces the marker and holds "A". A further ""
  // changes nothing, a second "A" is found above, and "B" ends here as inconsistent. Array members
  // skip this test and grow.
  if (!isArray && !member.links.empty() && !onlyMarker && !id.empty()) {
    return messages.add(
        MessageCode::InconsistentId,
        "Corrupted relationship, inconsistent id found. This situation may happen when adding "
        "object that was modified outside of the project, and it contains id already defined in "
        "the project.",
        id, typeName);
  }
  if (!isArray && !member.links.empty()) {
    if (id.empty()) return MessageCode::Ok;  // a marker after a real single link changes nothing
    // Only the marker can be left here, and it must go before the real link is added.
    member.clear();
  }
  member.add(RelationshipLink{typeName, id, isArray, added});
  return MessageCode::Ok;
}

size_t FileTrevalonSerializer::Member::find(const std::string& id) const {
  // Short lists are searched directly; an empty index means it has not been built. Either way
  // links.size() stands for not found.
  if (byId_.empty()) {
    for (size_t place = 0; place < links.size(); ++place) {
      if (links[place].id == id) return place;
    }
    return links.size();
  }
  auto found = byId_.find(id);
  return found != byId_.end() ? found->second : links.size();
}

void FileTrevalonSerializer::Member::add(RelationshipLink link) {
  constexpr size_t kHashedFrom = 16;
  links.push_back(std::move(link));
  if (!byId_.empty()) {
    byId_.emplace(links.back().id, links.size() - 1);
  } else if (links.size() >= kHashedFrom) {
    // The 16th link builds the index for all 16; after that each add enters its own. Places stay
    // valid because links are appended or cleared together, never removed singly.
    for (size_t place = 0; place < links.size(); ++place) byId_.emplace(links[place].id, place);
  }
}

void FileTrevalonSerializer::Member::clear() {
  links.clear();
  // Leaving the index would make find return places that no longer exist.
  byId_.clear();
}

std::vector<RelationshipLink> FileTrevalonSerializer::linksOf(const std::string& ownerId,
                                                              const std::string& memberName) const {
  auto owner = links_.find(ownerId);
  if (owner == links_.end()) return {};
  auto member = owner->second.find(memberName);
  if (member == owner->second.end()) return {};
  // The caller gets a copy, so links registered later do not show in it.
  return member->second.links;
}

void FileTrevalonSerializer::writeString(const std::string& ownerId, const std::string& name,
                                         const std::string& text) {
  addAttribute(ownerId, name, quotedText(text));
}

void FileTrevalonSerializer::writeEnum(const std::string& ownerId, const std::string& name,
                                       const TrevalonEnum& value) {
  const char* text = value.toName(true);
  // A value without a name is written as an empty text.
  addAttribute(ownerId, name, quotedText(text != nullptr ? text : ""));
}

void FileTrevalonSerializer::writeBool(const std::string& ownerId, const std::string& name, bool value) {
  addAttribute(ownerId, name, boolToJsonText(value));
}

void FileTrevalonSerializer::writeInt64(const std::string& ownerId, const std::string& name, int64_t value) {
  addAttribute(ownerId, name, integerText(value));
}

void FileTrevalonSerializer::writeUInt64(const std::string& ownerId, const std::string& name,
                                         uint64_t value) {
  addAttribute(ownerId, name, integerText(value));
}

void FileTrevalonSerializer::writeDouble(const std::string& ownerId, const std::string& name, double value) {
  addAttribute(ownerId, name, doubleToJsonText(value));
}

void FileTrevalonSerializer::writeFloat(const std::string& ownerId, const std::string& name, float value) {
  addAttribute(ownerId, name, floatToJsonText(value));
}

void FileTrevalonSerializer::writeJson(const std::string& ownerId, const std::string& name,
                                       const TrevalonJson& json) {
  addAttribute(ownerId, name, json.toText(1));
}

int32_t FileTrevalonSerializer::writeText(const std::string& ownerId, const std::string& name,
                                          const std::string& valueText) {
  // The text goes into the entry as it stands, so it must already be valid JSON; writeString is
  // the one that quotes.
  addAttribute(ownerId, name, valueText);
  return MessageCode::Ok;
}

void FileTrevalonSerializer::writeDataFileString(const std::string& ownerId, const std::string& name,
                                                 const std::string& text) {
  // These pairs are kept in their own map, so the same name may appear in both lists of one owner.
  addDataFileAttribute(ownerId, name, quotedText(text));
}

void FileTrevalonSerializer::noteUnknownAttributes(const std::string& id) {
  // The set drops repeats while the vector keeps the order in which ids were first noted.
  if (unknownOwnerSet_.insert(id).second) unknownOwners_.push_back(id);
}

AttributeList FileTrevalonSerializer::attributesOf(const std::string& ownerId) const {
  auto found = attributes_.find(ownerId);
  return found != attributes_.end() ? found->second : AttributeList();
}

AttributeList FileTrevalonSerializer::dataFileAttributesOf(const std::string& ownerId) const {
  auto found = dataFileAttributes_.find(ownerId);
  return found != dataFileAttributes_.end() ? found->second : AttributeList();
}

void FileTrevalonSerializer::addAttribute(const std::string& ownerId, const std::string& name,
                                          const std::string& valueText) {
  addPair(attributes_, ownerId, name, valueText);
}

void FileTrevalonSerializer::addDataFileAttribute(const std::string& ownerId, const std::string& name,
                                                  const std::string& valueText) {
  addPair(dataFileAttributes_, ownerId, name, valueText);
}

// Nothing is deleted yet: commitAndCleanUp decides later whether the path is still needed, and
// rollback forgets it.
void FileTrevalonSerializer::removeAfterSave(const std::string& path) { pendingRemovals_.push_back(path); }

void FileTrevalonSerializer::noteStateChange(TrevalonObject& object, int32_t state, const std::string& folder,
                                             int32_t storageMode) {
  // The note holds a plain pointer, so the object must stay alive until the save has been
  // committed or rolled back.
  stateNotes_.push_back(StateNote{&object, state, folder, storageMode});
}

void FileTrevalonSerializer::rollback() {
  // Newest first, so when several actions restore the same value the oldest one runs last and
  // leaves what was there before the save.
  for (auto action = rollbackActions_.rbegin(); action != rollbackActions_.rend(); ++action) (*action)();
  rollbackActions_.clear();
  // Reverse order here too: an object noted twice ends with the state of its first note.
  for (auto note = stateNotes_.rbegin(); note != stateNotes_.rend(); ++note) {
    note->object->restoreSaveState(note->state, note->folder, note->storageMode);
  }
  stateNotes_.clear();
  // The staged files go, and with them the names, deletions and commit actions that belonged to
  // this save.
  staged_->discard();
  dataFileNames_.clear();
  pendingRemovals_.clear();
  commitActions_.clear();
  committing_.clear();
}

void FileTrevalonSerializer::onRollback(std::function<void()> action) {
  rollbackActions_.push_back(std::move(action));
}

int32_t FileTrevalonSerializer::writeDataFile(const std::string& target,
                                              const std::function<int32_t(const std::string& path)>& write) {
  // This value is returned if staging fails before it gets to call write.
  int32_t code = MessageCode::WritingFile;
  // A warning from write still leaves its file; only a failure drops it (and fails the save).
  staged_->stageWith(target, [&](const std::string& temporary) {
    code = write(temporary);
    return code >= 0;
  });
  if (code >= 0) {
    const PathParts parts = splitPath(target);
    // The recorded name keeps commitAndCleanUp from deleting a data file this save has just put
    // into the target folder.
    dataFileNames_.insert(parts.name + parts.extension);
  }
  return code;
}

void FileTrevalonSerializer::afterCommit(const TrevalonObject& owner, std::function<void()> action) {
  // One action per owner and save: later ones for the same owner are ignored until a commit or
  // rollback empties the set.
  if (committing_.insert(&owner).second) commitActions_.push_back(std::move(action));
}

// The flag tells whether any link was written. The text starts with a line break and has no
// closing comma, so the caller can place it between its own braces.
std::pair<bool, std::string> FileTrevalonSerializer::relationshipsText(const std::string& ownerId,
                                                                       int n) const {
  auto owner = links_.find(ownerId);
  if (owner == links_.end()) return {false, std::string()};
  std::string text;
  bool anyMember = false;
  for (const auto& [name, member] : owner->second) {
    // A member that holds only the marker of an emptied list or pointer has no link to write.
    bool anyLink = false;
    for (const RelationshipLink& link : member.links) anyLink = anyLink || !link.id.empty();
    if (!anyLink) continue;
    // The last link decides for the whole member whether it is written as a list.
    const bool isArray = member.links.back().isArray;
    if (anyMember) text += ",";
    anyMember = true;
    text += "\n" + makeIndent(n + 1) + quotedText(toLower(name)) + " : ";
    text += dataOpeningText(n + 1, isArray);
    // An array puts its links one level deeper than a single link: with n = 1 their braces stand
    // at level 4 instead of 3, and the keys one tab further in.
    const std::string q = makeIndent(isArray ? n + 3 : n + 2);
    const std::string z = q + '\t';
    bool first = true;
    for (const RelationshipLink& link : member.links) {
      // A marker may stand in a list beside real links; it is skipped here, and first keeps the
      // commas right.
      if (link.id.empty()) continue;
      if (!first) text += ",";
      first = false;
      text.append("\n").append(q).append("{\n").append(z).append("\"id\" : ");
      appendQuotedText(text, link.id);
      text.append(",\n").append(z).append("\"type\" : ");
      appendQuotedText(text, link.typeName);
      text.append("\n").append(q).append("}");
    }
    text += dataClosingText(n + 1, isArray);
  }
  return {anyMember, text};
}

int32_t FileTrevalonSerializer::attributesText(const TrevalonUniqueObject* unique, const std::string& id,
                                               int pairIndent, std::string& text) const {
  // The text is built in three parts: external data, the attributes recorded in this save, then
  // those kept from the loaded entry that this save did not write.
  text = unique != nullptr ? externalDataText(unique->externalData(), 3) : std::string();
  const std::string indent = makeIndent(pairIndent);
  // External data already fills the first place, so the next pair then needs a comma before it.
  bool first = text.empty();
  auto own = attributes_.find(id);
  const AttributeList* recorded = own != attributes_.end() ? &own->second : nullptr;
  if (recorded != nullptr) {
    for (const auto& [name, value] : *recorded) appendPairText(text, first, indent, name, value);
  }
  if (unique == nullptr) return MessageCode::Ok;
  const Json::Value& kept = unique->keptEntry().value();
  // An object without a kept entry, or whose entry has no attributes, is complete at this point.
  if (!kept.isObject() || !kept["attributes"].isObject()) return MessageCode::Ok;
  std::set<std::string> written;
  if (recorded != nullptr) {
    // A recorded value beats the kept one of the same name. With b recorded and a and b kept, the
    // text holds the new b followed by the old a.
    for (const auto& pair : *recorded) written.insert(pair.first);
  }
  const Json::Value& attributes = kept["attributes"];
  std::vector<std::string> names = attributes.getMemberNames();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // External data was written above from the object itself, so the kept copy is skipped whatever
    // its case; other names are compared exactly.
    if (written.count(name) != 0 || toLower(name) == "externaldata") continue;
    std::string value;
    if (!keptValueText(attributes[name], pairIndent, value)) return MessageCode::WritingJson;
    appendPairText(text, first, indent, name, value);
  }
  return MessageCode::Ok;
}

int32_t FileTrevalonSerializer::takeEntryTexts(const TrevalonUniqueObject* unique, const std::string& id,
                                               int pairIndent, std::string& attributes,
                                               std::string& dataFileAttributes) {
  const int32_t code = attributesText(unique, id, pairIndent, attributes);
  // On a failure the recorded attributes stay where they are; they are released only once their
  // text has been built.
  if (code != MessageCode::Ok) return code;
  dataFileAttributes.clear();
  auto found = dataFileAttributes_.find(id);
  if (found != dataFileAttributes_.end()) {
    const std::string indent = makeIndent(pairIndent);
    bool first = true;
    for (const auto& [name, value] : found->second)
      appendPairText(dataFileAttributes, first, indent, name, value);
    dataFileAttributes_.erase(found);
  }
  // The records are used up, which frees memory as the save goes on. A second call for the same id
  // would find neither kind of recorded attribute.
  attributes_.erase(id);
  return MessageCode::Ok;
}

const std::vector<std::string>& FileTrevalonSerializer::sourceFolderFiles() {
  if (listed_) return sourceFiles_;
  // Set before the listing, so the folder is read at most once, even when it is empty. Files that
  // appear later in the save are not seen.
  listed_ = true;
  if (sourceFolder_.empty()) return sourceFiles_;
  for (const std::string& path : listFolderFiles(sourceFolder_)) {
    const PathParts parts = splitPath(path);
    // JSON files are left out, so the list holds candidates for data files.
    if (parts.extension == ".json") continue;
    const std::string name = parts.name + parts.extension;
    // What a killed save left there is no file of any object.
    if (isTemporaryName(name) || CommitRecord::isFileName(name)) continue;
    sourceFiles_.push_back(name);
  }
  return sourceFiles_;
}

int32_t FileTrevalonSerializer::copyForwardFiles(const TrevalonObject& holder,
                                                 const std::vector<TrevalonJson>& entries,
                                                 TrevalonMessages& messages) {
  if (entries.empty()) return MessageCode::Ok;
  const std::vector<std::string>& files = sourceFolderFiles();
  for (const TrevalonJson& entry : entries) {
    const Json::Value& value = entry.value();
    if (!value.isObject() || !value.isMember("id")) continue;
    const std::string id = memberText(value, "id");
    // The point belongs to the prefix: id "ab" takes "ab.file.step" but not "abc.file.step".
    if (id.empty()) continue;
    // Every file named after the entry's id ("<id>.file.trv", "<id>.file.step", ...) goes with it.
    const std::string prefix = id + ".";
    for (const std::string& name : files) {
      // The prefix comes from a loaded entry, so the name is also checked to lie directly inside
      // the folder before it is joined to a path.
      if (!name.starts_with(prefix) || !isPlainFileName(name)) continue;
      const std::string source = joinPath(sourceFolder_, name);
      const std::string target = joinPath(targetFolder_, name);
      // In a save into the source folder the file is already where it belongs.
      if (isSameFile(source, target)) continue;
      auto copy = [&](const std::string& path) {
        return copyFile(source, path) ? MessageCode::Ok : MessageCode::CopyingFile;
      };
      // Copies are staged like other data files, so they appear with the commit and are dropped by
      // a rollback. The first failure ends the loop.
      if (writeDataFile(target, copy) != MessageCode::Ok) {
        return holder.addMessage(messages, MessageCode::CopyingFile,
                                 "Forward compatibility: Copying " + source + " file failed.");
      }
    }
  }
  return MessageCode::Ok;
}

bool FileTrevalonSerializer::commitAndCleanUp(StagedFiles& files,
                                              const std::vector<std::string>& writtenNames,
                                              const std::vector<std::string>& deletions) {
  // The deletions are steps of the same commit as the renames, so a kill cannot leave one without
  // the other.
  const std::string target = canonicalFolder(targetFolder_);
  std::vector<std::string> removals;
  // Most saves delete nothing: only a deletion needs the written names as a set.
  std::unordered_set<std::string_view> written;
  // The set holds views into writtenNames, which outlives it.
  if (!deletions.empty() || !pendingRemovals_.empty())
    written.insert(writtenNames.begin(), writtenNames.end());
  auto remove = [&](const std::string& path) {
    const PathParts parts = splitPath(path);
    const std::string name = parts.name + parts.extension;
    const bool isWritten = written.count(name) != 0 || dataFileNames_.count(name) != 0;
    // A file is spared only if this save wrote that name into the same folder: after writing
    // "A.json" to the target, an "A.json" in another folder is still deleted. The folder is
    // resolved only when the name matches, which saves file system queries.
    if (isWritten && canonicalFolder(parts.folder) == target) return;
    removals.push_back(path);
  };
  for (const std::string& path : deletions) remove(path);
  // A removed object whose id is still part of the saved tree (added again, moved, or the same
  // pointee set again) keeps its files: they are named after the id.
  std::unordered_set<std::string> liveIds;
  // An id counts as live when its object was noted for a state change, has a buffer or is the
  // target of a link. Gathering them walks all links, so it is done only when removals are
  // pending.
  if (!pendingRemovals_.empty()) {
    for (const StateNote& note : stateNotes_) {
      if (auto* unique = dynamic_cast<const TrevalonUniqueObject*>(note.object))
        liveIds.insert(unique->id().str());
    }
    liveIds.insert(bufferOrder().begin(), bufferOrder().end());
    for (const auto& [owner, members] : links_) {
      for (const auto& [name, member] : members) {
        for (const RelationshipLink& link : member.links) liveIds.insert(link.id);
      }
    }
  }
  for (const std::string& path : pendingRemovals_) {
    const PathParts parts = splitPath(path);
    const std::string name = parts.name + parts.extension;
    // The id is the name up to its first point: "X1.file.step" belongs to "X1". These paths then
    // pass the written-name test as well, while the deletions above skip the live-id test.
    if (liveIds.count(name.substr(0, name.find('.'))) != 0) continue;
    remove(path);
  }
  // On a failure nothing has been cleared yet, so the caller can still call rollback.
  if (!files.commit(removals)) return false;
  pendingRemovals_.clear();
  // These actions run after the files are in place, so they may rely on the saved state.
  for (const auto& action : commitActions_) action();
  commitActions_.clear();
  committing_.clear();
  // The save now stands on disk, and a later rollback must not run the undo actions of a finished
  // save.
  rollbackActions_.clear();
  dataFileNames_.clear();
  return true;
}

}  // namespace TrevalonDataModel
