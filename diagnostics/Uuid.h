// Random identifiers in the text form of version-4 UUIDs (names of unique temporary files and folders)
// and the nil UUID text that stands for "no study selected".
#pragma once

#include <string>

namespace ORVELKASTOSolver {

// A new random identifier: 36 characters, lower-case, groups 8-4-4-4-12, "4" as the 13th hexadecimal
// digit and one of 8, 9, a, b as the 17th, drawn from the kernel's random generator, so unique across
// processes and after fork. Any thread. Throws std::system_error when the system gives no random bytes.
std::string generateUuid();

// "00000000-0000-0000-0000-000000000000". Usable from any thread, also during static initialisation.
const std::string& nilUuid();

}  // namespace ORVELKASTOSolver
