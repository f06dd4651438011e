// The network side of the program's update check: the feed, and the repository's pages when the feed's
// rate limit is used up.
#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>

#include "app/core/update/release_check.hpp"
#include "app/core/view/jobs/error_texts.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/address_place.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/client.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/installers/installers.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::help";

using tools::InstallError;

// Only the statuses that send the client to a Location; 300 and 304 are treated as ordinary
// answers.
bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Drops every trailing slash, so that callers can add "/" and a path without doubling it.
std::string trimmed_site(std::string_view site) {
    while (!site.empty() && site.back() == '/') site.remove_suffix(1);
    return std::string(site);
}

// Each answer from ask_feed fills exactly one of the four: a body, a rate limit, a failure or the
// not-found mark. program_update_check relies on this when it reads the body without testing it.
struct FeedAnswer {
    std::optional<std::string> body;
    std::optional<InstallError> rate_limited;  // the refusal, as an error of the feed's host
    std::optional<InstallError> failure;
    bool not_found = false;
};

asio::awaitable<FeedAnswer> ask_feed(engine::DownloadClient& client, std::string feed) {
    auto url = net::Url::parse(feed);
    if (!url)
        co_return FeedAnswer{
            {}, {}, InstallError::fetch_fault(tools::FetchFaultKind::NotAnAddress, feed), false};
    // Redirects are followed by hand, one request per turn. The "<=" allows the first request plus
    // kMostRedirects further ones.
    for (int hop = 0; hop <= tools::kMostRedirects; ++hop) {
        auto asking = tools::fetch_once(client, *url, {{"Accept", "application/vnd.github+json"}});
        auto answer = co_await std::move(asking);
        if (!answer) co_return FeedAnswer{{}, {}, std::move(answer.error()), false};
        if (is_redirect(answer->status)) {
            auto location = net::header_value(answer->headers, "Location");
            // Joined to the current address, so a relative Location such as "/b.json" stays on the
            // host that sent it.
            std::optional<net::Url> next = location ? net::Url::join(*url, *location) : std::nullopt;
            if (!next) break;
            url = std::move(next);
            continue;
        }
        if (answer->status < 400) co_return FeedAnswer{std::move(answer->body), {}, {}, false};
        // Tested before the general error statuses, because only this refusal sends the check on
        // to the repository's pages; any other status from 400 up, apart from 404, ends it as a
        // failure.
        auto remaining = net::header_value(answer->headers, "x-ratelimit-remaining");
        if (tools::rate_limited(answer->status, remaining, answer->body))
            co_return FeedAnswer{{},
                                 InstallError::download(
                                     url->host(), engine::DownloadFailure(net::fail::Status{answer->status})),
                                 {},
                                 false};
        // Kept apart from failures: the caller reads a missing feed as no newer release.
        if (answer->status == 404) co_return FeedAnswer{{}, {}, {}, true};
        co_return FeedAnswer{
            {},
            {},
            InstallError::fetch_fault(tools::FetchFaultKind::Answered, url->display(), answer->status),
            false};
    }
    co_return FeedAnswer{
        {}, {}, InstallError::fetch_fault(tools::FetchFaultKind::TooManyRedirects, feed), false};
}

