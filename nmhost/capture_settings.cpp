#include "nmhost/capture_settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "ipc/capture_lists.hpp"
#include "ipc/data_folder.hpp"
#include "json/parse_keeping.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "model/list_file.hpp"
#include "model/settings.hpp"
#include "model/settings_file/settings_json.hpp"
#include "nmhost/host_log.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/mapped_file.hpp"

namespace kzo {

namespace nmhost {
namespace {
// The last reading, kept for the next host: the four files' marks (six numbers each) and what they gave.
struct Reading {
    std::vector<std::uint64_t> marks;
    CaptureRules settings = default_capture_rules();
};
}  // namespace
}  // namespace nmhost

template <>
struct json::Record<nmhost::CaptureRules> {
    using C = nmhost::CaptureRules;
    static constexpr std::string_view name = "Settings";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::advanced_integration>("advanced_integration"),
        json::field<&C::browsers>("browsers"),
        json::field<&C::auto_types>("auto_types"),
        json::field<&C::excluded_sites>("excluded_sites"),
        json::field<&C::excluded_addresses>("excluded_addresses"),
        json::field<&C::video_panel>("video_panel"),
        json::field<&C::video_panel_sites>("video_panel_sites"),
        json::field<&C::video_panel_compact>("video_panel_compact"),
        json::field<&C::video_panel_full>("video_panel_full"),
        json::field<&C::video_panel_scale>("video_panel_scale"),
        json::field<&C::capture_opened>("capture_opened"),
        json::field<&C::capture_min_kb>("capture_min_kb"),
        json::field<&C::torrent_handler>("torrent_handler"),
    });
    // The program's array form places its own full key list; the host knows only thirteen of them.
    static constexpr bool allow_array = false;
};

template <>
struct json::Record<nmhost::Reading> {
    using C = nmhost::Reading;
    static constexpr std::string_view name = "HostReading";
    static constexpr auto fields = std::to_array<json::Field<C>>({
        json::field<&C::marks>("marks").required(),
        json::field<&C::settings>("settings").required(),
    });
    static constexpr bool allow_array = false;
};

namespace nmhost {

namespace fs = std::filesystem;

CaptureRules default_capture_rules() {
    return CaptureRules{};
}

namespace {

// The host's thirteen values of the program's settings.
CaptureRules rules_of(const model::Settings& s) {
    CaptureRules r;
    r.advanced_integration = s.advanced_integration;
    r.browsers = s.browsers;
    r.auto_types = s.auto_types;
    r.excluded_sites = s.excluded_sites;
    r.excluded_addresses = s.excluded_addresses;
    r.video_panel = s.video_panel;
    r.video_panel_sites = s.video_panel_sites;
    r.video_panel_compact = s.video_panel_compact;
    r.video_panel_full = s.video_panel_full;
    r.video_panel_scale = s.video_panel_scale;
    r.capture_opened = s.capture_opened;
    r.capture_min_kb = s.capture_min_kb;
    r.torrent_handler = s.torrent_handler;
    return r;
}

}  // namespace

std::optional<CaptureRules> read_capture_rules_text(
    std::string_view text, const std::function<void(std::size_t)>& progress,
    const std::function<void(std::size_t, std::size_t)>& passed) {
    // The program skips a byte-order mark in its list file; so does the host, to decide alike.
    json::ParseOptions parse;
    parse.skip_bom = true;
    parse.on_progress = progress;
    // Pages let go often: several threads read at once.
    parse.progress_step = 1 << 20;
    // The first answer after the program saved its list waits for this check: a long list is checked in
    // stretches at once.
    json::StretchOptions stretches;
    stretches.threads = kListCheckThreads;
    stretches.on_range_passed = passed;
    // The list of downloads is checked but never held: the host needs only the settings.
    static constexpr std::string_view kKeep[] = {"settings"};
    auto value = json::parse_keeping(text, parse, kKeep, stretches);
    if (!value || !value->is_object()) return std::nullopt;
    // The settings are read by the program's own reader, so that a file the program sets aside (a key of
    // the wrong type, of the host's or not) is set aside here too, and its array form reads here too.
    model::Settings settings = model::default_settings();
    if (const json::Value* member = value->find("settings")) {
        auto read = model::read_settings_text_value(*member);
        if (!read) return std::nullopt;
        settings = std::move(*read);
    }
    CaptureRules rules = rules_of(settings);
    if (ipc::is_earlier_default_type_list(rules.auto_types))
        rules.auto_types = std::string(ipc::kBuiltInTypeList);
    return rules;
}

namespace {

// What identifies one state of a file: a safe save puts a new file in place, so a changed file never
// keeps all of these.
struct FileMark {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileMark&) const = default;
};

FileMark mark_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true,
            st.st_dev,
            st.st_ino,
            st.st_size,
            st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

std::array<fs::path, 4> candidates(const fs::path& list) {
    std::array<fs::path, 4> out;
    for (int n = -1; n <= 2; ++n) {
        fs::path p = list;
        if (n == 0) p += ".bak";
        if (n > 0) p += "." + std::to_string(n) + ".bak";
        out[static_cast<std::size_t>(n + 1)] = std::move(p);
    }
    return out;
}

std::vector<std::uint64_t> mark_numbers(const std::array<FileMark, 4>& marks) {
    std::vector<std::uint64_t> out;
    for (const FileMark& m : marks)
        for (std::int64_t n : {std::int64_t{m.present}, static_cast<std::int64_t>(m.device),
                               static_cast<std::int64_t>(m.inode), static_cast<std::int64_t>(m.size),
                               m.modified_ns, m.changed_ns})
            out.push_back(static_cast<std::uint64_t>(n));
    return out;
}

fs::path reading_path(const fs::path& list) {
    return list.parent_path() / std::string(kHostReadingFileName);
}

// The reading an earlier host kept, when none of the four files has changed since: a safe save puts a new
// file in place, so a changed file never keeps its marks.
std::optional<CaptureRules> kept_reading(const fs::path& list, const std::array<FileMark, 4>& marks) {
    auto text = platform::read_regular_file(reading_path(list), kMostReadingBytes);
    if (!text) return std::nullopt;
    auto value = json::parse(*text);
    if (!value) return std::nullopt;
    auto reading = json::read<Reading>(*value);
    if (!reading || reading->marks != mark_numbers(marks)) return std::nullopt;
    return std::move(reading->settings);
}

// Put in place whole by a rename, but never flushed to the disk: the answer waits for this, a busy disk
// takes up to seconds to flush, and a reading lost or cut short by a crash only reads the list again.
void keep_reading(const fs::path& list, const std::array<FileMark, 4>& marks, const CaptureRules& rules) {
    auto text = json::write_text(Reading{mark_numbers(marks), rules});
    if (!text) return;
    const fs::path target = reading_path(list);
    fs::path temporary = target;
    temporary += "." + std::to_string(::getpid()) + ".tmp";
    platform::remove_quietly(temporary);  // left by a process of the same id that ended mid-way
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool written = platform::write_all(fd, *text).has_value();
    const bool closed = ::close(fd) == 0;
    // The rename replaces a link or a pipe at the name, never follows it; a folder there refuses it.
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string why = platform::os_error_text(errno);
        platform::remove_quietly(temporary);
        write_host_log_in(list.parent_path(),
                          "the settings' reading was not kept in " + target.string() + ": " + why);
    }
}

}  // namespace

