#include "debrid/lib/frame.hpp"

#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <limits>

#include "engine/failure/records.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/client.hpp"
#include "engine/task/one_off_client.hpp"
#include "ipc/form_encoding.hpp"
#include "json/writer.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"

#ifndef KZO_REALDEBRID_CLIENT_ID
#define KZO_REALDEBRID_CLIENT_ID "X245A4XAIBGVM"
#endif

namespace kzo::debrid {

namespace {

// Answers are small JSON documents; a larger body is no answer of theirs.
constexpr std::size_t kMaxAnswerBytes = 8u << 20;
constexpr auto kWindow = std::chrono::seconds(60);

net::Url parsed(std::string_view text) {
    auto url = net::Url::parse(text);
    if (!url) throw std::logic_error("a debrid base address that does not parse");
    return *url;
}

std::chrono::steady_clock::time_point saturating_add(std::chrono::steady_clock::time_point now,
                                                     std::uint64_t seconds) {
    const auto room =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::time_point::max() - now);
    if (seconds >= static_cast<std::uint64_t>(room.count()))
        return std::chrono::steady_clock::time_point::max();
    return now + std::chrono::seconds(seconds);
}

engine::ServiceFault service_down() {
    return {engine::ServiceFaultKind::ServiceDown, {}, std::nullopt};
}

}  // namespace

std::string_view realdebrid_client_id() {
    return KZO_REALDEBRID_CLIENT_ID;
}

DebridEndpoints build_debrid_endpoints() {
    DebridEndpoints e;
    e.real_debrid_rest = parsed("https://api.real-debrid.com/rest/1.0/");
    e.real_debrid_oauth = parsed("https://api.real-debrid.com/oauth/v2/");
    e.all_debrid = parsed("https://api.alldebrid.com/");
    e.premiumize = parsed("https://www.premiumize.me/api/");
    e.torbox = parsed("https://api.torbox.app/v1/api/");
    e.mega_debrid = parsed("https://www.mega-debrid.eu/api.php");
    e.realdebrid_client_id = std::string(realdebrid_client_id());
    return e;
}

DebridEndpoints endpoints_below(std::string_view base) {
    std::string root(base);
    while (!root.empty() && root.back() == '/') root.pop_back();
    DebridEndpoints e = build_debrid_endpoints();
    e.real_debrid_rest = parsed(root + "/realdebrid/rest/1.0/");
    e.real_debrid_oauth = parsed(root + "/realdebrid/oauth/v2/");
    e.all_debrid = parsed(root + "/alldebrid/");
    e.premiumize = parsed(root + "/premiumize/api/");
    e.torbox = parsed(root + "/torbox/v1/api/");
    e.mega_debrid = parsed(root + "/megadebrid/api.php");
    return e;
}

net::Url endpoint(const net::Url& base, std::string_view path) {
    auto url = net::Url::join(base, path);
    if (!url) throw std::logic_error("a debrid path that does not resolve");
    return *url;
}

Sleeper runtime_sleeper() {
    return [](std::chrono::steady_clock::duration wait, platform::CancelToken cancel) {
        return platform::sleep_for(wait, std::move(cancel));
    };
}

std::size_t requests_per_minute(ServiceKind service) {
    switch (service) {
        case ServiceKind::RealDebrid:
        case ServiceKind::TorBox:
            return 120;
        case ServiceKind::AllDebrid:
            return 300;
        case ServiceKind::Premiumize:
        case ServiceKind::MegaDebrid:
            break;
    }
    return 60;
}

DebridClient::DebridClient(DebridEndpoints endpoints, engine::DownloadOptions options,
                           const platform::Clock& clock, Sleeper sleeper)
    : endpoints_(std::move(endpoints)),
      options_(std::move(options)),
      clock_(clock),
      sleeper_(std::move(sleeper)) {
    options_.unlocker.reset();
}

