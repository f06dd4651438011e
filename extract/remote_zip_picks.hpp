#pragma once
// A download of files picked from a ZIP on a web server: the table read over ranges, the picks matched
// against it, and each file not done yet taken out by its own ranged request. It reports only through the
// running download's shared state and the shared list of finished files.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/addresses/url.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/options.hpp"
#include "engine/request/running.hpp"
#include "extract/remote_zip_entry.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::extract {

struct ExtractedFile {
    std::string name;
    std::filesystem::path path;
    bool operator==(const ExtractedFile&) const = default;
};

// The files taken out so far, shared with the window.
struct ExtractedFiles {
    mutable std::mutex mutex;
    std::vector<ExtractedFile> files;
};

struct ZipJob {
    ZipEntry entry;
    bool done = false;
};

struct ZipPickInputs {
    platform::Runtime* runtime = nullptr;  // its blocking pool reads the entries
    std::shared_ptr<const engine::DownloadOptions> options;
    std::optional<std::uint64_t> known_size;
    std::vector<std::string> picks;  // in the order they are taken out
    std::vector<std::string> done;   // taken out by an earlier run
    net::HeaderPairs headers;
    net::Url address;
    std::shared_ptr<engine::RunningDownload> running;
    platform::CancelToken cancel;
    std::shared_ptr<engine::SpeedLimiter> limiter;  // the download's own, always present
    std::shared_ptr<ExtractedFiles> finished;
    std::filesystem::path path;  // the download's file path once it completes
    EntrySink sink;
};

// Matches the picks against the table in pick order: the first failing pick's fault, else the jobs.
std::expected<std::vector<ZipJob>, ZipFault> match_zip_picks(const std::vector<ZipEntry>& entries,
                                                             const std::vector<std::string>& picks,
                                                             const std::vector<std::string>& done);

// The download as one task. Run it on a strand (or a one-thread runtime): the reader's requests and the
// entries' answers belong to the executor it runs on.
asio::awaitable<void> download_zip_picks(ZipPickInputs inputs);

// Spawns download_zip_picks on a new strand of the runtime.
void spawn_zip_picks(platform::Runtime& runtime, ZipPickInputs inputs);

}  // namespace kzo::extract
