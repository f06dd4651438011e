#pragma once
// The request frame every debrid operation goes through: where each service lives, the shared HTTP client,
// the request builders and the per-service pacing of `send_with_retry`.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/strand.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "debrid/lib/accounts.hpp"
#include "engine/failure/records.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/request/options.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::engine {
class DownloadClient;
}

namespace kzo::debrid {

inline constexpr std::string_view kUserAgent = "KivoDownloadManager/1.0.1";
// The id Real-Debrid publishes for open-source programs, unless the build names another.
std::string_view realdebrid_client_id();

struct DebridEndpoints {
    net::Url real_debrid_rest;
    net::Url real_debrid_oauth;
    net::Url all_debrid;
    net::Url premiumize;
    net::Url torbox;
    net::Url mega_debrid;
    std::chrono::seconds busy_retry_step{300};
    std::chrono::seconds busy_retry_budget{3600};
    std::string realdebrid_client_id;
    ServiceDomains domains;
};

// The services' public API hosts.
DebridEndpoints build_debrid_endpoints();
// Every base below one test server: "<base>/realdebrid/rest/1.0/", "<base>/alldebrid/", ...
DebridEndpoints endpoints_below(std::string_view base);
// A resolved relative path against a base; the paths are our own constants.
net::Url endpoint(const net::Url& base, std::string_view path);

// Sleeps for the duration unless the token fires first: true when the time passed.
using Sleeper =
    std::function<asio::awaitable<bool>(std::chrono::steady_clock::duration, platform::CancelToken)>;
// The runtime's timers.
Sleeper runtime_sleeper();

struct DebridRequest {
    std::string method = "GET";
    net::Url address;
    net::HeaderPairs headers;
    std::optional<std::string> body;
    // The Authorization value and the query's `token`: never in a log or a debug text.
    bool sensitive = false;
};

struct ServiceAnswer {
    std::string body;
    std::uint16_t status = 0;
    std::optional<std::uint64_t> retry_after;
};

struct RequestBudget {
    std::deque<std::chrono::steady_clock::time_point> sent;
    std::optional<std::chrono::steady_clock::time_point> paused_until;
};

std::size_t requests_per_minute(ServiceKind service);

class DebridClient {
  public:
    DebridClient(DebridEndpoints endpoints, engine::DownloadOptions options, const platform::Clock& clock,
                 Sleeper sleeper);

    const DebridEndpoints& endpoints() const { return endpoints_; }
    const platform::Clock& clock() const { return clock_; }
    const Sleeper& sleeper() const { return sleeper_; }
    // The same addresses, connection options and HTTP client, with budgets of its own: a question asked
    // beside the downloads neither uses up nor waits for theirs.
    std::shared_ptr<DebridClient> with_own_budgets();

    // One try: waits for the service's budget, never resends. TooManyRequests while paused, ServiceDown
    // when nothing came back.
    // A wait for the budget ends with the reason Cancelled when `cancel` fires.
    asio::awaitable<std::expected<ServiceAnswer, engine::ServiceFault>> send_with_retry(
        ServiceKind service, DebridRequest request, platform::CancelToken cancel = {});
    // Pauses the service for the fault's wait (60 s without one); only TooManyRequests does anything.
    void pause_service(ServiceKind service, const engine::ServiceFault& fault);

  private:
    // None: send now; else the wait before asking again; or the fault of a pause.
    std::expected<std::optional<std::chrono::steady_clock::duration>, engine::ServiceFault> take_slot(
        ServiceKind service);
    asio::awaitable<std::expected<ServiceAnswer, engine::ServiceFault>> exchange(DebridRequest request);
    struct Http {
        std::shared_ptr<engine::DownloadClient> client;
        std::optional<asio::strand<asio::any_io_executor>> strand;
    };
    Http http_for(const asio::any_io_executor& executor);

    DebridEndpoints endpoints_;
    engine::DownloadOptions options_;
    const platform::Clock& clock_;
    Sleeper sleeper_;
    std::mutex mutex_;
    std::map<ServiceKind, RequestBudget> budgets_;
    asio::execution_context* http_context_ = nullptr;
    Http http_;
};

// send_with_retry with its fault as a DebridError.
asio::awaitable<std::expected<ServiceAnswer, DebridError>> send_answer(DebridClient& client,
                                                                       ServiceKind service,
                                                                       DebridRequest request,
                                                                       platform::CancelToken cancel = {});

// `options` gives the proxy, certificates and time limits; its agent is not used.
std::shared_ptr<DebridClient> build_debrid_client(DebridEndpoints endpoints, engine::DownloadOptions options,
                                                  const platform::Clock& clock = platform::default_clock(),
                                                  Sleeper sleeper = runtime_sleeper());

using FormPairs = std::vector<std::pair<std::string, std::string>>;
DebridRequest form_post(net::Url address, const FormPairs& pairs);
DebridRequest json_post(net::Url address, const json::Value& value);
DebridRequest get_request(net::Url address);
// The address with the pairs added to its query, form-encoded.
net::Url with_query(const net::Url& address, const FormPairs& pairs);
void bearer_auth(DebridRequest& request, std::string_view token);

// Seconds of a Retry-After value: digits with at most one "+", blanks around; anything else none.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);
// The address for logs: a `token` query value as "***".
std::string loggable_address(const net::Url& address);

std::optional<DebridError> check_service_id(std::string_view text);
std::expected<std::uint64_t, DebridError> parse_service_id_number(std::string_view text);

}  // namespace kzo::debrid
