// Ids and deterministic mode.
#include "datamodel/core/TrevalonUniqueId.h"

#include <json/value.h>

#include <array>
#include <atomic>
#include <charconv>
#include <map>
#include <mutex>

#include "datamodel/core/DeterministicMode.h"
#include "diagnostics/Uuid.h"

namespace TrevalonDataModel {

namespace {

// Makes, checks and stores id texts, and counts the changes of watched ids. New texts come from
// newIdText, which picks a reproducible or a random one by the process-wide mode; create can skip
// that once per loading scope and give an undefined id. Outside texts pass isValid in assign,
// while copies and moves take the text over unchecked. The mode and the counters share one mutex,
// which is locked for one short step at a time and never nested.
constexpr std::string_view kPadding = "00000000-0000-0000-0000-000000000000";
constexpr size_t kMaxIdLength = 36;

struct DeterministicState {
  std::mutex mutex;
  bool on = false;
  std::map<std::string, int32_t, std::less<>> counters;
};

DeterministicState& deterministicState() {
  // Never deleted, so ids can still be made while other static objects are being destroyed.
  static DeterministicState* state = new DeterministicState();
  return *state;
}

// A table, since a load checks every id it reads several times over.
constexpr std::array<bool, 256> kIdCharacters = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  }
  return table;
}();

// The cast matters where char is signed: a byte above 127 would otherwise give a negative index.
bool isIdCharacter(char c) { return kIdCharacters[static_cast<unsigned char>(c)]; }

}  // namespace

bool isDeterministicMode() {
  DeterministicState& state = deterministicState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.on;
}

// Returns the previous mode so that a caller can restore it. The counters are left alone;
// resetDeterministicCounters restarts the numbering.
bool setDeterministicMode(bool on) {
  DeterministicState& state = deterministicState();
  std::lock_guard<std::mutex> lock(state.mutex);
  bool previous = state.on;
  state.on = on;
  return previous;
}

void resetDeterministicCounters() {
  DeterministicState& state = deterministicState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.counters.clear();
}

// Builds zero padding, key and the key's counter into 36 characters. The first id for
// "TrevalonUniqueId" has the 17-character tail "TrevalonUniqueId0" and 19 characters of padding:
// "00000000-0000-0000-TrevalonUniqueId0". A key with characters not allowed in an id gets a random
// id instead.
std::string makeDeterministicId(std::string_view key) {
  if (!TrevalonUniqueId::isValid(key, true, false)) return makeRandomId();
  int32_t counter = 0;
  {
    DeterministicState& state = deterministicState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.counters.find(key);
    if (it == state.counters.end()) it = state.counters.emplace(std::string(key), 0).first;
    counter = it->second;
    // The counter stops at INT32_MAX instead of overflowing.
    if (it->second < INT32_MAX) ++it->second;
  }
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, counter);
  (void)ec;
  std::string_view counterText(digits, static_cast<size_t>(end - digits));

  std::string tail(key);
  tail += counterText;
  // The key is cut, not the counter, so that successive ids of a long key still differ. A
  // 40-character key with counter 12 keeps 32 characters, giving a tail of 34 after "00".
  if (tail.size() > kMaxIdLength - 2) {
    tail = std::string(key.substr(0, kMaxIdLength - 2 - counterText.size()));
    tail += counterText;
  }
  std::string result(kPadding.substr(0, kMaxIdLength - tail.size()));
  result += tail;
  return result;
}

// The generator's texts are lower-case already.
std::string makeRandomId() { return ORVELKASTOSolver::generateUuid(); }

std::string newIdText(std::string_view key) {
  return isDeterministicMode() ? makeDeterministicId(key) : makeRandomId();
}

TrevalonUniqueId::TrevalonUniqueId() : text_(newIdText("TrevalonUniqueId")) {}

namespace {
thread_local bool loadingScope = false;
}  // namespace

// Scopes nest: the inner one starts with its own unused exemption, and its end restores whether
// the outer one's was still unused.
TrevalonUniqueId::LoadingScope::LoadingScope() : outer_(loadingScope) { loadingScope = true; }
TrevalonUniqueId::LoadingScope::~LoadingScope() { loadingScope = outer_; }

TrevalonUniqueId TrevalonUniqueId::create(std::string_view key) {
  if (loadingScope && !isDeterministicMode()) {
    // Cleared before returning, so the next create on this thread draws a real id.
    loadingScope = false;
    return TrevalonUniqueId(NoText{});
  }
  return TrevalonUniqueId(newIdText(key));
}

TrevalonUniqueId TrevalonUniqueId::forReading() {
  if (isDeterministicMode()) return TrevalonUniqueId();
  return TrevalonUniqueId(NoText{});
}

const TrevalonUniqueId& TrevalonUniqueId::Undefined() {
  static const TrevalonUniqueId* undefined = new TrevalonUniqueId(NoText{});
  return *undefined;
}

bool TrevalonUniqueId::isValid(std::string_view text, bool allowUndefined, bool limitLength) {
  if (allowUndefined && text.empty()) return true;
  if (text.empty()) return false;
  if (limitLength && text.size() > kMaxIdLength) return false;
  for (char c : text) {
    if (!isIdCharacter(c)) return false;
  }
  return true;
}

// The empty text is accepted and makes the id undefined. Storing an equal text is not counted as a
// change.
bool TrevalonUniqueId::assign(std::string_view text) {
  if (!isValid(text, true, true)) return false;
  if (text_ != text) noteChange();
  text_.assign(text);
  return true;
}

TrevalonUniqueId::TrevalonUniqueId(TrevalonUniqueId&& other) noexcept : text_(std::move(other.text_)) {
  other.noteChange();
}

TrevalonUniqueId& TrevalonUniqueId::operator=(const TrevalonUniqueId& other) {
  if (this != &other && text_ != other.text_) {
    noteChange();
    text_ = other.text_;
  }
  return *this;
}

TrevalonUniqueId& TrevalonUniqueId::operator=(TrevalonUniqueId&& other) noexcept {
  if (this == &other) return *this;
  if (text_ != other.text_) noteChange();
  text_ = std::move(other.text_);
  // The source has lost its text, so it counts as changed even when both texts were equal. With
  // both ids watched and different texts, one move counts twice.
  other.noteChange();
  return *this;
}

namespace {

std::atomic<uint64_t> watchedChangeCount{0};

}  // namespace

void TrevalonUniqueId::noteChange() const {
  // Relaxed order is enough for the count itself, but it does not publish the new text to other
  // threads.
  if (watched_) watchedChangeCount.fetch_add(1, std::memory_order_relaxed);
}

uint64_t TrevalonUniqueId::watchedChanges() { return watchedChangeCount.load(std::memory_order_relaxed); }

std::pair<int32_t, TrevalonUniqueId> jsonToUniqueId(const Json::Value& value) {
  // An invalid text leaves this new id in place, but a JSON null reads as the empty text, which
  // assign accepts, so the result is then undefined.
  TrevalonUniqueId id;
  // Arrays and objects have no text; reading them as one would throw out of the data model.
  if (!value.isArray() && !value.isObject()) id.assign(value.asString());
  return {0, id};
}

}  // namespace TrevalonDataModel
