#pragma once
// Names that come from a listing (a repository's file paths, a folder index's links, an FTP folder's
// entries) become names of files and folders below the folder the user picked; none of them may lead
// outside it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::engine {

// The listed name made safe (safe_file_name rules); none when it is ".", "..", holds "/" or "\", in plain
// text or percent-encoded, or when nothing is left of it.
std::optional<std::string> safe_listing_name(std::string_view name);

// A listed path ("a/b/c.bin") as safe names from the top down; none when any piece is unsafe or empty.
std::optional<std::vector<std::string>> safe_listing_path(std::string_view path);

}  // namespace kzo::engine
