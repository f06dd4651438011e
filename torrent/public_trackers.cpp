/*
 * Keeps one public tracker list in a JSON file, along with the address it came from and the times
 * of the last try and the last success. A caller asks public_list_due, records the attempt with
 * note_public_list_try before the download, and passes the body to take_public_list; that order
 * matters, as a body is taken only for the address already noted. Downloaded and cached trackers
 * both go through parse_public_tracker_lines, so the same limits hold for each.
 */
#include "torrent/public_trackers.hpp"

#include <algorithm>
#include <limits>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"
#include "torrent/trackers.hpp"

namespace kzo::torrent {

namespace {

constexpr std::string_view kFileName = "public-trackers.json";
constexpr std::size_t kMaxLine = 512;
// Far more than the most trackers kept, each at most a line long.
constexpr std::uint64_t kMostCacheBytes = 1 << 20;
constexpr std::uint64_t kDay = 86400;
constexpr std::uint64_t kHour = 3600;

std::string_view trimmed(std::string_view address) {
    return platform::trim_unicode_space(address);
}

std::uint64_t seconds_of(const json::Value* value) {
    const std::uint64_t* n = value ? value->if_u64() : nullptr;
    return n ? *n : 0;
}

}  // namespace

std::vector<std::string> parse_public_tracker_lines(std::string_view body) {
    const std::string text = platform::lossy_utf8(body);
    std::vector<std::string> kept;
    std::size_t start = 0;
    while (start <= text.size() && kept.size() < kMaxPublicTrackers) {
        const std::size_t end = text.find('\n', start);
        std::string_view line =
            trimmed(std::string_view(text).substr(start, end == std::string::npos ? text.npos : end - start));
        // The line is already trimmed, so copies that differ just in the spaces around them count
        // as duplicates and the first one's place is kept.
        if (!line.empty() && line.size() <= kMaxLine && line.front() != '#' && tracker_allowed(line, false) &&
            std::find(kept.begin(), kept.end(), line) == kept.end())
            kept.emplace_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return kept;
}

PublicTrackerCache read_public_trackers(const std::filesystem::path& folder) {
    auto bytes = platform::read_regular_file(folder / kFileName, kMostCacheBytes);
    if (!bytes) return {};
    auto value = json::parse(*bytes);
    if (!value || !value->is_object()) return {};
    PublicTrackerCache cache;
    if (const json::Value* source = value->find("source"); source && source->if_string())
        cache.source = *source->if_string();
    cache.tried = seconds_of(value->find("tried"));
    cache.fetched = seconds_of(value->find("fetched"));
    // The cached strings are put back into lines and parsed again, so a file changed by hand can't
    // bring in more trackers, or other ones, than a download could.
    std::string lines;
    if (const json::Value* list = value->find("trackers"); list && list->if_array())
        for (const json::Value& item : *list->if_array())
            if (const std::string* address = item.if_string()) lines += *address + "\n";
    cache.trackers = parse_public_tracker_lines(lines);
    return cache;
}

platform::IoResult<void> write_public_trackers(const PublicTrackerCache& cache,
                                               const std::filesystem::path& folder) {
    if (auto made = platform::create_private_folder(folder); !made) return made;
    json::Writer writer(json::WriteOptions{.pretty = true});
    writer.begin_object();
    writer.key("fetched");
    writer.unsigned_value(cache.fetched);
    writer.key("source");
    writer.string_value(cache.source);
    writer.key("tried");
    writer.unsigned_value(cache.tried);
    writer.key("trackers");
    writer.begin_array();
    for (const std::string& tracker : cache.trackers) writer.string_value(tracker);
    writer.end_array();
    writer.end_object();
    return safesave::save_file(folder / kFileName, writer.text());
}

bool public_list_due(const PublicTrackerCache& cache, std::string_view address, std::uint64_t now) {
    if (trimmed(address) != cache.source) return true;
    // A fetch older than the last try means that try brought no list, so the wait is an hour, not
    // a day: tried at 5000 and fetched at 5000 is due at 91400, but fetched at 0 it is due at
    // 8600.
    const std::uint64_t wait = cache.fetched < cache.tried ? kHour : kDay;
    std::uint64_t next = 0;
    if (__builtin_add_overflow(cache.tried, wait, &next)) next = std::numeric_limits<std::uint64_t>::max();
    if (now >= next) return true;
    // A try more than a day ahead of now means the clock was set back; without this the list would
    // wait until the clock caught up. The first test keeps now + kDay from wrapping.
    return now <= std::numeric_limits<std::uint64_t>::max() - kDay && cache.tried > now + kDay;
}

void note_public_list_try(PublicTrackerCache& cache, std::string_view address, std::uint64_t now) {
    // A new address drops the old one's trackers and times, so they can't be taken for its own.
    if (trimmed(address) != cache.source) cache = PublicTrackerCache{std::string(trimmed(address)), {}, 0, 0};
    cache.tried = now;
}

std::optional<std::size_t> take_public_list(PublicTrackerCache& cache, std::string_view address,
                                            std::string_view body, std::uint64_t now) {
    if (trimmed(address) != cache.source) return std::nullopt;
    std::vector<std::string> trackers = parse_public_tracker_lines(body);
    // An empty list counts as a failed try: the earlier trackers stay, and `fetched` stays behind
    // `tried`, which brings the shorter wait.
    if (trackers.empty()) return std::nullopt;
    cache.trackers = std::move(trackers);
    cache.fetched = now;
    return cache.trackers.size();
}

const std::vector<std::string>& public_trackers_for(const PublicTrackerCache& cache,
                                                    std::string_view address) {
    // Static, so that the reference returned for another address stays valid; otherwise it points
    // into the cache and lasts no longer than that does.
    static const std::vector<std::string> kNone;
    return trimmed(address) == cache.source ? cache.trackers : kNone;
}

}  // namespace kzo::torrent
