// Deterministic mode: a process-wide switch, off by default and never turned on by the solve, under
// which new ids are reproducible (a per-key counter) and the current time is fixed at
// 2013-07-13 13:13:13 UTC. Tests and comparison tools use it. All operations are thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace TrevalonDataModel {

bool isDeterministicMode();

// Switches the mode; returns the previous setting.
bool setDeterministicMode(bool on);

// Forgets every key's counter, so the next id of each key gets counter 0 again.
void resetDeterministicCounters();

// A 36-character id from key and the key's counter (which goes up by one): the nil-UUID padding,
// then the key (cut to fit) and the counter in decimal. A key with a character other than a letter,
// a digit or '-' gives a random id instead and touches no counter.
std::string makeDeterministicId(std::string_view key);

// Restores the mode it found when it goes out of scope.
class DeterministicModeScope {
 public:
  explicit DeterministicModeScope(bool on) : previous_(setDeterministicMode(on)) {}
  ~DeterministicModeScope() { setDeterministicMode(previous_); }
  DeterministicModeScope(const DeterministicModeScope&) = delete;
  DeterministicModeScope& operator=(const DeterministicModeScope&) = delete;

 private:
  bool previous_;
};

}  // namespace TrevalonDataModel
