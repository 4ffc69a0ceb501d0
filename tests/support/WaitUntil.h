// A test waits for the state it is about to compare (a file, a log line, a child's end), never for a
// time: waitUntil looks at that state again and again until it holds, with a limit far beyond what a
// loaded machine needs, so that a fault shows as a failed check instead of a hung test.
#pragma once

#include <chrono>
#include <functional>

namespace orvtest {

// Calls `reached` until it answers true, a few milliseconds apart, for at most `limit`; whether it did.
// `reached` is called once more after the limit passed, so a state that came just then still counts.
bool waitUntil(std::chrono::milliseconds limit, const std::function<bool()>& reached);

}  // namespace orvtest
