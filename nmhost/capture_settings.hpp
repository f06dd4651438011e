#pragma once
// The capture and video-panel choices the host reads afresh from the program's list file for every
// message. The files are tried as the program tries them at its start: downloads.json, then its backups.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ipc/capture_lists.hpp"

namespace kzo::nmhost {

struct CaptureRules {
    bool advanced_integration = true;
    std::vector<std::pair<std::string, bool>> browsers;
    std::string auto_types = std::string(ipc::kBuiltInTypeList);
    std::string excluded_sites = std::string(ipc::kBuiltinExcludedSites);
    std::vector<std::string> excluded_addresses;
    bool video_panel = true;
    std::string video_panel_sites;
    bool video_panel_compact = false;
    bool video_panel_full = false;
    std::uint16_t video_panel_scale = 100;
    bool capture_opened = true;
    std::uint64_t capture_min_kb = 0;
    std::optional<bool> torrent_handler;
    bool operator==(const CaptureRules&) const = default;
};

CaptureRules default_capture_rules();

// The threads that check a long list's downloads, which the host reads past.
inline constexpr std::size_t kListCheckThreads = 4;

// The rules in one list file's text; none when the text does not read as the program reads it.
// `progress`, when given, hears how far the list has been read, and `passed` (from the checking threads)
// which ranges of it were read (their pages may be let go).
std::optional<CaptureRules> read_capture_rules_text(
    std::string_view text, const std::function<void(std::size_t)>& progress = {},
    const std::function<void(std::size_t, std::size_t)>& passed = {});

// Beside the list: the last host's reading of the four files and their marks, for the next host to answer
// at once while none of them changed.
inline constexpr std::string_view kHostReadingFileName = "host-settings.json";
// Far more than the rules take; anything larger is not the host's.
inline constexpr std::uint64_t kMostReadingBytes = std::uint64_t{1} << 20;

// `list` (downloads.json), then ".bak", ".1.bak", ".2.bak": the first that reads, else the defaults.
CaptureRules read_capture_rules_at(const std::filesystem::path& list);

// The same in the data folder; the defaults without one.
CaptureRules read_stored_settings();

}  // namespace kzo::nmhost
