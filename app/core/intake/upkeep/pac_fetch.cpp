/*
 * Brings proxy auto-config scripts, read from the web or from a file, into a shared table keyed by
 * the trimmed address. Two paths lead there: one at program start that waits for the result on a
 * runtime of its own, and one that spawns the fetch and returns at once. For the system's script,
 * a mutex-guarded slot remembers the address, the last look and the last fetch. Both paths write
 * that slot, so the background check carries on from the times recorded at the start. The table is
 * written only on success, which keeps an earlier script through a failed fetch.
 */
#include "app/core/intake/upkeep/pac_fetch.hpp"

#include "app/core/intake/upkeep/proxy_checks.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <future>
#include <memory>
#include <mutex>

#include "engine/failure/failure_texts.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/proxy/pac_scripts.hpp"
#include "engine/request/client.hpp"
#include "engine/request/first_request.hpp"
#include "engine/resolve/page_fetch.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {
namespace {

constexpr std::string_view kLogTarget = "kzo_app::pac";
// A script is text of a few kilobytes; the cap only keeps a wrong address from filling the memory.
constexpr std::size_t kScriptLimit = 16 * 1024 * 1024;

bool starts_with_ascii_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::expected<std::string, PacFailure> read_script_file(const std::filesystem::path& path) {
    auto text = platform::read_file(path);
    if (!text) return std::unexpected(std::move(text.error()));
    // The path travels with the failure because the message names the file.
    if (!platform::is_valid_utf8(*text)) return std::unexpected(PacNotText{path});
    return std::move(*text);
}

asio::awaitable<std::expected<std::string, PacFailure>> fetch_on(asio::any_io_executor executor, net::Url url,
                                                                 engine::DownloadOptions options) {
    // The script is what decides about proxies, so fetching it must not depend on one. The time
    // limit replaces whatever connect and read timeouts the caller's options carried.
    options.connection.proxy = net::NoProxy{};
    options.connection.connect_timeout = kPacFetchTimeLimit;
    options.connection.read_timeout = kPacFetchTimeLimit;
    if (auto allowed = net::adapter_binding_for_host(options.connection.adapter, url.host()); !allowed)
        co_return std::unexpected(allowed.error());

    auto client =
        std::make_shared<engine::DownloadClient>(executor, engine::client_settings(options), nullptr);
    // The client is built after the adapter check, so a host the binding refuses costs no
    // connection.
    engine::PageFetch fetch = engine::client_page_fetch(client);
    engine::SiteRequest request;
    request.address = url.serialize();
    // Like every request of the program's own, it says who asks: some script servers refuse a bare one.
    request.headers = engine::first_request_headers(options, {});
    auto fetching = fetch(std::move(request), kScriptLimit);
    auto page = co_await std::move(fetching);
    if (!page) co_return std::unexpected(std::move(page.error()));
    // Any status outside 200 to 299 is a failure, even when a body came with it: a 404 page must
    // not be stored as a script.
    if (page->status < 200 || page->status > 299) co_return std::unexpected(PacStatus{page->status});
    co_return std::move(page->body);
}

// The client and its exchanges keep to one strand, whatever threads run the caller's executor.
asio::awaitable<std::expected<std::string, PacFailure>> fetch_web_script(net::Url url,
                                                                         engine::DownloadOptions own) {
    // The client is given the strand as its executor and the coroutine is spawned on the same
    // strand, so its steps do not overlap even if several threads run the outer executor.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    auto fetching = fetch_on(strand, std::move(url), std::move(own));
    co_return co_await asio::co_spawn(strand, std::move(fetching), asio::use_awaitable);
}

// Fetches on a runtime of its own and waits; a stored script gives none, a failure the text that says so.
std::optional<std::string> fetch_pac_at_start(std::string_view address, const engine::DownloadOptions& own,
                                              net::PacScriptCache& scripts) {
    const std::string key(platform::trim_unicode_space(address));
    if (key.empty()) return std::nullopt;
    // Declared before the runtime, so it outlives it: the task and the completion handler both
    // hold the promise by reference.
    std::promise<std::expected<std::string, PacFailure>> promised;
    auto outcome = promised.get_future();
    {
        platform::Runtime runtime(platform::RuntimeOptions{"pac-start", 1, "pac-start-blk", 1, {}});
        auto task = [](std::string where, engine::DownloadOptions options,
                       std::promise<std::expected<std::string, PacFailure>>& heard) -> asio::awaitable<void> {
            auto fetching = fetch_pac(std::move(where), std::move(options));
            heard.set_value(co_await std::move(fetching));
        };
        // An exception must still fill the promise, or the wait below would never end.
        runtime.spawn(task(key, own, promised), [&promised](std::exception_ptr failed) {
            if (failed) promised.set_value(std::unexpected(PacFetchEnded{}));
        });
        // Waits inside the block, because leaving it destroys the runtime that does the fetching.
        outcome.wait();
    }
    auto script = outcome.get();
    if (script) {
        scripts.store(key, std::move(*script));
        return std::nullopt;
    }
    return i18n::format_named(
        i18n::translate("The automatic proxy configuration script {address} couldn't be "
                        "fetched ({error}): the system's proxy settings are used"),
        {{"address", key}, {"error", pac_failure_text(script.error())}});
}

}  // namespace

