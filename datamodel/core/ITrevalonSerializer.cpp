// The buffer order and the target-folder test shared by every serializer.
#include "datamodel/core/ITrevalonSerializer.h"

namespace TrevalonDataModel {

// All ids share one stream, so the text of one entry must be taken out before the next call
// empties it.
std::ostream& ITrevalonSerializer::objectBuffer(const std::string& id) {
  addToBufferOrder(id);
  scratch_.str(std::string());
  // Replacing the text does not reset the stream's error flags; this does.
  scratch_.clear();
  return scratch_;
}

size_t ITrevalonSerializer::addToBufferOrder(const std::string& id) {
  return places_.placeOf(id, bufferOrder_);
}

bool ITrevalonSerializer::isTargetFolder(const std::string& folder) {
  auto known = targetFolderAnswers_.find(folder);
  if (known != targetFolderAnswers_.end()) return known->second;
  const bool answer = isSameFolder(folder, this->folder());
  // Negative answers are stored too, so a foreign folder is also compared only once.
  targetFolderAnswers_.emplace(folder, answer);
  return answer;
}

void ITrevalonSerializer::reserveBufferPlace(const std::string& id) { addToBufferOrder(id); }

}  // namespace TrevalonDataModel
