/*
 * Fetches a list by running the engine's download into a temporary file, reading that file back
 * and then deleting it. watch_size follows the running task and tells whether it was cut; the
 * task's result is awaited either way, and the files are removed after that on success and failure
 * alike.
 */
#include "torrent/public_list_download.hpp"

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "engine/naming/suffixes.hpp"
#include "engine/task/download.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::torrent {

namespace fs = std::filesystem;

namespace {

std::string too_large() {
    return fmt::format("larger than {} bytes: not a list", kPublicListLimit);
}

// Watches the download every 100 ms and cancels it once it is known to be too large; true then.
asio::awaitable<bool> watch_size(engine::DownloadHandle& handle) {
    for (;;) {
        const engine::Snapshot now = engine::download_snapshot(handle);
        // The size may be unknown, so the bytes received are tested too. Exactly 262144 bytes
        // still pass.
        if ((now.size && *now.size > kPublicListLimit) || now.bytes_done > kPublicListLimit) {
            handle.cancel.cancel();
            co_return true;
        }
        if (engine::download_result(handle)) co_return false;
        co_await platform::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

fs::path public_list_temp_path(const fs::path& folder, const platform::Clock& clock) {
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock.system_now().time_since_epoch()).count();
    return folder / fmt::format("public-trackers-{}.part-of-kzo", nanos);
}

asio::awaitable<std::expected<std::string, PublicListFailure>> download_public_list(
    platform::Runtime& runtime, const net::Url& url, const fs::path& folder, engine::DownloadOptions options,
    const platform::Clock& clock) {
    const fs::path temp = public_list_temp_path(folder, clock);
    engine::Target target;
    target.dest = temp;
    target.url = url;
    engine::DownloadHandle handle = engine::spawn_download(runtime, std::move(target), std::move(options));
    const bool cut = co_await watch_size(handle);
    engine::DownloadResult result = co_await engine::wait_download(handle);
    // Starts as the too-large failure, so a cut download keeps that reason whatever result the
    // task gave.
    std::expected<std::string, PublicListFailure> body = std::unexpected(too_large());
    if (!cut && !result) {
        body = std::unexpected(PublicListFailure(result.error()));
    } else if (!cut) {
        auto work = [path = result->path] { return platform::read_file(path); };
        auto read = co_await runtime.blocking(std::move(work));
        if (read)
            body = std::move(*read);
        else
            body = std::unexpected(read.error().text);
    }
    // With an error code, remove doesn't throw for a file it can't delete, and the outcome in
    // `body` stands.
    std::error_code ec;
    for (const fs::path& left : {temp, engine::resume_file_path(temp), engine::part_file_path(temp)})
        fs::remove(left, ec);
    // watch_size takes its snapshot before it asks for the result, so the last bytes can arrive
    // unseen; the text itself is measured again.
    if (body && body->size() > kPublicListLimit) body = std::unexpected(too_large());
    co_return body;
}

}  // namespace kzo::torrent
