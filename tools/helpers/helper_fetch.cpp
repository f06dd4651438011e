/*
 * Gets what a helper install needs over the network, in two ways. Small answers are read into
 * memory: fetch_once makes one request, fetch_bytes repeats it along redirects, and
 * fetch_signed_list calls fetch_bytes twice and checks one body against the other. Release files
 * go to disk through the download engine instead, where download_release_file polls the running
 * download, copies its numbers into the caller's progress record and compares the finished file
 * with the expected digest. The coroutines hold the client, runtime and progress record by
 * reference or pointer, so the caller must keep these alive until the awaited call has ended.
 */
#include "tools/helpers/helper_fetch.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <system_error>

#include "engine/failure/failure_texts.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/http/request.hpp"
#include "engine/part/checksum.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/task/download.hpp"
#include "engine/task/one_off_client.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

// The address goes through lossy_utf8 because it may hold bytes that are not valid UTF-8, and the
// message is text.
InstallError bad_address(std::string_view address) {
    return InstallError::worded(InstallKind::BadRelease,
                                {"not an address: {address}", {{"address", platform::lossy_utf8(address)}}});
}

// Only the codes that send the client to another Location count; 304, for one, is treated as an
// ordinary answer.
bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The part file and the resume file go with the main file, or the next start_or_resume for this
// path could pick up from the rejected bytes. Errors land in `ec` and are ignored, so a file that
// was never there does no harm.
void remove_download(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(engine::part_file_path(path), ec);
    fs::remove(engine::resume_file_path(path), ec);
}

engine::DownloadHandle start_or_resume(platform::Runtime& runtime, const net::Url& url, const fs::path& path,
                                       const engine::DownloadOptions& options) {
    // The saved state is used only if its address equals the serialized form of the new one; state
    // left at the same path by another release's address is passed over. If the resume can't be
    // started, control falls through to a new download.
    if (auto state = engine::read_resume_state(engine::resume_file_path(path));
        state && state->url == url.serialize()) {
        auto resumed = engine::spawn_resume(runtime, std::move(*state), options);
        if (resumed) return std::move(*resumed);
    }
    engine::Target target;
    target.url = url;
    target.dest = path;
    target.kind = engine::DestKind::File;
    return engine::spawn_download(runtime, std::move(target), options);
}

// A null `progress` means nobody is watching. The two stores are separate, so a reader on another
// thread may briefly see a new `written` beside an old `total`.
void show_progress(const engine::DownloadHandle& handle, HelperProgress* progress) {
    if (!progress) return;
    engine::Snapshot snap = engine::download_snapshot(handle);
    progress->written.store(snap.bytes_done);
    progress->total.store(snap.size.value_or(0));
}

}  // namespace

engine::DownloadOptions tools_download_options() {
    engine::DownloadOptions options;
    engine::set_user_agent(options, std::string(kToolsUserAgent));
    return options;
}

std::expected<Client, InstallError> helper_client(asio::any_io_executor executor,
                                                  const engine::DownloadOptions& options,
                                                  std::string_view address) {
    // The address is used here only to reject a malformed one early and to name the host in an
    // error; it is not passed to the client.
    auto url = net::Url::parse(address);
    if (!url) return std::unexpected(bad_address(address));
    auto client = engine::one_off_client(std::move(executor), options);
    if (client) return std::move(*client);
    // An adapter failure keeps its own kind, since it lies with the local connection settings and
    // not with the host that the other errors name.
    if (client.error().get<net::fail::Adapter>())
        return std::unexpected(InstallError{InstallKind::Adapter, {}, {}, {}, client.error(), {}, {}});
    return std::unexpected(InstallError::download(url->host(), client.error()));
}

asio::awaitable<std::expected<Answer, InstallError>> fetch_once(engine::DownloadClient& client,
                                                                net::Url address, net::HeaderPairs extra) {
    auto request = client.request_for(address);
    if (!request)
        co_return std::unexpected(InstallError::fetch_failed(std::move(request.error()), {}, address.host()));
    request->headers.emplace_back("User-Agent", std::string(kToolsUserAgent));
    // Extra headers are appended after the agent and replace nothing, so a caller passing its own
    // "User-Agent" would add a second one.
    for (auto& header : extra) request->headers.push_back(std::move(header));
    auto opening = client.open(std::move(*request));
    // An asio awaitable can be awaited once and can't be copied, hence the move here and at the
    // other awaits.
    auto exchange = co_await std::move(opening);
    if (!exchange)
        co_return std::unexpected(
            InstallError::fetch_failed(std::move(exchange.error()), {}, address.host()));
    Answer answer;
    answer.status = (*exchange)->answer().status;
    answer.headers = (*exchange)->answer().headers;
    // A redirect is returned with an empty body, which is never read; the caller needs just the
    // status and the Location header.
    if (is_redirect(answer.status)) co_return answer;
    auto reading = (*exchange)->read_all(kMostFetchBytes);
    auto body = co_await std::move(reading);
    if (!body)
        co_return std::unexpected(
            InstallError::fetch_failed(std::move(body.error()), address.display(), address.host()));
    answer.body = std::move(*body);
    co_return answer;
}

