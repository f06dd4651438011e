#pragma once
// Names of the temporary files a save writes beside its target, and the test for leftovers of them.

#include <cstddef>
#include <string>
#include <string_view>

namespace kzo::safesave {

inline constexpr std::string_view kTempSuffix = ".plimb_tmp";
inline constexpr std::size_t kMaxStemBytes = 128;

// The target's file name as UTF-8 (bytes that are not UTF-8 become U+FFFD), cut to its longest prefix of
// whole characters that is at most 128 bytes long.
std::string temp_file_stem(std::string_view file_name);

// ".<stem>.<pid>-<counter>.plimb_tmp". Takes the next value of the process-wide counter (from 0), so two
// calls never give the same name in one process and the process id keeps processes apart.
std::string temp_file_name(std::string_view file_name);

// True when the name has exactly the form temp_file_name makes: valid UTF-8, "." + stem of at most 128 bytes
// (may be empty) + "." + process id (32 bits) + "-" + counter (64 bits) + ".plimb_tmp", both numbers plain
// decimal without leading zeros.
bool is_temp_file_name(std::string_view name);

}  // namespace kzo::safesave