std::shared_ptr<DebridClient> DebridClient::with_own_budgets() {
    auto copy = std::make_shared<DebridClient>(endpoints_, options_, clock_, sleeper_);
    std::lock_guard lock(mutex_);
    copy->http_ = http_;
    copy->http_context_ = http_context_;
    return copy;
}

std::shared_ptr<DebridClient> build_debrid_client(DebridEndpoints endpoints, engine::DownloadOptions options,
                                                  const platform::Clock& clock, Sleeper sleeper) {
    return std::make_shared<DebridClient>(std::move(endpoints), std::move(options), clock,
                                          std::move(sleeper));
}

std::expected<std::optional<std::chrono::steady_clock::duration>, engine::ServiceFault>
DebridClient::take_slot(ServiceKind service) {
    std::lock_guard lock(mutex_);
    RequestBudget& budget = budgets_[service];
    const auto now = clock_.steady_now();
    if (budget.paused_until && *budget.paused_until > now) {
        auto left = std::chrono::ceil<std::chrono::seconds>(*budget.paused_until - now);
        return std::unexpected(engine::ServiceFault{
            engine::ServiceFaultKind::TooManyRequests, {}, static_cast<std::uint64_t>(left.count())});
    }
    while (!budget.sent.empty() && budget.sent.front() <= now && now - budget.sent.front() >= kWindow)
        budget.sent.pop_front();
    if (budget.sent.size() < requests_per_minute(service)) {
        budget.sent.push_back(now);
        return std::nullopt;
    }
    return kWindow - (now - budget.sent.front());
}

void DebridClient::pause_service(ServiceKind service, const engine::ServiceFault& fault) {
    if (fault.kind != engine::ServiceFaultKind::TooManyRequests) return;
    std::lock_guard lock(mutex_);
    budgets_[service].paused_until = saturating_add(clock_.steady_now(), fault.wait_seconds.value_or(60));
}

DebridClient::Http DebridClient::http_for(const asio::any_io_executor& executor) {
    std::lock_guard lock(mutex_);
    // One client per execution context, its requests on one strand: its connections are not shared
    // between threads. The command line's look-up runs on a context of its own.
    asio::execution_context* context = &asio::query(executor, asio::execution::context);
    if (!http_.client || http_context_ != context) {
        asio::strand<asio::any_io_executor> strand = asio::make_strand(executor);
        auto made = engine::one_off_client(strand, options_);
        if (!made) return {};
        http_ = Http{std::move(*made), strand};
        http_context_ = context;
    }
    return http_;
}

namespace {

asio::awaitable<std::expected<ServiceAnswer, engine::ServiceFault>> exchange_on(
    std::shared_ptr<engine::DownloadClient> http, DebridRequest request) {
    auto transport = http->request_for(request.address);
    if (!transport) co_return std::unexpected(service_down());
    transport->method = request.method;
    if (request.sensitive) transport->log_address = loggable_address(request.address);
    transport->headers = std::move(request.headers);
    transport->body = std::move(request.body);
    auto opening = http->open(std::move(*transport));
    auto opened = co_await std::move(opening);
    if (!opened) co_return std::unexpected(service_down());
    std::unique_ptr<net::Exchange> exchange = std::move(*opened);
    ServiceAnswer answer;
    answer.status = exchange->answer().status;
    if (auto value = net::header_value(exchange->answer().headers, "Retry-After"))
        answer.retry_after = parse_retry_after(*value);
    auto reading = exchange->read_all(kMaxAnswerBytes);
    auto body = co_await std::move(reading);
    if (!body) co_return std::unexpected(service_down());
    answer.body = std::move(*body);
    co_return answer;
}

}  // namespace

asio::awaitable<std::expected<ServiceAnswer, engine::ServiceFault>> DebridClient::exchange(
    DebridRequest request) {
    auto executor = co_await asio::this_coro::executor;
    Http http = http_for(executor);
    if (!http.client) co_return std::unexpected(service_down());
    auto work = exchange_on(http.client, std::move(request));
    co_return co_await asio::co_spawn(*http.strand, std::move(work), asio::use_awaitable);
}

