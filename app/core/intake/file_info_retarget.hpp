#pragma once
// A download a Download File Info window started at once and then moved or dropped, kept in the intake until
// its run has ended (links' file_info_links carries the moves out).

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kzo::app {

// A started download to move once its run has ended: to `dest` (its old data deleted, started again when
// `start`), or off the list when there is no `dest`. With `replace` the file at `dest` is one the user chose
// to overwrite, so the new download takes its place rather than a numbered name beside it.
struct FileInfoRetarget {
    std::uint64_t id = 0;
    std::optional<std::filesystem::path> dest;
    bool start = false;
    bool replace = false;
};

}  // namespace kzo::app
