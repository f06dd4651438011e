/*
 * Works out from a yt-dlp argument list which file the output template may have left on disk,
 * picks server names out of free text, and reads or swaps the format selector. find_made_file
 * takes folder and stem from template_stem and tries each known ending on disk; no function keeps
 * state between calls. Options are matched as whole arguments, so a joined form such as "-fbest"
 * is not found.
 */
#include "tools/runs/made_file.hpp"

#include <algorithm>
#include <system_error>

#include "tools/runs/service_hosts.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kContainerEndings[] = {"mp4", "mkv", "webm", "mov", "m4v", "m4a", "mp3", "opus",
                                                  "ogg", "oga", "flac", "wav", "aac", "flv", "3gp"};

// The folder and stem of the first "-o" template that ends ".%(ext)s" ("%%" read as "%").
std::optional<std::pair<fs::path, std::string>> template_stem(const std::vector<std::string>& args) {
    auto o = std::find(args.begin(), args.end(), "-o");
    if (o == args.end() || o + 1 == args.end()) return std::nullopt;
    const fs::path output(*(o + 1));
    std::string last = output.filename().string();
    constexpr std::string_view kExt = ".%(ext)s";
    // A bare "clip.%(ext)s" gives none too, since it names no folder to look in.
    if (last.size() < kExt.size() || !last.ends_with(kExt) || !output.has_parent_path()) return std::nullopt;
    std::string stem;
    std::string_view raw = std::string_view(last).substr(0, last.size() - kExt.size());
    // "100%% live" becomes "100% live". A single "%" is kept, so another field such as "%(title)s"
    // stays literal in the stem.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        stem += raw[i];
        if (raw[i] == '%' && i + 1 < raw.size() && raw[i + 1] == '%') ++i;
    }
    return std::pair{output.parent_path(), stem};
}

bool host_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

std::optional<fs::path> find_made_file(const std::vector<std::string>& args) {
    auto stem = template_stem(args);
    if (!stem) return std::nullopt;
    std::optional<fs::path> chosen;
    std::optional<fs::file_time_type> chosen_time;
    for (std::string_view ending : kContainerEndings) {
        // The ending is appended as text, so the stem "part.1" gives "part.1.mp4" and keeps its
        // own dot.
        fs::path candidate = stem->first / (stem->second + "." + std::string(ending));
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) continue;
        std::optional<fs::file_time_type> time;
        if (auto t = fs::last_write_time(candidate, ec); !ec) time = t;
        // The newest wins, a tie goes to the later ending; an unreadable time only beats another one.
        bool replaces = !chosen || (chosen_time ? (time && *time >= *chosen_time) : true);
        // With mp4 at time 10, mkv at 10 and webm unreadable, mkv replaces mp4 and webm then fails
        // the test. Path and time change together, so the next comparison is against the file
        // held.
        if (replaces) {
            chosen = std::move(candidate);
            chosen_time = time;
        }
    }
    return chosen;
}

std::vector<std::string> media_server_hosts(std::string_view text) {
    // The leading dot makes the match start at a label, so a longer name that merely ends in the
    // same letters is not taken.
    const std::string domain = "." + video_service_names().media_domain;
    std::vector<std::string> hosts;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!host_char(text[i])) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && host_char(text[i])) ++i;
        std::string_view token = text.substr(start, i - start);
        if (token.size() >= 16 && token.ends_with(domain) && token.find("---") != std::string_view::npos)
            hosts.emplace_back(token);
    }
    return hosts;
}

std::optional<std::string> format_value(const std::vector<std::string>& args) {
    auto f = std::find(args.begin(), args.end(), "-f");
    if (f == args.end() || f + 1 == args.end()) return std::nullopt;
    return *(f + 1);
}

std::vector<std::string> with_format_value(const std::vector<std::string>& args, std::string_view value) {
    std::vector<std::string> copy = args;
    auto f = std::find(copy.begin(), copy.end(), "-f");
    // A trailing "-f" has no value to replace, the same case in which format_value gives none.
    if (f != copy.end() && f + 1 != copy.end()) *(f + 1) = std::string(value);
    return copy;
}

}  // namespace kzo::tools
