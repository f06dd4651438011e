/*
 * Keeps a local blocklist fresh from a configured address. refresh_blocklist_if_due first has the
 * saved source and file time read into the shared state, and on later calls decides from that
 * state whether to spawn fetch_blocklist. The fetch downloads to a temporary name, unpacks gzip,
 * has parse_blocklist turn the lines into one uniform form, and saves the result through
 * keep_blocklist. The state's mutex guards its fields, and its busy flag, set before the spawn and
 * cleared at the end of the fetch, keeps two fetches from sharing the same temporary files.
 */
#include "app/core/torrents/lists/blocklist.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <charconv>

#include "app/core/torrents/inflate.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/task/download.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo::torrents";

// The whole text must be digits after at most one plus sign: "12a", "-1", an empty text and a
// number past 32 bits all give none. Leading zeros do not mean octal, so "010" is 10.
std::optional<std::uint32_t> decimal(std::string_view text, bool sign_allowed) {
    if (sign_allowed && text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A range that mixes IPv4 and IPv6 is never in order. IPv6 bytes run from the highest to the
// lowest, so comparing the arrays byte by byte compares the addresses as numbers.
bool in_order(const asio::ip::address& first, const asio::ip::address& last) {
    if (first.is_v4() != last.is_v4()) return false;
    if (first.is_v4()) return first.to_v4().to_uint() <= last.to_v4().to_uint();
    return first.to_v6().to_bytes() <= last.to_v6().to_bytes();
}

std::optional<std::pair<asio::ip::address, asio::ip::address>> range_of(std::string_view text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto first = parse_block_address(text.substr(0, dash));
    auto last = parse_block_address(text.substr(dash + 1));
    if (!first || !last) return std::nullopt;
    return std::pair{*first, *last};
}

// The dat form's range, or none when the line is not one; `skip` when its access level blocks nothing.
std::optional<std::pair<asio::ip::address, asio::ip::address>> dat_range(std::string_view line, bool& skip) {
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto range = range_of(line.substr(0, comma));
    if (!range) return std::nullopt;
    std::string_view rest = line.substr(comma + 1);
    // The level is the field between the first and second comma, or all the rest when there is no
    // second one.
    const std::string_view level = platform::trim_unicode_space(rest.substr(0, rest.find(',')));
    if (auto number = decimal(level, true); number && *number >= 128) skip = true;
    return range;
}

std::optional<std::pair<asio::ip::address, asio::ip::address>> p2p_range(std::string_view line) {
    const auto colons = std::count(line.begin(), line.end(), ':');
    if (colons == 0) return std::nullopt;
    const std::size_t split = colons <= 2 ? line.rfind(':') : line.find(':');
    return range_of(line.substr(split + 1));
}

}  // namespace

std::optional<asio::ip::address> parse_block_address(std::string_view text) {
    text = platform::trim_unicode_space(text);
    if (text.find(':') != std::string_view::npos) {
        std::error_code ec;
        auto v6 = asio::ip::make_address_v6(std::string(text), ec);
        if (ec) return std::nullopt;
        return asio::ip::address(v6);
    }
    std::array<unsigned char, 4> bytes{};
    for (std::size_t part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        // The first three parts need a dot after them and the fourth must have none, so both
        // "1.2.3" and "1.2.3.4.5" are refused.
        if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;
        auto value = decimal(text.substr(0, dot), true);
        if (!value || *value > 255) return std::nullopt;
        bytes[part] = static_cast<unsigned char>(*value);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return asio::ip::address(asio::ip::address_v4(bytes));
}

// Blank lines and comments are passed over without being counted; skipped counts lines that hold
// no usable range or whose level lets them through.
ParsedBlocklist parse_blocklist(std::string_view text) {
    ParsedBlocklist out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = platform::trim_unicode_space(
            text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        // One past the end stops the loop when the last line has no line feed; the end itself
        // would still satisfy the loop's condition.
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (line.empty() || line.starts_with('#') || line.starts_with("//")) continue;
        bool skip = false;
        auto range = dat_range(line, skip);
        if (!range && !skip) range = p2p_range(line);
        if (skip || !range || !in_order(range->first, range->second)) {
            ++out.skipped;
            continue;
        }
        out.text += "kzo:" + range->first.to_string() + "-" + range->second.to_string() + "\n";
        ++out.ranges;
    }
    return out;
}

// True only when this call spawned a fetch. An empty or unparsable address returns before the
// state is touched, so fetch_blocklist can rely on an address that parses.
bool refresh_blocklist_if_due(platform::Runtime& runtime, const std::shared_ptr<BlocklistState>& state,
                              const std::string& setting, const fs::path& folder,
                              engine::DownloadOptions options, std::chrono::system_clock::time_point now,
                              std::chrono::steady_clock::time_point steady_now) {
    const std::string address(platform::trim_unicode_space(setting));
    if (address.empty() || !net::Url::parse(address)) return false;
    std::lock_guard hold(state->mutex);
    if (!state->loaded) {
        if (!state->loading) {
            state->loading = true;
            // The task holds its own share of the state and reads the files before it takes the
            // lock, so a call made meanwhile is not held up by the disk. That call sees loading
            // and returns false.
            runtime.post([state, folder] {
                auto source = platform::read_regular_file(folder / "blocklist.source", 64 << 10);
                struct stat st {};
                const bool there = ::stat((folder / "blocklist.p2p").c_str(), &st) == 0;
                std::lock_guard done(state->mutex);
                // A source that cannot be read becomes empty, which differs from the address and
                // so makes the list due.
                state->source = source ? std::string(platform::trim_unicode_space(*source)) : std::string();
                if (there)
                    state->written = std::chrono::system_clock::time_point(
                        std::chrono::seconds(st.st_mtim.tv_sec) +
                        std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
                state->loaded = true;
                state->loading = false;
            });
        }
        return false;
    }
    if (state->busy) return false;
    // Measured on the steady clock, so setting the system time neither shortens nor stretches the
    // wait. It comes before the test for being due, so a changed address waits as well.
    if (state->failed_at && steady_now - *state->failed_at < kBlocklistRetry) return false;
    // A file time later than now, as after the clock was set back, counts as due; its age would be
    // negative and would stay under the limit until the clock caught up.
    const bool due = state->source != address || !state->written || *state->written > now ||
                     now - *state->written >= kBlocklistAge;
    if (!due) return false;
    state->busy = true;
    runtime.spawn(fetch_blocklist(runtime, state, folder, address, std::move(options)));
    return true;
}

// The list goes first: were the address saved first and the list then failed, the old list would
// pass for one from the new address. A source that fails to save leaves the previous one on disk,
// so after a restart the list is fetched again unless the two match.
bool keep_blocklist(const fs::path& folder, const ParsedBlocklist& parsed, std::string_view address) {
    if (auto saved = safesave::save_file(folder / "blocklist.p2p", parsed.text); !saved) {
        log::warn(kLogTarget, "blocklist: " + saved.error().text);
        return false;
    }
    if (auto saved = safesave::save_file(folder / "blocklist.source", address); !saved)
        log::warn(kLogTarget, "blocklist: " + saved.error().text);
    return true;
}

namespace {

// The download's names hold what an earlier fetch left or nothing: a link (symbolic or hard), a pipe or a
// device there is none of the fetch's own files and goes, so that the fetch writes a file of its own
// instead of writing through it or failing. A folder stays: the download then takes another name, and
// the fetch removes the file it wrote by that name.
void clear_odd_download_names(const fs::path& download) {
    for (const fs::path& name :
         {download, engine::resume_file_path(download), engine::part_file_path(download)}) {
        struct stat st {};
        // lstat looks at the link itself, where stat would judge what it points to.
        if (::lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (S_ISREG(st.st_mode) && st.st_nlink <= 1) continue;
        std::error_code ec;
        if (fs::remove(name, ec))
            log::warn(kLogTarget,
                      "blocklist: " + name.string() + " was no file of the fetch's own; replaced");
    }
}

// The fetch's files, by the name it planned and by the one it wrote; a folder at one of them is not its.
void remove_download_files(const fs::path& download, std::optional<fs::path> written) {
    std::vector<fs::path> files{download};
    if (written && *written != download) files.push_back(std::move(*written));
    for (const fs::path& file : files)
        for (const fs::path& name : {file, engine::resume_file_path(file), engine::part_file_path(file)}) {
            std::error_code ec;
            // The status is taken without following links, so a link to a folder is removed as a
            // link and the folder it names stays.
            if (!fs::is_directory(fs::symlink_status(name, ec))) fs::remove(name, ec);
        }
}

}  // namespace

// Expects busy to be set already and an address that parses. The parameters other than runtime are
// held by value because the coroutine goes on after the call that spawned it has returned.
asio::awaitable<void> fetch_blocklist(platform::Runtime& runtime, std::shared_ptr<BlocklistState> state,
                                      fs::path folder, std::string address, engine::DownloadOptions options) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path download = folder / "blocklist.download";
    clear_odd_download_names(download);
    engine::Target target;
    target.dest = download;
    target.url = *net::Url::parse(address);
    engine::DownloadHandle handle = engine::spawn_resume_from_side_file(
        runtime, engine::resume_file_path(download), std::move(target), std::move(options), 0);
    bool too_large = false;
    while (!engine::download_result(handle)) {
        const engine::Snapshot now = engine::download_snapshot(handle);
        // The announced size can stop the download before its bytes arrive; bytes_done covers a
        // server that announces none.
        if ((now.size && *now.size > kBlocklistLimit) || now.bytes_done > kBlocklistLimit) {
            too_large = true;
            handle.cancel.cancel();
            break;
        }
        co_await platform::sleep_for(std::chrono::milliseconds(100));
    }
    // Awaited after a cancel too, so that the download has ended before its files are removed.
    engine::DownloadResult result = co_await engine::wait_download(handle);
    // A failed download has no result path, so the name it was writing to comes from its last
    // snapshot; it may differ from the planned one.
    std::optional<fs::path> written =
        result ? std::optional(result->path) : engine::download_snapshot(handle).path;
    bool taken = false;
    if (too_large) {
        log::warn(kLogTarget, fmt::format("blocklist: larger than {} bytes", kBlocklistLimit));
    } else if (!result) {
        log::warn(kLogTarget, "blocklist: " + engine::failure_log_text(result.error()));
    } else {
        // Capturing by reference holds because the coroutine stays suspended, with its locals
        // alive, until the work has returned.
        auto work = [&]() -> bool {
            auto bytes = platform::read_file(result->path);
            std::optional<std::string> data = bytes ? std::optional(std::move(*bytes)) : std::nullopt;
            // Gzip is told by its two leading bytes, not by the address. The casts matter where
            // char is signed: 0x8b would compare as a negative number.
            if (data && data->size() >= 2 && static_cast<unsigned char>((*data)[0]) == 0x1f &&
                static_cast<unsigned char>((*data)[1]) == 0x8b) {
                data = inflated(*data, kBlocklistLimit);
                // A list that unpacks past the limit is cut and used, whereas a download seen to
                // pass it is dropped.
                if (data && data->size() > kBlocklistLimit) data->resize(kBlocklistLimit);
            }
            const ParsedBlocklist parsed =
                data ? parse_blocklist(platform::lossy_utf8(*data)) : ParsedBlocklist{};
            // Also reached when the file could not be read or unpacked. Returning here leaves the
            // list kept earlier in place, so a page that is no list does not wipe it.
            if (parsed.ranges == 0) {
                log::warn(kLogTarget, "blocklist: " + address + " is not a list KZO can read");
                return false;
            }
            if (!keep_blocklist(folder, parsed, address)) return false;
            log::info(kLogTarget,
                      fmt::format("blocklist: {} ranges ({} lines skipped)", parsed.ranges, parsed.skipped));
            return true;
        };
        taken = co_await runtime.blocking(std::move(work));
    }
    // Done while busy is still set; after that, a new fetch could be writing to these very names.
    remove_download_files(download, std::move(written));
    std::lock_guard hold(state->mutex);
    state->busy = false;
    if (taken) {
        // Brings the memory in line with what was just saved, since the files are not read again
        // once loaded is set.
        state->source = address;
        state->written = std::chrono::system_clock::now();
        state->failed_at.reset();
    } else {
        state->failed_at = std::chrono::steady_clock::now();
    }
}

}  // namespace kzo::app
