#include "cli/torrent/public_list.hpp"

#include <chrono>
#include <expected>
#include <system_error>

#include <fmt/format.h>

#include "cli/download_progress.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/task/download.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "torrent/public_trackers.hpp"

namespace kzo::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo::torrents";

std::string too_large() {
    return fmt::format("larger than {} bytes: not a list", kPublicListLimit);
}

// Watches the download every 100 ms, cancelling it once it is known to be too large; its body or why not.
asio::awaitable<std::expected<fs::path, std::string>> watch_list(engine::DownloadHandle handle) {
    bool cut = false;
    while (!engine::download_result(handle)) {
        const engine::Snapshot now = engine::download_snapshot(handle);
        if ((now.size && *now.size > kPublicListLimit) || now.bytes_done > kPublicListLimit) {
            handle.cancel.cancel();
            cut = true;
            break;
        }
        co_await platform::sleep_for(std::chrono::milliseconds(100));
    }
    engine::DownloadResult result = co_await engine::wait_download(handle);
    if (cut) co_return std::unexpected(too_large());
    if (!result) co_return std::unexpected(console_failure_text(result.error()));
    co_return result->path;
}

std::expected<std::string, std::string> download_list(const std::string& address, const fs::path& folder,
                                                      engine::DownloadOptions options) {
    const std::optional<net::Url> url = net::Url::parse(platform::trim_unicode_space(address));
    if (!url) return std::unexpected("invalid URL");
    if (url->scheme() != "https" && url->scheme() != "http")
        return std::unexpected(fmt::format("{}: not a web address", url->serialize()));
    std::error_code ec;
    if (!fs::create_directories(folder, ec) && ec) return std::unexpected(ec.message());
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const fs::path temp = folder / fmt::format("public-trackers-{}.part-of-kzo", nanos);
    engine::Target target;
    target.dest = temp;
    target.url = *url;
    platform::RuntimeOptions runtime_options;
    runtime_options.name = "kzo-cli";
    runtime_options.threads = 1;
    runtime_options.blocking_threads = 1;
    platform::Runtime runtime(runtime_options);
    auto watched = runtime.run_on_this_thread(
        watch_list(engine::spawn_download(runtime, std::move(target), std::move(options))));
    std::expected<std::string, std::string> body = std::unexpected(std::string());
    if (!watched)
        body = std::unexpected(platform::describe_exception(watched.error()));
    else if (!*watched)
        body = std::unexpected(watched->error());
    else if (auto read = platform::read_file(**watched))
        body = std::move(*read);
    else
        body = std::unexpected(read.error().text);
    for (const fs::path& left : {temp, engine::resume_file_path(temp), engine::part_file_path(temp)})
        fs::remove(left, ec);
    if (body && body->size() > kPublicListLimit) body = std::unexpected(too_large());
    return body;
}

}  // namespace

std::vector<std::string> refresh_public_trackers(const std::string& address, const fs::path& folder,
                                                 engine::DownloadOptions options, std::uint64_t now) {
    torrent::PublicTrackerCache cache = torrent::read_public_trackers(folder);
    if (torrent::public_list_due(cache, address, now)) {
        torrent::note_public_list_try(cache, address, now);
        if (auto saved = torrent::write_public_trackers(cache, folder); !saved)
            log::warn(kLogTarget,
                      fmt::format("public trackers: the list's cache wasn't saved: {}", saved.error().text));
        auto body = download_list(address, folder, std::move(options));
        if (!body) {
            log::warn(kLogTarget,
                      fmt::format("public trackers: {}: {}; the last list stays", address, body.error()));
        } else if (auto taken = torrent::take_public_list(cache, address, *body, now)) {
            if (auto saved = torrent::write_public_trackers(cache, folder); !saved)
                log::warn(kLogTarget,
                          fmt::format("public trackers: the list wasn't saved: {}", saved.error().text));
            log::info(kLogTarget, fmt::format("public trackers: {} from {}", *taken, address));
        } else {
            log::warn(kLogTarget,
                      fmt::format("public trackers: {} sent no tracker; the last list stays", address));
        }
    }
    return torrent::public_trackers_for(cache, address);
}

}  // namespace kzo::cli
