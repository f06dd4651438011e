#pragma once
// The web browsers installed here, for the browser-extension windows: desktop entries that offer to open
// https addresses, then known browser programs on PATH. A browser is listed once (its first program path
// and its first name win), only when its program is an existing file, in the order of the browser
// integration's definitions; a survey that finds none gives one placeholder entry without a name or path.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/channel.hpp"
#include "platform/runtime/owned_threads.hpp"

namespace kzo::platform {

struct InstalledBrowser {
    std::string name;
    std::optional<std::filesystem::path> exe;
    bool operator==(const InstalledBrowser&) const = default;
};

// A browser known by its program file. The table serves the survey below and every other place that names
// a browser by its program.
struct KnownBrowser {
    std::string_view executable;     // last path component, lower case
    std::string_view path_fragment;  // must occur in the lower-cased full path; empty: any path
    std::string_view display_name;
};

// The table in the order it is walked; the first row that fits wins.
std::span<const KnownBrowser> known_browsers();

// The display name of the known browser whose program the path names ("/usr/bin/firefox-esr" is "Mozilla
// Firefox"; a "chrome" only in a known install folder); none for another program.
std::optional<std::string> browser_from_executable(std::string_view path);

struct BrowserSurvey {
    // Folders holding "applications/" in the order they count: $XDG_DATA_HOME, then $XDG_DATA_DIRS.
    std::vector<std::filesystem::path> data_folders;
    // The PATH folders.
    std::vector<std::filesystem::path> path_folders;
};

// The survey of this session's environment.
BrowserSurvey session_browser_survey();

std::vector<InstalledBrowser> installed_browsers(const BrowserSurvey& survey);

// Starts the survey on a thread "browsers"; the list arrives once on the receiver.
Receiver<std::vector<InstalledBrowser>> probe_browsers(OwnedThreads& owner,
                                                       BrowserSurvey survey = session_browser_survey());

// Starts the browser's program with the address as its only argument, on a thread "open browser", without
// waiting for it. Only "https://" addresses go (a leading "-" would be an option); false when refused.
bool open_in_browser_thread(OwnedThreads& owner, const std::filesystem::path& program,
                            const std::string& address);

}  // namespace kzo::platform
