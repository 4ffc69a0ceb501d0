// The identifier of a unique data-model object: one text of 1 to 36 letters, digits or '-'. New ids
// are lower-case version-4 UUID texts (or reproducible texts in deterministic mode); ids read from
// files keep their letter case; the undefined id is the empty text. Two ids are equal when their
// texts are equal byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Json {
class Value;
}

namespace TrevalonDataModel {

class TrevalonUniqueId {
 public:
  // A new id: in deterministic mode keyed by "TrevalonUniqueId", else random.
  TrevalonUniqueId();
  // A copy (or a move) is not watched; moving a watched id away counts as a change of it.
  TrevalonUniqueId(const TrevalonUniqueId& other) : text_(other.text_) {}
  TrevalonUniqueId(TrevalonUniqueId&& other) noexcept;
  // Copies the text without any check; the target stays watched when it was.
  TrevalonUniqueId& operator=(const TrevalonUniqueId& other);
  TrevalonUniqueId& operator=(TrevalonUniqueId&& other) noexcept;

  // A new id for key: deterministic mode makeDeterministicId(key), else random.
  static TrevalonUniqueId create(std::string_view key);

  // The shared undefined (empty) id, made on first use.
  static const TrevalonUniqueId& Undefined();

  // An id for a text read from a file to be assigned to, where the readers start from a new id.
  // Only deterministic mode can tell a new id from another start (it advances the counter of
  // "TrevalonUniqueId"), so only there is one made; otherwise the id starts undefined, sparing the
  // random bytes that the assign replaces at once. For callers that drop the id when assign fails.
  static TrevalonUniqueId forReading();

  // While one lives on a thread, the first create() after it began gives an undefined id outside
  // deterministic mode: an object made only to be loaded (its own id is the first one its
  // constructor makes) takes its id from the file at once, and a random id for each would cost a
  // system call to be thrown away. Ids made after it (member objects) are drawn as always, and
  // deterministic mode counts every id.
  class LoadingScope {
   public:
    LoadingScope();
    ~LoadingScope();
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

   private:
    bool outer_;
  };

  // Whether text is a valid id text: 1 to 36 (only with limitLength) ASCII letters, digits or '-';
  // the empty text is valid only with allowUndefined.
  static bool isValid(std::string_view text, bool allowUndefined, bool limitLength);
  static bool isValid(std::string_view text, bool allowUndefined) {
    return isValid(text, allowUndefined, true);
  }

  // Takes text when isValid(text, true, true); otherwise leaves the id unchanged and returns false.
  bool assign(std::string_view text);

  const std::string& str() const { return text_; }
  bool isUndefined() const { return text_.empty(); }

  // From now on every change of this id's text, by any path (assign, assignment, a move away),
  // counts in watchedChanges(). Indexes keyed by the ids of objects they hold watch those ids, so
  // that they know when to rebuild. Nothing unwatches an id.
  void watch() { watched_ = true; }
  // The number of changes of watched ids in the process so far.
  static uint64_t watchedChanges();

  friend bool operator==(const TrevalonUniqueId& a, const TrevalonUniqueId& b) { return a.text_ == b.text_; }
  friend bool operator<(const TrevalonUniqueId& a, const TrevalonUniqueId& b) { return a.text_ < b.text_; }

 private:
  struct NoText {};
  explicit TrevalonUniqueId(NoText) {}
  explicit TrevalonUniqueId(std::string text) : text_(std::move(text)) {}

  // Counts one change when this id is watched.
  void noteChange() const;

  std::string text_;
  bool watched_ = false;
};

// A random lower-case UUID text, from the process's thread-safe generator.
std::string makeRandomId();

// The text of a new id for key (see TrevalonUniqueId::create).
std::string newIdText(std::string_view key);

// Reads an id from a JSON value: a new id, then assign of the value's text (an invalid text, or a
// value that is not a string, number or bool, leaves the new id). The code is always 0.
std::pair<int32_t, TrevalonUniqueId> jsonToUniqueId(const Json::Value& value);

}  // namespace TrevalonDataModel
