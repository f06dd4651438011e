/*
 * Decides before a start whether a download keeps its target path or gets another one.
 * choose_start_destination() goes through the cases in order: a name taken from the address goes
 * to a free-name search, a download with something to resume keeps its place, and the rest are
 * compared with the items in the same folder that hold their names. Other files then get a number
 * from unclaimed_path_in(), videos a name from the video search. It looks at the disk, may wait
 * for a busy folder and creates a video's folder.
 */
#include "app/core/files/start_destination.hpp"

#include <system_error>

#include "app/core/ports/service_callbacks.hpp"
#include "app/core/view/list/free_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/paths/busy.hpp"
#include "engine/paths/claims.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view text) {
    return platform::to_ascii_lower(text);
}

std::string numbered(std::string_view stem, std::string_view ext, std::uint64_t n) {
    return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext);
}

bool matching_resume_state(const model::Item& item, const StartFacts& facts) {
    if (facts.resume_check) {
        // A remembered check counts only for the destination it was made at; after a change of
        // destination the side file is read from disk instead.
        if (auto remembered = facts.resume_check(item.id); remembered && remembered->first == item.dest)
            return remembered->second;
    }
    auto state = engine::read_resume_state(engine::resume_file_path(item.dest));
    return state && state->url == item.url;
}

}  // namespace

std::pair<std::string, std::string> split_stem(std::string_view name) {
    // "a.tar.gz" splits into "a.tar" and ".gz", so its numbered form is "a.tar (1).gz".
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

fs::path unclaimed_path_in(const engine::PathTables& paths, const fs::path& folder, std::string_view name,
                           std::set<std::string>& claimed) {
    auto [stem, ext] = split_stem(name);
    fs::path candidate = engine::unique_path_in(paths, folder, name);
    // A numbered name already taken on disk moves on to the next number instead of being numbered again.
    auto taken_on_disk = [&](const std::string& candidate_name) {
        std::error_code ec;
        fs::path path = folder / candidate_name;
        // symlink_status does not follow links, so a link whose target is gone still counts as a
        // taken name.
        return fs::exists(fs::symlink_status(path, ec)) || fs::exists(engine::part_file_path(path), ec) ||
               engine::is_file_name_claimed(paths, path);
    };
    // With "a.zip" and "a (1).zip" claimed and nothing on disk, "a.zip" and then n = 1 are
    // refused, and n = 2 gives "a (2).zip". Names are compared in lower case, so "A.zip" and
    // "a.zip" are the same name here.
    for (std::uint64_t n = 1; claimed.contains(lower(candidate.filename().string())); ++n) {
        std::string next = numbered(stem, ext, n);
        if (taken_on_disk(next)) continue;
        candidate = engine::unique_path_in(paths, folder, next);
    }
    // Claimed at once, so a further call with the same set cannot hand out this name again.
    claimed.insert(lower(candidate.filename().string()));
    return candidate;
}

// The answers known in memory come first; the resume state, which may need a read from disk, is
// asked for last.
bool holds_its_name(const model::Item& item, const StartFacts& facts) {
    if (facts.has_task && facts.has_task(item.id)) return true;
    if (facts.holds_flag && facts.holds_flag(item.id)) return true;
    if (item.status == model::DownloadStatus::Complete) {
        std::error_code ec;
        // A complete item whose file was deleted gives up its name, however many bytes it counts
        // as downloaded.
        return fs::exists(item.dest, ec);
    }
    if (item.downloaded > 0) return true;
    return matching_resume_state(item, facts);
}

std::optional<fs::path> choose_start_destination(const engine::PathTables& paths, const model::Item& item,
                                                 const std::vector<model::Item>& items,
                                                 const StartFacts& facts) {
    const fs::path folder = item.dest.parent_path();
    const std::string name = item.dest.filename().string();
    const bool video = item.video.has_value();
    // The list's free-name search, with this item as the one being named.
    const StartFacts::FreeName list_search = [&item, &facts, &paths](const fs::path& in,
                                                                     std::string_view wanted,
                                                                     const std::vector<model::Item>& all) {
        std::vector<LiveItem> live;
        live.reserve(all.size());
        for (const model::Item& other : all) {
            LiveItem& entry = live.emplace_back();
            entry.item = other;
            // The only run-time fact passed on to the search; without has_task no item counts as
            // running.
            entry.memory.running = facts.has_task && facts.has_task(other.id);
        }
        return free_name(in, wanted, NamingContext{live, item.id, paths, free_test()});
    };
    const auto& free_in_folder = facts.free_name_in_folder ? facts.free_name_in_folder : list_search;
    const auto& free_video = facts.free_video_name_in_folder ? facts.free_video_name_in_folder : list_search;

    if (!folder.empty()) {
        engine::wait_while_path_busy(paths, folder);
        if (video) {
            std::error_code ec;
            fs::create_directories(folder, ec);
        }
    }
    // Comes before the checks for bytes and resume states, and always answers with a path when
    // there is a folder, never with "keep".
    if (item.name_from_url) {
        if (folder.empty()) return std::nullopt;
        if (video && item.video->named) return free_in_folder(folder, name, items);
        std::string fitted = engine::fit_file_name(folder, name).value_or(name);
        return free_in_folder(folder, fitted, items);
    }
    if (folder.empty()) return std::nullopt;
    if (item.torrent && !item.torrent->create_subfolder && item.torrent->folder == item.dest)
        return std::nullopt;
    // The part and side files are named after the destination, so a new name would leave the bytes
    // already received behind.
    if (item.downloaded > 0) return std::nullopt;
    if (matching_resume_state(item, facts)) return std::nullopt;

    auto same_folder = [&](const model::Item& other) {
        return other.id != item.id && other.dest.parent_path() == folder;
    };
    if (!video) {
        const std::string l = lower(name);
        bool held = false;
        for (const model::Item& other : items)
            if (same_folder(other) && lower(other.dest.filename().string()) == l &&
                holds_its_name(other, facts)) {
                held = true;
                break;
            }
        if (!held) return std::nullopt;
        // All names in the folder are claimed, also those of items that do not hold theirs. If
        // "a.zip" is held and a waiting item is called "a (1).zip", this one becomes "a (2).zip".
        std::set<std::string> claimed;
        for (const model::Item& other : items)
            if (same_folder(other)) claimed.insert(lower(other.dest.filename().string()));
        claimed.insert(l);
        return unclaimed_path_in(paths, folder, name, claimed);
    }
    // An unnamed video whose path does not fit skips the comparison below and goes straight to the
    // search with a shortened name.
    bool fits = engine::path_fits(folder, name, 67);
    if (item.video->named || fits) {
        bool held = false;
        // Video names are compared exactly, with upper and lower case apart, unlike the other
        // files above.
        for (const model::Item& other : items)
            if (same_folder(other) && other.dest.filename().string() == name &&
                holds_its_name(other, facts)) {
                held = true;
                break;
            }
        if (!held && fits) return std::nullopt;
        // A named video keeps its name when nobody holds it, even if the path does not fit.
        if (!held && item.video->named) return std::nullopt;
    }
    if (item.video->named) return free_video(folder, name, items);
    std::string fitted = engine::fit_file_name(folder, name).value_or(name);
    return free_video(folder, fitted, items);
}

}  // namespace kzo::app