asio::awaitable<std::expected<ServiceAnswer, engine::ServiceFault>> DebridClient::send_with_retry(
    ServiceKind service, DebridRequest request, platform::CancelToken cancel) {
    for (;;) {
        auto slot = take_slot(service);
        if (!slot) co_return std::unexpected(std::move(slot.error()));
        if (!*slot) break;
        auto sleeping = sleeper_(**slot, cancel);
        if (!co_await std::move(sleeping))
            co_return std::unexpected(engine::ServiceFault{
                engine::ServiceFaultKind::Other, {}, std::nullopt, engine::ServiceReason::Cancelled});
    }
    auto sending = exchange(std::move(request));
    auto answer = co_await std::move(sending);
    if (answer && answer->status == 429)
        pause_service(service, engine::ServiceFault{
                                   engine::ServiceFaultKind::TooManyRequests, {}, answer->retry_after});
    co_return answer;
}

asio::awaitable<std::expected<ServiceAnswer, DebridError>> send_answer(DebridClient& client,
                                                                       ServiceKind service,
                                                                       DebridRequest request,
                                                                       platform::CancelToken cancel) {
    auto sending = client.send_with_retry(service, std::move(request), std::move(cancel));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(DebridError::service(std::move(answer.error())));
    co_return std::move(*answer);
}

DebridRequest form_post(net::Url address, const FormPairs& pairs) {
    DebridRequest r;
    r.method = "POST";
    r.address = std::move(address);
    r.headers = {{"User-Agent", std::string(kUserAgent)},
                 {"Content-Type", "application/x-www-form-urlencoded"}};
    r.body = ipc::form_encoded(pairs);
    return r;
}

DebridRequest json_post(net::Url address, const json::Value& value) {
    DebridRequest r;
    r.method = "POST";
    r.address = std::move(address);
    r.headers = {{"User-Agent", std::string(kUserAgent)}, {"Content-Type", "application/json"}};
    r.body = json::to_text(value);
    return r;
}

DebridRequest get_request(net::Url address) {
    DebridRequest r;
    r.address = std::move(address);
    r.headers = {{"User-Agent", std::string(kUserAgent)}};
    return r;
}

net::Url with_query(const net::Url& address, const FormPairs& pairs) {
    std::string text = address.serialize();
    const std::string encoded = ipc::form_encoded(pairs);
    if (!encoded.empty()) text += (address.query() ? "&" : "?") + encoded;
    return parsed(text);
}

void bearer_auth(DebridRequest& request, std::string_view token) {
    request.headers.emplace_back("Authorization", "Bearer " + std::string(token));
    request.sensitive = true;
}

std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
    for (char c : value)
        if (c != '\t' && (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126))
            return std::nullopt;
    std::string_view text = platform::trim_ascii_whitespace(value);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

std::string loggable_address(const net::Url& address) {
    auto query = address.query();
    std::string text = address.display();
    if (!query) return text;
    const std::size_t start = text.find('?');
    if (start == std::string::npos) return text;
    std::string out = text.substr(0, start + 1);
    std::string_view rest = std::string_view(text).substr(start + 1);
    bool first = true;
    while (true) {
        const std::size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        if (!first) out += '&';
        first = false;
        out += pair.starts_with("token=") ? std::string("token=***") : std::string(pair);
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return out;
}

std::optional<DebridError> check_service_id(std::string_view text) {
    const bool good = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
    if (good) return std::nullopt;
    return reason_error(ServiceReason::BadId);
}

std::expected<std::uint64_t, DebridError> parse_service_id_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos ||
        platform::trim_ascii_whitespace(text).size() != text.size())
        return std::unexpected(reason_error(ServiceReason::BadId));
    auto n = parse_retry_after(text);
    if (!n) return std::unexpected(reason_error(ServiceReason::BadId));
    return *n;
}

}  // namespace kzo::debrid
