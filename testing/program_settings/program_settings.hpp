#pragma once
// The program's own reading of its list file's capture choices, for tests of other faces that must read
// the same files alike.

#include <filesystem>
#include <string>

namespace kzo::testing {

// The thirteen capture and video-panel values the program starts with from `list` (and its backups), as
// one compact JSON object in the settings' key order; only the browsers switched off are listed.
std::string program_capture_values(const std::filesystem::path& list);

}  // namespace kzo::testing
