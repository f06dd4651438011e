/*
 * Asks the issue search for a crash signature and reduces the answer to at most one issue. The
 * blocking search_issues_now first checks whether the place may be reached, then drives
 * search_issues on a runtime of its own; that fills in the request and leaves the exchange to
 * search_on, which collects the body and hands it to pick_issue. Failures along the way end as an
 * empty result, so a caller can't tell them from "nothing found".
 */
#include "crash/monitor/issue_search.hpp"

#include <algorithm>
#include <vector>

#include "engine/net/addresses/url.hpp"
#include "ipc/form_encoding.hpp"
#include "json/record.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::crash {

struct SearchAnswer {
    std::vector<Found> items;
};

}  // namespace kzo::crash

namespace kzo::json {

// Specializations must stand in the template's namespace and be declared before pick_issue reads a
// SearchAnswer, so kzo::crash is closed and reopened around them.
template <>
struct Record<crash::Found> {
    static constexpr std::string_view name = "Found";
    static constexpr bool allow_array = false;
    static constexpr auto fields = std::to_array<Field<crash::Found>>({
        field<&crash::Found::number>("number").required(),
        field<&crash::Found::html_url>("html_url").required(),
        field<&crash::Found::title>("title").required(),
        field<&crash::Found::state>("state").required(),
    });
};

template <>
struct Record<crash::SearchAnswer> {
    static constexpr std::string_view name = "Search";
    static constexpr bool allow_array = false;
    static constexpr auto fields = std::to_array<Field<crash::SearchAnswer>>({
        field<&crash::SearchAnswer::items>("items").required(),
    });
};

}  // namespace kzo::json

namespace kzo::crash {

namespace {

// The whole answer is read, but not from a server that never stops: five hits are a few kilobytes, so
// no answer of the service comes near this.
constexpr std::size_t kMaxAnswer = std::size_t{64} << 20;

asio::awaitable<std::optional<Found>> search_on(net::Transport& client, net::TransportRequest request) {
    auto exchange = co_await client.open(std::move(request));
    if (!exchange) co_return std::nullopt;
    std::uint16_t status = (*exchange)->answer().status;
    // An error answer is dropped before its body is read.
    if (status >= 400 && status <= 599) co_return std::nullopt;
    std::string body;
    for (;;) {
        auto piece = co_await (*exchange)->read();
        if (!piece) co_return std::nullopt;
        if (piece->empty()) break;
        // Checked before appending, so the body never grows past the limit; exactly 64 MiB still
        // passes. An answer over it is dropped whole, since cut JSON couldn't be parsed.
        if (body.size() + piece->size() > kMaxAnswer) {
            log::warn("kzo_crash::search",
                      "issue search: the answer passed 64 MiB; the rest was left unread");
            co_return std::nullopt;
        }
        body += *piece;
        (*exchange)->give_back(std::move(*piece));
    }
    co_return pick_issue(body);
}

}  // namespace

std::string form_value(std::string_view text) {
    return ipc::form_encode(text);
}

std::string issue_search_address(const ProjectPlace& place, std::string_view signature) {
    // The quotes make the signature one phrase. Repository a/b and signature "x y" encode to
    // repo%3Aa%2Fb+is%3Aissue+in%3Abody+%22x+y%22.
    std::string query = "repo:" + place.repository + " is:issue in:body \"" + std::string(signature) + "\"";
    return place.api + "/search/issues?q=" + form_value(query) + "&sort=updated&per_page=5";
}

std::optional<Found> pick_issue(std::string_view body) {
    auto answer = json::read_text<SearchAnswer>(body);
    if (!answer) return std::nullopt;
    // The stable partition keeps the service's order, latest update first, within each group:
    // closed 1, open 2, open 3 yields 2.
    std::stable_partition(answer->items.begin(), answer->items.end(),
                          [](const Found& f) { return f.state == "open"; });
    if (answer->items.empty()) return std::nullopt;
    return std::move(answer->items.front());
}

asio::awaitable<std::optional<Found>> search_issues(net::Transport& client, ProjectPlace place,
                                                    std::string signature, net::TransportRequest base) {
    // Method, address, body and headers of `base` are replaced; its other settings go through. The
    // strings are taken by value so they live in the coroutine's frame, but `client` is a
    // reference and must outlive the operation.
    base.method = "GET";
    base.address = issue_search_address(place, signature);
    base.body.reset();
    base.headers = {{"Accept", "application/vnd.github+json"},
                    {"User-Agent", "KivoDownloadManager crash reporter"}};
    co_return co_await search_on(client, std::move(base));
}

bool issue_search_may_reach(const ProjectPlace& place) {
    if (!platform::offscreen_test_mode_now()) return true;
    // In test mode an address that doesn't parse counts as unreachable. Hosts are compared
    // exactly, the IPv6 one with its brackets.
    auto url = net::Url::parse(place.api);
    if (!url) return false;
    const std::string& host = url->host();
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

std::optional<Found> search_issues_now(const ProjectPlace& place, const std::string& signature,
                                       net::TransportRequest base) {
    if (!issue_search_may_reach(place)) return std::nullopt;
    platform::RuntimeOptions options;
    options.threads = 0;
    platform::Runtime runtime(options);
    // Declared after the runtime whose executor it uses, so it is destroyed first.
    net::Transport client(runtime.executor());
    auto outcome = runtime.run_on_this_thread(search_issues(client, place, signature, std::move(base)));
    // The outer check covers a run that failed, the inner one a search without a hit.
    if (!outcome || !*outcome) return std::nullopt;
    // The issue's address came over the network and is opened in the browser: an https one only.
    auto page = net::Url::parse((*outcome)->html_url);
    if (!page || page->scheme() != "https") return std::nullopt;
    return std::move(**outcome);
}

}  // namespace kzo::crash
