#pragma once
// Magnet links and .torrent files opened by this program on a Linux desktop: our own desktop entry
// "kivodownloadmanager-torrents.desktop" in the user's applications folder, made the default for both types
// through xdg-mime when turned on; turned off, the entry goes and only our id leaves the two types' lines of
// the user's mimeapps.list (saved whole to a temporary file first, every other line kept), and only while
// the entry runs this program. The Exec line quotes the program's path by the desktop entry rules, so no
// path with spaces, quotes or "%" can change what runs. A system-wide entry (a package's, in
// $XDG_DATA_DIRS) that already opens magnet links with this program stands for ours: it is made the
// default instead, and ours is not written.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::platform {

inline constexpr std::string_view kLinkHandlerId = "kivodownloadmanager-torrents.desktop";
inline constexpr std::string_view kMagnetType = "x-scheme-handler/magnet";
inline constexpr std::string_view kTorrentType = "application/x-bittorrent";

// The entry's whole text for `program`.
std::string link_handler_entry(const std::filesystem::path& program);

struct LinkHandlerPlaces {
    std::filesystem::path applications;                      // $XDG_DATA_HOME/applications
    std::filesystem::path mimeapps;                          // $XDG_CONFIG_HOME/mimeapps.list
    std::vector<std::filesystem::path> system_applications;  // each of $XDG_DATA_DIRS' applications
};
// From the environment's XDG folders; none without a home.
std::optional<LinkHandlerPlaces> link_handler_places();

// Whether an entry's Exec runs `program` (the first argument names the same file; a bare name is looked
// for on PATH).
bool entry_runs_program(const std::filesystem::path& entry, const std::filesystem::path& program);

// The desktop id of the first system-wide entry that opens magnet links with `program`; none when no
// such entry is there.
std::optional<std::string> system_link_handler(const std::filesystem::path& program,
                                               const std::vector<std::filesystem::path>& system_applications);

// On: the entry written, then made the default for both types (`make_default`; a renewal at start only
// rewrites it); with a system-wide entry that runs `program`, that one is made the default instead. Off: the
// entry and our id in mimeapps.list removed, only while the entry runs `program`. The failure's text, none
// when done.
std::optional<std::string> register_link_handlers(bool on, const std::filesystem::path& program,
                                                  const LinkHandlerPlaces& places, bool make_default = true);

// The desktop id `xdg-mime query default` gives for a type; none when it gives nothing.
std::optional<std::string> default_handler(std::string_view type);
// mimeapps.list's text with `id` taken out of the given types' values in every group; empty values go.
std::string without_handler(std::string_view mimeapps, std::string_view id,
                            const std::vector<std::string_view>& types);

}  // namespace kzo::platform