std::optional<std::string> fetch_start_pac(const model::Settings& settings, const platform::Clock& clock,
                                           const engine::DownloadOptions& own, net::ProxyScripts& scripts) {
    // A typed script leaves the system slot untouched; only the system's own script has its times
    // recorded there.
    if (settings.proxy_mode == 2) return fetch_pac_at_start(settings.proxy_script, own, scripts.scripts);
    if (!follows_system_proxy(settings)) return std::nullopt;
    const std::optional<std::string> url = net::system_pac_url();
    net::SystemPacSlot& slot = scripts.system;
    {
        // The look is recorded before the fetch and the lock is released while waiting. With a
        // look at second 100 and a fetch ending at 103, refresh_system_pac does nothing until 105,
        // and then fetches the same address again only from 133 if the script is missing, or from
        // 703 if it arrived.
        std::lock_guard lock(slot.mutex);
        slot.state.url = url;
        slot.state.last_check = clock.steady_now();
    }
    if (!url) return std::nullopt;
    std::optional<std::string> told = fetch_pac_at_start(*url, own, scripts.scripts);
    std::lock_guard lock(slot.mutex);
    // Recorded after a failure too, so the retry interval also applies to a failed first fetch.
    slot.state.last_fetch = clock.steady_now();
    return told;
}

std::filesystem::path pac_file_path(std::string_view address) {
    std::string_view text = platform::trim_unicode_space(address);
    // Text without the "file:" prefix is used as it stands: a "%20" in a plain path is not
    // decoded.
    if (!starts_with_ascii_case(text, "file:")) return std::filesystem::path(std::string(text));
    std::string_view rest = text.substr(5);
    if (!rest.starts_with("//")) return platform::percent_decoded(rest);
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    std::string path =
        slash == std::string_view::npos ? std::string("/") : platform::percent_decoded(rest.substr(slash));
    if (host.empty() || platform::equal_ignoring_ascii_case(host, "localhost")) return path;
    return "//" + std::string(host) + path;
}

// Tests the alternatives one by one and ends with the text for PacFetchEnded. A new alternative in
// the variant would compile and silently get that last text, so it needs its own test here.
std::string pac_failure_text(const PacFailure& failure) {
    if (const auto* io = std::get_if<platform::IoError>(&failure)) return io->text;
    if (const auto* text = std::get_if<PacNotText>(&failure))
        return text->path.string() + ": the file is not UTF-8 text";
    if (const auto* adapter = std::get_if<net::AdapterError>(&failure)) return net::to_text(*adapter);
    if (const auto* fetch = std::get_if<engine::DownloadFailure>(&failure))
        return engine::failure_log_text(*fetch);
    if (const auto* answer = std::get_if<PacStatus>(&failure))
        return "HTTP " + net::status_text(answer->status);
    return "the fetch ended unexpectedly";
}

asio::awaitable<std::expected<std::string, PacFailure>> fetch_pac(std::string address,
                                                                  engine::DownloadOptions own) {
    const std::string trimmed(platform::trim_unicode_space(address));
    auto url = net::Url::parse(trimmed);
    // Only a parsed http or https address goes to the network. Everything else, including text
    // that is no URL, is taken as a file and read in place on the thread running this coroutine.
    if (url && (url->scheme() == "http" || url->scheme() == "https")) {
        auto fetching = fetch_web_script(std::move(*url), std::move(own));
        co_return co_await std::move(fetching);
    }
    co_return read_script_file(pac_file_path(trimmed));
}

