#pragma once
// Makes one file-name component from outside text. The link-resolution layer will own the shared rule; until
// it exists the archive code keeps this copy, written to the same rule so names stay portable to FAT/NTFS.

#include <string>
#include <string_view>

namespace kzo::extract {

// Never empty: format characters dropped, controls and <>:"/\|?* made "_", trailing dots and spaces
// trimmed, cut to 230 UTF-16 units, "download" for nothing, "_" before a reserved device name.
std::string safe_file_name(std::string_view text);

}  // namespace kzo::extract
