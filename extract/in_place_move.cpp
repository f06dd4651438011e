#include "extract/in_place_move.hpp"

#include "safesave/rename.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <deque>

#include "engine/naming/file_name.hpp"
#include "extract/entry_names.hpp"
#include "extract/text_case.hpp"
#include "platform/files/folder_list.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::extract {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kzo_extract";
constexpr std::string_view kSafeTarget = "kzo_extract::safe";
constexpr std::string_view kLeftOutLog = "extract: {} entries left out stay in {}";
constexpr std::string_view kStoppedLog = "extract: moving out of {} stopped: {}; moved so far: {}";
constexpr std::string_view kUnreadableLog = "extract: {} can't be read: {}; nothing was moved out of it";

std::string show(const fs::path& p) {
    return lossy_utf8(p.native());
}

// Folder entries sorted by name bytes.
platform::IoResult<std::vector<fs::path>> sorted_children(const fs::path& folder) {
    auto entries = platform::list_folder(folder);
    if (!entries) return std::unexpected(entries.error());
    std::vector<fs::path> out;
    for (const auto& entry : *entries) out.push_back(folder / entry.name);
    std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().native() < b.filename().native();
    });
    return out;
}

bool is_inside(const fs::path& item, const fs::path& entry) {
    auto i = item.begin();
    auto e = entry.begin();
    for (; i != item.end(); ++i, ++e)
        if (e == entry.end() || *i != *e) return false;
    return e != entry.end();
}

struct Mover {
    const ExtractOptions& options;
    const std::vector<UnsafeEntry>& unsafe;
    MoveOutcome& outcome;

    bool is_unsafe(const fs::path& p) const {
        return std::any_of(unsafe.begin(), unsafe.end(), [&](const UnsafeEntry& u) { return u.path == p; });
    }

    fs::path free_target(const fs::path& target) {
        if (!entry_exists(target)) return target;
        ++outcome.clashes;
        return unique_path(target);
    }

    platform::IoResult<void> move_entry_merging(const fs::path& item, const fs::path& wanted) {
        fs::path target = free_target(wanted);
        bool holds_unsafe = std::any_of(unsafe.begin(), unsafe.end(),
                                        [&](const UnsafeEntry& u) { return is_inside(item, u.path); });
        if (holds_unsafe) {
            if (::mkdir(target.c_str(), 0777) != 0) return platform::last_os_error();
            auto children = sorted_children(item);
            if (!children) return std::unexpected(children.error());
            for (const auto& child : *children) {
                if (is_unsafe(child) || !child.has_filename()) continue;
                if (auto r = move_entry_merging(child, target / child.filename()); !r) return r;
            }
            return {};
        }
        if (auto r = safesave::rename_no_replace(item, target); !r) return r;
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return platform::last_os_error();
        if (S_ISDIR(st.st_mode)) {
            auto files = list_moved_files(target, options.on_file);
            if (!files) return std::unexpected(files.error());
            outcome.files += *files;
        } else {
            if (options.on_file) options.on_file(target);
            ++outcome.files;
        }
        return {};
    }
};

void remove_emptied_folders(const fs::path& output) {
    std::vector<fs::path> folders;
    std::deque<fs::path> queue{output};
    while (!queue.empty()) {
        fs::path at = queue.front();
        queue.pop_front();
        folders.push_back(at);
        auto children = sorted_children(at);
        if (!children) continue;
        for (const auto& child : *children) {
            struct stat st {};
            if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) queue.push_back(child);
        }
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::rmdir(it->c_str());
}

}  // namespace

ExtractResult<MoveOutcome> move_out_in_place(const fs::path& output, const std::string& base_name,
                                             const ExtractOptions& options) {
    auto unreadable = [&](const platform::IoError& error) {
        log::warn(kSafeTarget, fmt::format(fmt::runtime(kUnreadableLog), show(output), error.text));
        return std::unexpected(ExtractError::move_stopped(options.destination, output, error.text));
    };
    auto unsafe = find_unsafe_entries(output, options.max_depth);
    if (!unsafe) return unreadable(unsafe.error());
    auto listed = sorted_children(output);
    if (!listed) return unreadable(listed.error());
    std::vector<fs::path> items;
    for (const auto& item : *listed)
        if (std::none_of(unsafe->begin(), unsafe->end(),
                         [&](const UnsafeEntry& u) { return u.path == item; }))
            items.push_back(item);

    MoveOutcome outcome;
    outcome.in_place = true;
    for (const auto& u : *unsafe) outcome.skipped.push_back({u.name, u.reason});
    Mover mover{options, *unsafe, outcome};
    fs::path destination = options.destination;
    auto stopped = [&](const platform::IoError& error) {
        log::warn(kSafeTarget,
                  fmt::format(fmt::runtime(kStoppedLog), show(output), error.text, show(destination)));
        return std::unexpected(ExtractError::move_stopped(destination, output, error.text));
    };
    bool new_folder = options.folder_mode == 1 || (options.folder_mode == 0 && items.size() >= 2);
    if (new_folder) {
        fs::path target = mover.free_target(options.destination / engine::safe_file_name(base_name));
        if (::mkdir(target.c_str(), 0777) != 0) return stopped(platform::IoError::from_errno(errno));
        destination = target;
    }
    for (const auto& item : items) {
        if (!item.has_filename()) continue;
        if (auto r = mover.move_entry_merging(item, destination / item.filename()); !r)
            return stopped(r.error());
    }
    remove_emptied_folders(output);
    if (entry_exists(output)) {
        outcome.left_behind = output;
        log::info(kTarget, fmt::format(fmt::runtime(kLeftOutLog), unsafe->size(), show(output)));
    }
    outcome.folder = destination;
    return outcome;
}

}  // namespace kzo::extract
