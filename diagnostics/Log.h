// The process-wide run log: one text file in the solve folder that every thread writes through `log`.
// Each completed line is also handed, with a severity, to a log-line handler (the job-manager bridge
// installs one), prefixes excluded.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "diagnostics/LogStream.h"

namespace ORVELKASTOSolver {

// Severity names of log lines, by index. `log` gives lines 1, 4, 7 or, by default, 6.
inline constexpr std::array<const char*, 9> LogSeverity = {
    "none", "fatal", "critical", "error", "warning", "notice", "information", "debug", "trace"};

// Receives each completed, non-empty log line (without its prefix) and its LogSeverity index. Called on
// the writing thread under the log buffer's lock.
using LogLineHandler = void (*)(const std::string& line, int severity);
// Installs the handler for all later lines; null means lines go nowhere. Any thread.
void setLogLineHandler(LogLineHandler handler);

// Opens "ORVELKASTOSolver-experimental.out" (experimental) or "ORVELKASTOSolver.out" in `folder` as a
// new, empty file (a link planted under the name is replaced, not followed). Does nothing while a log is
// open (even a failed one). A file that cannot be opened gets one line on standard error naming it and
// the system's reason; everything written is then discarded. The first write that fails later (a full
// disk) gets such a line as well. Call on the run's thread while no one writes.
void openLogFile(const std::filesystem::path& folder, bool experimental);
// Sends a pending partial line, closes the file and forgets the log; nothing without a log. Call on the
// run's thread while no one writes; also done at process exit.
void closeLogFile();
// The log file's path while a log is open and something of that name exists on disk; else empty.
std::filesystem::path logFilePath();

// The log stream, any thread. Flag 1 writes "[<UTC time %FT%TZ>]" and a blank (flag 2: no blank);
// flag 4 makes the current line "fatal", 8 "warning", 16 "debug" (first one set wins); without them the
// line keeps its severity. Without an open log the returned stream discards everything. Outside texts
// are escaped as LogStream says.
LogStream& log(int flags);

// `ticks` (100-ns units since 1970-01-01 UTC) cut to whole seconds, formatted as UTC "%FT%TZ", e.g.
// "2024-01-31T12:00:00Z".
std::string formatUtcTimestamp(std::int64_t ticks);

}  // namespace ORVELKASTOSolver