void spawn_pac_fetch(std::string address, const engine::DownloadOptions& own, platform::Runtime& runtime,
                     std::shared_ptr<net::ProxyScripts> scripts, std::function<void(bool stored)> done) {
    const std::string key(platform::trim_unicode_space(address));
    // A blank address is answered on the calling thread, before this function returns.
    if (key.empty()) {
        if (done) done(false);
        return;
    }
    // The task keeps the table: its holder may be gone by the time the script arrives.
    auto task = [](std::string where, engine::DownloadOptions options,
                   std::shared_ptr<net::ProxyScripts> into,
                   std::function<void(bool)> heard) -> asio::awaitable<void> {
        // The address is copied into the fetch, not moved, because it is needed again as the table
        // key.
        auto fetching = fetch_pac(where, std::move(options));
        auto script = co_await std::move(fetching);
        // A failed fetch keeps whatever arrived before; the proxy choice falls back meanwhile.
        if (script) into->scripts.store(where, std::move(*script));
        if (heard) heard(script.has_value());
    };
    runtime.spawn(task(key, own, std::move(scripts), std::move(done)), [](std::exception_ptr) {});
}

// Decides under the slot's lock whether the system's script is due, and calls the fetch callback
// with that lock still held. The callback must therefore only start the work: waiting there would
// block other users of the slot, and taking the same mutex would deadlock.
void check_system_pac(net::ProxyScripts& scripts, const std::optional<std::string>& url,
                      platform::Clock::SteadyTime now,
                      const std::function<void(const std::string& address)>& fetch) {
    net::SystemPacSlot& slot = scripts.system;
    std::lock_guard lock(slot.mutex);
    net::SystemPacState& state = slot.state;
    // Stays true for a changed address, which skips the interval. A system that goes from one
    // address to none and back again is fetched at once on its return.
    bool due = true;
    if (url == state.url) {
        const bool arrived = url && scripts.scripts.find(*url);
        // With the last fetch at second 1000, a script missing from the table is due again at
        // 1030, and one that arrived at 1600.
        const auto interval = arrived ? kPacRefreshEvery : kPacRetryEvery;
        due = !state.last_fetch || now >= *state.last_fetch + interval;
    } else {
        log::info(kLogTarget, "The system's automatic proxy configuration script: " + url.value_or("none"));
    }
    state.url = url;
    if (url && due) {
        // This is the time the fetch starts, not when it ends, so checks made while it is still
        // running do not start another before the interval is over.
        state.last_fetch = now;
        fetch(*url);
    }
}

bool refresh_system_pac(platform::Runtime& runtime, const platform::Clock& clock,
                        const engine::DownloadOptions& own, std::shared_ptr<net::ProxyScripts> scripts) {
    {
        net::SystemPacSlot& slot = scripts->system;
        std::lock_guard lock(slot.mutex);
        const auto now = clock.steady_now();
        if (slot.state.last_check && now < *slot.state.last_check + kSystemPacCheckEvery) return false;
        // Set before the task is spawned, so a second call within the five seconds returns false
        // even if the first task has not run yet. The lock ends with this block; check_system_pac
        // takes the same one later.
        slot.state.last_check = now;
    }
    // The options and the table pointer are parameters, so they live in the coroutine's frame
    // after this function returns. The runtime and the clock are only referred to and must outlive
    // the task.
    auto task = [](platform::Runtime& rt, const platform::Clock& c, engine::DownloadOptions options,
                   std::shared_ptr<net::ProxyScripts> into) -> asio::awaitable<void> {
        // These references point into the coroutine's frame, so the work has to be done before the
        // co_await below resumes. The address lookup is part of the blocking work and so stays off
        // the calling thread.
        auto work = [&rt, &c, &options, &into] {
            check_system_pac(*into, net::system_pac_url(), c.steady_now(), [&](const std::string& address) {
                spawn_pac_fetch(address, options, rt, into);
            });
        };
        co_await rt.blocking(std::move(work));
    };
    runtime.spawn(task(runtime, clock, own, std::move(scripts)), [](std::exception_ptr) {});
    return true;
}

}  // namespace kzo::app
