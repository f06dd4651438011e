#pragma once
// The peer blocklist: a published list ("p2p" or "dat" form, plain or gzip) downloaded from the settings'
// address, turned into the one form the engine reads ("kzo:first-last" a line) in "blocklist.p2p", with the
// address it came from in "blocklist.source". The pass decides from what it keeps in memory; the files are
// read and written beside the loop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>

#include "engine/request/options.hpp"

namespace kzo::platform {
class Runtime;
}

namespace kzo::app {

inline constexpr std::uint64_t kBlocklistLimit = 268435456;  // downloaded and unpacked
inline constexpr std::chrono::seconds kBlocklistAge{604800};
inline constexpr std::chrono::seconds kBlocklistRetry{3600};

struct ParsedBlocklist {
    std::string text;  // the lines of "blocklist.p2p"
    std::size_t ranges = 0;
    std::size_t skipped = 0;
};
ParsedBlocklist parse_blocklist(std::string_view text);
std::optional<asio::ip::address> parse_block_address(std::string_view text);

// What the pass knows of the files, kept current by the reads and the fetch.
struct BlocklistState {
    std::mutex mutex;
    bool loaded = false;
    bool loading = false;
    bool busy = false;
    std::string source;                                            // of "blocklist.source", trimmed
    std::optional<std::chrono::system_clock::time_point> written;  // of "blocklist.p2p"
    std::optional<std::chrono::steady_clock::time_point> failed_at;
};

// A fetch when the address changed, the list is missing or a week old; an hour after a failure.
bool refresh_blocklist_if_due(platform::Runtime& runtime, const std::shared_ptr<BlocklistState>& state,
                              const std::string& setting, const std::filesystem::path& folder,
                              engine::DownloadOptions options, std::chrono::system_clock::time_point now,
                              std::chrono::steady_clock::time_point steady_now);

// Keeps a fetched list: "blocklist.p2p", then the address in "blocklist.source", each with the safe save.
// False (logged) when the list was not kept; a source not kept is only logged.
bool keep_blocklist(const std::filesystem::path& folder, const ParsedBlocklist& parsed,
                    std::string_view address);

asio::awaitable<void> fetch_blocklist(platform::Runtime& runtime, std::shared_ptr<BlocklistState> state,
                                      std::filesystem::path folder, std::string address,
                                      engine::DownloadOptions options);

}  // namespace kzo::app