asio::awaitable<std::expected<std::string, InstallError>> fetch_bytes(engine::DownloadClient& client,
                                                                      std::string address) {
    auto url = net::Url::parse(address);
    if (!url)
        co_return std::unexpected(
            InstallError::fetch_fault(FetchFaultKind::NotAnAddress, platform::lossy_utf8(address)));
    // Hop 0 is the first request, so with kMostRedirects at 5 there are at most six requests. A
    // sixth redirect with a usable Location ends the loop and becomes TooManyRedirects.
    for (int hop = 0; hop <= kMostRedirects; ++hop) {
        auto fetching = fetch_once(client, *url);
        auto answer = co_await std::move(fetching);
        if (!answer) co_return std::unexpected(std::move(answer.error()));
        if (is_redirect(answer->status)) {
            auto location = net::header_value(answer->headers, "Location");
            // Location may be relative, so it is resolved against the address that just answered,
            // not the one the caller gave.
            std::optional<net::Url> next = location ? net::Url::join(*url, *location) : std::nullopt;
            if (!next)
                co_return std::unexpected(
                    InstallError::fetch_fault(FetchFaultKind::RedirectsNowhere, url->display()));
            url = std::move(next);
            continue;
        }
        if (answer->status >= 400)
            co_return std::unexpected(
                InstallError::fetch_fault(FetchFaultKind::Answered, url->display(), answer->status));
        co_return std::move(answer->body);
    }
    co_return std::unexpected(
        InstallError::fetch_fault(FetchFaultKind::TooManyRedirects, std::move(address)));
}

asio::awaitable<std::expected<std::string, InstallError>> fetch_signed_list(engine::DownloadClient& client,
                                                                            std::string list_address,
                                                                            std::string signature_address,
                                                                            KeyCheck check) {
    auto list_fetch = fetch_bytes(client, list_address);
    auto list = co_await std::move(list_fetch);
    if (!list) co_return std::unexpected(std::move(list.error()));
    auto signature_fetch = fetch_bytes(client, signature_address);
    auto signature = co_await std::move(signature_fetch);
    if (!signature) co_return std::unexpected(std::move(signature.error()));
    // The check runs on the bytes exactly as received. Converting to UTF-8 first could change them
    // and make a good signature fail.
    if (!check(*list, *signature)) co_return std::unexpected(InstallError::plain(InstallKind::BadSignature));
    co_return platform::lossy_utf8(*list);
}

asio::awaitable<std::expected<void, InstallError>> download_release_file(platform::Runtime& runtime,
                                                                         Digest digest, std::string address,
                                                                         fs::path path,
                                                                         HelperProgress* progress,
                                                                         engine::DownloadOptions options) {
    auto url = net::Url::parse(address);
    if (!url) co_return std::unexpected(bad_address(address));
    // Replaces any checksum the caller's options carried, so that the engine itself checks the
    // finished download against `digest`.
    options.checksum = engine::Saved{};
    options.checksum->algo = engine::HashAlgo::Sha256;
    options.checksum->value.assign(digest.begin(), digest.end());
    options.checksum->origin = engine::HashOrigin::Published;
    engine::DownloadHandle handle = start_or_resume(runtime, *url, path, options);
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!engine::download_result(handle)) {
        show_progress(handle, progress);
        // The expiry is set anew on each round, as a wait on a timer already expired would
        // complete at once and turn the loop into a busy one.
        timer.expires_after(std::chrono::milliseconds(150));
        auto waiting = timer.async_wait(asio::use_awaitable);
        co_await std::move(waiting);
    }
    // The loop ends without showing the last state, so this call publishes the final numbers.
    show_progress(handle, progress);
    auto waiting = engine::wait_download(handle);
    engine::DownloadResult result = co_await std::move(waiting);
    if (!result) {
        // Only a mismatch deletes what was downloaded. After other failures, such as a lost
        // connection, this function leaves the files alone so a later call with the same address
        // can resume.
        if (result.error().get<engine::fail::ChecksumMismatch>()) {
            remove_download(path);
            co_return std::unexpected(InstallError::plain(InstallKind::BadChecksum));
        }
        co_return std::unexpected(InstallError::download(url->host(), result.error()));
    }
    // The file on disk is hashed again, so success rests on what is stored at `path` and not only
    // on the engine's result. If hashing itself fails, the file stays, because nothing showed it
    // to be wrong.
    auto got = sha256_file(path);
    if (!got) co_return std::unexpected(std::move(got.error()));
    if (*got != digest) {
        remove_download(path);
        co_return std::unexpected(InstallError::plain(InstallKind::BadChecksum));
    }
    co_return std::expected<void, InstallError>{};
}

}  // namespace kzo::tools
