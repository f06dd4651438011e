#pragma once
// A link source: a service (a debrid account, a stream's own resolver) that turns the download's link into
// the address that really serves the file. The task asks it before its first request.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/records.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/running.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::engine {

struct UnlockedLink {
    std::optional<std::uint64_t> size;
    net::HeaderPairs headers;  // added to the requests for `address`
    net::Url address;
    std::optional<std::string> name;
    std::optional<std::uint32_t> max_connections;                  // the download uses at most this many
    std::optional<std::chrono::system_clock::time_point> expires;  // when the address stops being valid
};

// The source does not serve this link: the link itself is fetched.
struct NotHandled {
    bool operator==(const NotHandled&) const = default;
};

using UnlockOutcome = std::variant<UnlockedLink, NotHandled, engine::ServiceFault>;

// Where a source tells what it is doing; a stream source only reports texts.
class UnlockStatus {
  public:
    virtual ~UnlockStatus() = default;
    virtual void report(std::string text, std::optional<float> fraction = std::nullopt) = 0;
};

class LinkUnlocker {
  public:
    virtual ~LinkUnlocker() = default;
    virtual std::string debug_text() const = 0;
    virtual std::string service_name() const = 0;
    // The awaitable may be dropped at any time when the download stops; `status` and `cancel` stay valid
    // as long as it runs.
    virtual asio::awaitable<UnlockOutcome> unlock(net::Url link, std::shared_ptr<UnlockStatus> status,
                                                  platform::CancelToken cancel) = 0;
    // The log line after a successful unlock: the download's log words it in the interface language, the
    // program log in English.
    virtual CatalogueMessage unlocked_note(const UnlockedLink& link) const = 0;
};

// The status of one unlock: each report becomes a log line of the download and its service detail
// (`service_name` and the fraction). Never fails; a download without shared state yet drops the texts.
std::shared_ptr<UnlockStatus> on_status(std::shared_ptr<RunningDownload> running, std::string service_name);

// What the first request fetches after the unlock step.
struct LinkSource {
    net::Url address;
    net::HeaderPairs headers;  // the source's own headers for `address`
    bool unlocked = false;
    std::optional<std::uint64_t> size;  // hints
    std::optional<std::string> name;
    std::optional<std::uint32_t> max_connections;
    std::optional<std::chrono::system_clock::time_point> expires;
};

// Asks the source for `link`, with the status going into `running` (which may be null). Unlocked gives
// the source's address (logging its note), NotHandled the link itself. A fault fails with
// Refused(Service): a fault that names a wait (service_retry_after) is asked again after it, raced with the
// token, at most `retry_limit` times. The service detail is cleared whatever the outcome.
asio::awaitable<std::expected<LinkSource, engine::DownloadFailure>> unlock_link(
    std::shared_ptr<LinkUnlocker> unlocker, net::Url link, std::shared_ptr<RunningDownload> running,
    platform::CancelToken cancel, std::uint32_t retry_limit);

}  // namespace kzo::engine
