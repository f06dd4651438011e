#pragma once
// The private folder of this process's helper files (cookie, information, cover and metadata files, the
// helpers' TMPDIR): made 0700 by mkdtemp inside the helpers' work folder once per process, so no other
// user can plant or read anything there. Files in it are made new (O_EXCL|O_NOFOLLOW), 0600.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/io_error.hpp"

namespace kzo::tools {

// None when neither the work folder nor the system's temporary folder can hold it.
std::optional<std::filesystem::path> scratch_dir();
// The same choice inside `parent` (for the tests; not remembered).
platform::IoResult<std::filesystem::path> make_scratch_dir(const std::filesystem::path& parent);

// Writes a new file `name` in `folder` (never over an existing file or through a link), 0600; a file
// written in part is removed again.
platform::IoResult<std::filesystem::path> write_new_private_file(const std::filesystem::path& folder,
                                                                 std::string_view name,
                                                                 std::string_view content);

// "<prefix>-<pid>-<n><suffix>", n growing by one per call in this process.
std::string numbered_scratch_name(std::string_view prefix, std::string_view suffix);

// A new file of that name in the private folder; no private folder is a failure of the program's own.
platform::IoResult<std::filesystem::path> write_scratch_file(std::string_view prefix, std::string_view suffix,
                                                             std::string_view content);

}  // namespace kzo::tools