// The tag the "latest release" page leads to, following its redirects.
asio::awaitable<std::expected<std::string, InstallError>> latest_tag(engine::DownloadClient& client,
                                                                     std::string page) {
    // The "{address}" in the words is a placeholder filled from the parameter, so the text stays a
    // fixed phrase whatever the address is.
    auto bad = [](std::string_view words, std::string address) {
        return InstallError::worded(tools::InstallKind::BadRelease,
                                    {words, {{"address", std::move(address)}}});
    };
    auto url = net::Url::parse(page);
    if (!url) co_return std::unexpected(bad("{address} redirects nowhere", page));
    for (int hop = 0; hop <= tools::kMostRedirects; ++hop) {
        // The address is examined before it is requested. Once a redirect points at a release, its
        // tag is taken from the address alone and that page isn't fetched.
        if (auto tag = tools::tag_from_release_address(url->serialize())) co_return std::move(*tag);
        auto asking = tools::fetch_once(client, *url);
        auto answer = co_await std::move(asking);
        if (!answer) co_return std::unexpected(std::move(answer.error()));
        // An answer that isn't a redirect ends the search, since no tag was found in its address:
        // from 400 up it is reported by its status, below that as a page that names no release.
        if (!is_redirect(answer->status)) {
            if (answer->status >= 400)
                co_return std::unexpected(InstallError::fetch_fault(tools::FetchFaultKind::Answered,
                                                                    url->display(), answer->status));
            co_return std::unexpected(bad("{address} names no release", page));
        }
        auto location = net::header_value(answer->headers, "Location");
        std::optional<net::Url> next = location ? net::Url::join(*url, *location) : std::nullopt;
        if (!next) co_return std::unexpected(bad("{address} redirects nowhere", page));
        url = std::move(next);
    }
    co_return std::unexpected(bad("{address}: too many redirects", page));
}

// Asks with HEAD, so the file's content isn't transferred. A status from 200 to 399 counts as
// existing, which includes a redirect to where the file is stored. An address that doesn't parse
// or a request that fails counts as absent, so one bad file doesn't end the check.
asio::awaitable<bool> file_exists(engine::DownloadClient& client, const std::string& address) {
    auto url = net::Url::parse(address);
    if (!url) co_return false;
    auto request = client.request_for(*url);
    if (!request) co_return false;
    request->method = "HEAD";
    request->headers.emplace_back("User-Agent", std::string(tools::kToolsUserAgent));
    auto opening = client.open(std::move(*request));
    auto exchange = co_await std::move(opening);
    if (!exchange) co_return false;
    const std::uint16_t status = (*exchange)->answer().status;
    co_return status >= 200 && status <= 399;
}

// Reads the changelog as it stood at the tag, and looks up the section by the cleaned version: tag
// "v1.4.0" is used in the address, "1.4.0" in the heading. A failed fetch is only logged, and a
// missing section changes nothing; either way the release goes on with an empty date and empty
// notes.
asio::awaitable<void> add_changelog(engine::DownloadClient& client, const CheckInputs& in,
                                    const std::string& tag, ProgramRelease& release) {
    const std::string address = trimmed_site(in.addresses.raw) + "/" + in.addresses.repository + "/" +
                                address_encode(tag) + "/CHANGELOG.md";
    auto fetching = tools::fetch_bytes(client, address);
    auto text = co_await std::move(fetching);
    if (!text) {
        log::warn(kLogTarget, address + ": " + tools::fmt_install_error(text.error()));
        co_return;
    }
    if (auto notes = changelog_notes(*text, release.version)) {
        release.date = std::move(notes->first);
        release.notes = std::move(notes->second);
    }
}

// Builds the same kind of result as the feed from the tag, the changelog and the existing files.
// When a step here fails, that error goes to the log, and the result carries the feed's original
// refusal instead. Both references belong to the caller, which must stay suspended until this
// ends.
asio::awaitable<UpdateCheckResult> page_path(const CheckInputs& in, const InstallError& refusal) {
    const std::string site = trimmed_site(in.addresses.web) + "/" + in.addresses.repository;
    auto failed = [&](const InstallError& error) -> UpdateCheckResult {
        log::warn(kLogTarget,
                  "the update check on GitHub's pages failed too: " + tools::fmt_install_error(error));
        return CheckFailed{
            InstallFailure{refusal, std::nullopt, proxy_address_text(in.options.connection.proxy)}};
    };
    auto client = tools::helper_client(co_await asio::this_coro::executor, in.options, site);
    if (!client) co_return failed(client.error());
    auto looking = latest_tag(**client, site + "/releases/latest");
    auto tag = co_await std::move(looking);
    if (!tag) co_return failed(tag.error());
    log::info(kLogTarget, "the latest release is " + *tag + ", from GitHub's pages");
    auto version = release_version(*tag);
    if (!version)
        co_return failed(InstallError::worded(tools::InstallKind::BadRelease, {version.error().source, {}}));
    if (!is_newer_version(*version, in.current)) co_return UpToDate{};
    ProgramRelease release;
    release.version = *version;
    co_await add_changelog(**client, in, *tag, release);
    // The list and its signature are asked for along with the files that suit this install kind,
    // because an update can't be fetched without both.
    std::vector<std::string> candidates{"SHA256SUMS.txt", "SHA256SUMS.txt.sig"};
    for (std::string& name : update_file_names(in.kind, release.version))
        candidates.push_back(std::move(name));
    // One request at a time, each awaited before the next. A name that isn't found is left out of
    // the assets and the release is still returned.
    for (const std::string& name : candidates) {
        // The tag is encoded because it is a single path segment here: "v1.4.0+b" becomes
        // "v1.4.0%2Bb", and a "/" in a tag would otherwise split the path.
        std::string address =
            site + "/releases/download/" + address_encode(*tag) + "/" + address_encode(name);
        auto asking = file_exists(**client, address);
        if (co_await std::move(asking)) release.assets.push_back(ReleaseAsset{name, std::move(address)});
    }
    release.page = site + "/releases/tag/" + address_encode(*tag);
    co_return release;
}

}  // namespace

