#include "engine/resolve/first_send.hpp"

#include <utility>

#include "engine/failure/download_failure.hpp"
#include "engine/net/dns/dns_engine_resolver.hpp"
#include "engine/net/dns/dns_lookup.hpp"
#include "engine/request/send_request.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/browser_request.hpp"
#include "engine/resolve/resolve_link.hpp"

namespace kzo::engine {

namespace {

using SendResult = std::expected<net::Resolved, DownloadFailure>;

// The resolution answers a failing or busy server (500, 502, 504, 429, 503) as an answer, and
// send_request retries failures only: such an answer becomes its failure inside the send, so connection 1
// asks again. After the last try the caller gets the failure its classification would have given.
asio::awaitable<ResolveResult> retryable_answer_fails(Resolver inner, net::Resolution resolution) {
    auto resolving = inner(std::move(resolution));
    ResolveResult result = co_await std::move(resolving);
    if (!result || result->status == 200 || result->status == 206) co_return result;
    const auto url = net::Url::parse(result->final_address);
    if (!url) co_return result;
    auto failure = classify_answer(result->status, result->headers, *url, false, SiteHandlers{});
    if (failure && is_retryable(*failure)) co_return std::unexpected(std::move(*failure));
    co_return result;
}

Resolver retrying_answers(Resolver inner) {
    return [inner = std::move(inner)](net::Resolution resolution) {
        return retryable_answer_fails(inner, std::move(resolution));
    };
}

Resolver browser_resolver(std::shared_ptr<net::BrowserLikeClient> client, platform::CancelToken cancel,
                          net::SharedServerInfo server) {
    return [client = std::move(client), cancel = std::move(cancel),
            server = std::move(server)](net::Resolution resolution) {
        return resolve_as_browser(client, std::move(resolution), cancel, false, server);
    };
}

// One send with its retries (or the open answer standing for it), and whether its answer is the file.
asio::awaitable<SendResult> send_once(FirstRequestPlace& place, const net::Url& url, net::HeaderPairs headers,
                                      net::RequestOptions request, bool look_into_untyped, bool strict_html) {
    net::Resolved answer;
    if (place.open && *place.open) {
        answer = std::move(**place.open);
        place.open->reset();
    } else {
        auto sending = engine::send_request(
            retrying_answers(place.browser
                                 ? browser_resolver(place.browser, place.cancel, place.client->server())
                                 : link_resolver(place.client, place.options.site_handlers)),
            url.serialize(), std::move(headers), std::move(request), place.running, place.cancel,
            look_into_untyped);
        auto sent = co_await std::move(sending);
        if (!sent) co_return std::unexpected(std::move(sent.error()));
        answer = std::move(sent->resolved);
    }
    const auto final_url = net::Url::parse(answer.final_address).value_or(url);
    if (auto refused = classify_answer(answer.status, answer.headers, final_url, strict_html,
                                       place.options.site_handlers)) {
        co_return std::unexpected(std::move(*refused));
    }
    co_return answer;
}

bool is_status(const DownloadFailure& error, std::uint16_t code) {
    const auto* status = error.get<net::fail::Status>();
    return status && status->code == code;
}

// After a 403 from an address of one family, asks once more over the host's other family; when that
// answers, the place keeps to that family (its options and its client). Any other outcome leaves the
// first answer standing, but a stop or a refused adapter is passed on.
asio::awaitable<SendResult> family_fallback(FirstRequestPlace& place, SendResult previous,
                                            std::optional<net::AnsweringServer> server,
                                            const FirstSend& send) {
    if (previous || !is_status(previous.error(), 403) || !server) co_return previous;
    if (!net::recorded_answer(server->first) && !place.client->server()->proxied() && place.runtime) {
        // The transport looked the host up itself; ask the system for the same answer.
        auto looking = net::system_lookup(*place.runtime, server->first, send.url.port());
        if (auto found = co_await std::move(looking); found && !found->empty())
            net::record_answer(server->first, *found);
    }
    const std::optional<std::uint16_t> status = 403;
    const net::FallbackStart start =
        net::start_family_fallback(status, server, place.options.connection.adapter);
    if (start.kind == net::FallbackStart::Kind::Refused) place.log(start.text);
    if (start.kind != net::FallbackStart::Kind::Switch) co_return previous;

    DownloadOptions other = place.options;
    set_avoided_family(other, start.change.host, start.change.failed);
    auto client = place.make_client(other);
    auto saved = std::exchange(place.client, client);
    net::RequestOptions request = send.request;
    const auto browser_size = request.browser_size;
    request.browser_size.reset();  // the size check follows the log line below
    request.retry_limit = 0;
    auto trying = send_once(place, send.url, send.headers, std::move(request), send.look_into_untyped,
                            send.strict_html);
    auto tried = co_await std::move(trying);
    net::SecondAttempt attempt = net::SecondAttempt::Answered;
    if (!tried) {
        const auto kind = tried.error().kind();
        attempt = kind == FailureKind::Cancelled ? net::SecondAttempt::Cancelled
                  : kind == FailureKind::Adapter ? net::SecondAttempt::AdapterFailed
                                                 : net::SecondAttempt::OtherFailure;
    }
    const auto total = tried ? net::answer_total_size(tried->status, tried->headers, tried->exact_body_length)
                             : std::nullopt;
    std::string line;
    const auto end = net::finish_family_fallback(
        attempt, start.change, place.options.connection.avoided_families, browser_size, total, &line);
    if (!line.empty()) place.log(line);
    switch (end) {
        case net::FallbackEnd::KeepPrevious:
            place.client = std::move(saved);
            co_return previous;
        case net::FallbackEnd::ReturnFailure:
            place.client = std::move(saved);
            co_return tried;
        case net::FallbackEnd::NotTheFile:
            place.chosen.family = start.change;
            co_return std::unexpected(DownloadFailure(engine::fail::NotTheFile{*browser_size, *total}));
        case net::FallbackEnd::UseNewAnswer:
            place.chosen.family = start.change;
            break;
    }
    co_return tried;
}

// A server that refuses the built-in identity may take another one.
asio::awaitable<SendResult> identity_fallback(FirstRequestPlace& place, SendResult previous,
                                              const FirstSend& send) {
    if (previous) co_return previous;
    const DownloadFailure& error = previous.error();
    const bool identity_refusal = is_status(error, 403) || error.kind() == FailureKind::BotCheck ||
                                  error.kind() == FailureKind::GotWebPage;
    // The browser-imitating client sends its own browser's agent whatever the request says.
    if (!identity_refusal || !place.options.default_agent || place.browser) co_return previous;
    for (const auto& agent : place.options.fallback_agents) {
        if (!agent || agent->empty()) continue;
        net::HeaderPairs other_headers = send.headers;
        set_header(other_headers, "User-Agent", *agent);
        net::RequestOptions other = send.request;
        other.user_agent = *agent;
        other.default_user_agent = false;
        other.retry_limit = 0;
        auto trying = send_once(place, send.url, std::move(other_headers), std::move(other),
                                send.look_into_untyped, send.strict_html);
        auto tried = co_await std::move(trying);
        if (tried) {
            const std::string chosen = *agent;  // the options' agents are replaced below
            place.log("The server refused the default identity; downloading as " + chosen);
            set_user_agent(place.options, chosen);
            place.chosen.agent = chosen;
            co_return tried;
        }
        if (tried.error().kind() == FailureKind::Cancelled) co_return tried;
    }
    co_return previous;
}

}  // namespace

asio::awaitable<std::expected<net::Resolved, engine::DownloadFailure>> send_first_request(
    FirstRequestPlace& place, FirstSend send) {
    auto slot = std::make_shared<net::AnsweringServerSlot>();
    place.client->set_answering_slot(slot);
    auto sending =
        send_once(place, send.url, send.headers, send.request, send.look_into_untyped, send.strict_html);
    auto sent = co_await std::move(sending);
    place.client->set_answering_slot(nullptr);
    {
        auto falling_back = family_fallback(place, std::move(sent), slot->take(), send);
        sent = co_await std::move(falling_back);
    }
    auto other_identity = identity_fallback(place, std::move(sent), send);
    co_return co_await std::move(other_identity);
}

}  // namespace kzo::engine
