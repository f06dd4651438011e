/*
 * Hands a console download the trackers of a public list, fetching the list over HTTP or HTTPS
 * first when the cache in the given folder is due. The try is noted and saved before the fetch,
 * the body is downloaded on a short-lived runtime that blocks the caller, and a body that yields
 * trackers is saved in a second write. Failures become log warnings, and the answer then comes
 * from what the cache holds for that address.
 */
#include "cli/torrent/public_list.hpp"

#include <expected>
#include <system_error>

#include <fmt/format.h>

#include "cli/download_progress.hpp"
#include "engine/net/addresses/url.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "torrent/public_list_download.hpp"
#include "torrent/public_trackers.hpp"

namespace kzo::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo::torrents";

std::expected<std::string, std::string> download_list(const std::string& address, const fs::path& folder,
                                                      engine::DownloadOptions options) {
    const std::optional<net::Url> url = net::Url::parse(platform::trim_unicode_space(address));
    if (!url) return std::unexpected("invalid URL");
    // Checked before a folder or runtime is made, so an ftp address leaves the disk untouched.
    if (url->scheme() != "https" && url->scheme() != "http")
        return std::unexpected(fmt::format("{}: not a web address", url->serialize()));
    std::error_code ec;
    // create_directories also returns false when the folder already exists; only a set `ec` is a
    // failure.
    if (!fs::create_directories(folder, ec) && ec) return std::unexpected(ec.message());
    platform::RuntimeOptions runtime_options;
    runtime_options.name = "kzo-cli";
    runtime_options.threads = 1;
    runtime_options.blocking_threads = 1;
    platform::Runtime runtime(runtime_options);
    // The result has two layers: the outer error is an exception from the run, the inner one the
    // download's own, either a DownloadFailure or a plain text.
    auto got = runtime.run_on_this_thread(
        torrent::download_public_list(runtime, *url, folder, std::move(options), platform::default_clock()));
    if (!got) return std::unexpected(platform::describe_exception(got.error()));
    if (*got) return std::move(**got);
    if (auto* failure = std::get_if<engine::DownloadFailure>(&got->error()))
        return std::unexpected(console_failure_text(*failure));
    return std::unexpected(std::get<std::string>(got->error()));
}

}  // namespace

std::vector<std::string> refresh_public_trackers(const std::string& address, const fs::path& folder,
                                                 engine::DownloadOptions options, std::uint64_t now) {
    torrent::PublicTrackerCache cache = torrent::read_public_trackers(folder);
    if (torrent::public_list_due(cache, address, now)) {
        // Saved before the fetch so that a failed or interrupted fetch counts as a try too, and
        // the next command doesn't ask the server again at once.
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
    // Reached whether or not a fetch was due or worked.
    return torrent::public_trackers_for(cache, address);
}

}  // namespace kzo::cli
