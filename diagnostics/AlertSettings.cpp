// The mode travels through the process environment so that the solver program sees the same mode.
#include "diagnostics/AlertSettings.h"

#include <cstdlib>
#include <cstring>

namespace ORVELKASTOSolver {

namespace {
const char* const kQaModeVariable = "_TAVRELSCMORVELKASTOWORKER_QABUGALERTMODE";
}  // namespace

AlertSettings& AlertSettings::instance() {
  static AlertSettings settings;
  return settings;
}

AlertSettings::AlertSettings() {
  const char* value = std::getenv(kQaModeVariable);
  qaMode_ = !(value != nullptr && std::strcmp(value, "0") == 0);
}

// Both places are written because qaMode() reads the member, which the constructor filled once,
// while child processes see only the variable. Neither write takes lock_, which guards the mute
// state alone.
void AlertSettings::setQaMode(bool on) {
  qaMode_ = on;
  ::setenv(kQaModeVariable, on ? "1" : "0", 1);
}

// Mute-all is a separate flag and leaves the set untouched, so switching it off again brings back
// exactly the sites muted one by one.
bool AlertSettings::isMuted(const std::string& siteKey) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return muteAll_ || mutedSites_.count(siteKey) != 0;
}

void AlertSettings::muteSite(const std::string& siteKey) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  mutedSites_.insert(siteKey);
}

void AlertSettings::setMuteAll(bool muteAll) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  muteAll_ = muteAll;
}

}  // namespace ORVELKASTOSolver
