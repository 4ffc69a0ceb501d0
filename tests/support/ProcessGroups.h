// Checks that nothing of a child's process group outlived it, by the group id alone: the test process
// adopts the orphans of its children's groups, so that an ended grandchild is reaped here instead of
// lingering as a zombie that the kernel still counts as a member.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace orvtest {

// Makes this process the reaper of its descendants' orphans. Call before the child starts.
void adoptOrphans();
// True when process group `group` has no member left, once the ended members this process adopted are
// reaped; waits up to `limit` for members that are still ending.
bool groupGone(pid_t group, std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace orvtest