CaptureRules read_capture_rules_at(const fs::path& list) {
    // The browser asks for the settings often and the list may be large: while none of the four files
    // changed, the last answer holds.
    struct Cache {
        std::mutex mutex;
        fs::path list;
        std::array<FileMark, 4> marks;
        std::optional<CaptureRules> rules;
    };
    // Process-wide: the browser host reads one set of files for every message.
    static Cache cache;
    const std::array<fs::path, 4> paths = candidates(list);
    std::array<FileMark, 4> marks;
    for (std::size_t i = 0; i < paths.size(); ++i) marks[i] = mark_of(paths[i]);
    {
        std::lock_guard lock(cache.mutex);
        if (cache.rules && cache.list == list && cache.marks == marks) return *cache.rules;
    }
    // A host is started for each connection of the browser: one that finds the files as the last one left
    // them answers without reading the list again.
    if (auto kept = kept_reading(list, marks)) {
        std::lock_guard lock(cache.mutex);
        cache.list = list;
        cache.marks = marks;
        cache.rules = *kept;
        return *kept;
    }
    CaptureRules rules = default_capture_rules();
    for (const fs::path& p : paths) {
        // Mapped, and let go behind the reader: the host stays small however long the list is.
        auto mapped = platform::MappedFile::open(p, model::kMostListFileBytes);
        if (!mapped) continue;
        const auto release = [&](std::size_t at) { mapped->release_before(at); };
        const auto passed = [&](std::size_t from, std::size_t to) { mapped->release_range(from, to); };
        if (auto read = read_capture_rules_text(mapped->bytes(), release, passed)) {
            rules = std::move(*read);
            break;
        }
    }
    // Marks taken again after reading: a file replaced meanwhile is read afresh next time.
    std::array<FileMark, 4> after;
    for (std::size_t i = 0; i < paths.size(); ++i) after[i] = mark_of(paths[i]);
    if (after == marks) keep_reading(list, marks, rules);
    std::lock_guard lock(cache.mutex);
    if (after == marks) {
        cache.list = list;
        cache.marks = marks;
        cache.rules = rules;
    } else {
        cache.rules.reset();
    }
    return rules;
}

CaptureRules read_stored_settings() {
    auto folder = ipc::data_folder();
    if (!folder) return default_capture_rules();
    return read_capture_rules_at(*folder / "downloads.json");
}

}  // namespace nmhost
}  // namespace kzo