// The feed decides first, and only its rate limit leads to the pages. A 404 ends as up to date and
// other failures are returned as they are. The inputs are taken by value, so they live in this
// coroutine for as long as the steps that borrow them.
asio::awaitable<UpdateCheckResult> program_update_check(CheckInputs inputs) {
    auto client =
        tools::helper_client(co_await asio::this_coro::executor, inputs.options, inputs.addresses.feed);
    if (!client) co_return CheckFailed{FetchStepFailure{client.error()}};
    auto asking = ask_feed(**client, inputs.addresses.feed);
    FeedAnswer answer = co_await std::move(asking);
    if (answer.not_found) co_return UpToDate{};
    if (answer.failure) co_return CheckFailed{FetchStepFailure{std::move(*answer.failure)}};
    if (answer.rate_limited) {
        // The refusal is passed by reference, and the answer holding it stays alive because this
        // coroutine waits for the result. A release from this path skips the page test below,
        // since its page is built from the configured site.
        auto paging = page_path(inputs, *answer.rate_limited);
        co_return co_await std::move(paging);
    }
    UpdateCheckResult result = read_feed(*answer.body, inputs.current);
    // The release page comes over the network: only an https page on the configured host is opened, else
    // the repository's releases there.
    if (auto* release = std::get_if<ProgramRelease>(&result);
        release && !net::https_on_host_of(release->page, inputs.addresses.web)) {
        std::string web = inputs.addresses.web;
        while (web.ends_with('/')) web.pop_back();
        release->page = web + "/" + inputs.addresses.repository + "/releases";
    }
    co_return result;
}

void start_update_check(platform::Runtime& runtime, CheckInputs inputs, std::shared_ptr<CheckSlot> slot) {
    // Stores the result under the slot's lock, but calls the copied callback after releasing it,
    // so a callback that reads the slot straight away can take the lock. Holding the slot by
    // shared pointer keeps it alive even if the starter has let go of it.
    auto store = [slot](UpdateCheckResult result) {
        std::function<void()> wake;
        {
            std::lock_guard lock(slot->mutex);
            slot->result = std::move(result);
            wake = slot->wake;
        }
        if (wake) wake();
    };
    // One strand: the check's clients belong to the executor they were made on.
    asio::co_spawn(asio::make_strand(runtime.executor()), program_update_check(std::move(inputs)),
                   [store](std::exception_ptr thrown, UpdateCheckResult result) {
                       // After an exception the result argument is only a default value, so it is
                       // replaced before being stored. Storing happens in both cases, so the slot
                       // doesn't stay empty after the check has ended.
                       if (thrown) {
                           log::warn(kLogTarget,
                                     "the update check stopped: " + platform::describe_exception(thrown));
                           result = CheckFailed{CatalogueText{"Kivo Download Manager hit an internal error"}};
                       }
                       store(std::move(result));
                   });
}

}  // namespace kzo::app
