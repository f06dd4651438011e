#pragma once
// Small file and path helpers shared by every component that touches the disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/io_error.hpp"

namespace kzo::platform {

// The canonical (absolute, link-resolved) form of a path whose end may not exist yet: the longest existing
// ancestor is canonicalised and the missing components are appended in their order. A path none of whose
// ancestors can be canonicalised (a relative path into nothing, say) comes back exactly as given.
std::filesystem::path lenient_canonical_path(const std::filesystem::path& path);

// Two typed texts are the same when, trimmed of Unicode white space, they have the same length in bytes and
// are equal ignoring ASCII case. Letters outside ASCII do not fold.
bool same_typed_text(std::string_view a, std::string_view b);

// Creates or truncates the file (mode 0666 before the umask) and writes the whole text.
IoResult<void> write_text_file(const std::filesystem::path& path, std::string_view text);

// The whole file as bytes. The error text is the system's message alone.
IoResult<std::string> read_file(const std::filesystem::path& path);
// The file's first `limit` bytes (all of it when shorter).
IoResult<std::string> read_file_at_most(const std::filesystem::path& path, std::size_t limit);
// The whole of a file the program reads for its own state: a regular file (a link to one is followed) of at
// most `limit` bytes. Anything else fails without waiting or reading on: a folder (IsADirectory), a named
// pipe, a device or a socket ("not a regular file but a named pipe", InvalidInput), a longer file ("larger
// than the 4 MiB such a file may have", InvalidData). A missing file fails NotFound as ever.
IoResult<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t limit);
// "4 MiB", "64 KiB", "1500 bytes": a limit as the refusals above say it.
std::string limit_text(std::uint64_t bytes);

// The folder a path names, the empty path being the current folder ("."): an empty data folder setting
// names the folder the program starts in.
std::filesystem::path folder_or_current(const std::filesystem::path& folder);

// Creates the folder with all its missing parents; the folders made here get mode 0700, folders that
// already exist are left as they are. Succeeds when the path already names a folder (or a link to one);
// the empty path is the current folder.
IoResult<void> create_private_folder(const std::filesystem::path& path);

// Whether anything (a link included, dangling or not) is at the path.
bool path_present(const std::filesystem::path& path);
// Whether a folder is at the path, a link to one followed.
bool is_folder(const std::filesystem::path& path);
// The length of the regular file at the path (a link is not followed); none for anything else.
std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path);
// Removes the file or empty folder at the path; a failure (or nothing there) is ignored.
void remove_quietly(const std::filesystem::path& path);

// Writes every byte to the descriptor: an interrupted write is repeated, a write that takes no bytes is
// "failed to write whole buffer" (kind WriteZero).
IoResult<void> write_all(int fd, std::string_view bytes);

}  // namespace kzo::platform
