#pragma once
// How a transfer stands at its service: still fetching, ready with its files' links, or failed. Each call
// asks anew; only Real-Debrid's file choice is left behind at the service.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "debrid/lib/accounts.hpp"
#include "debrid/lib/frame.hpp"
#include "debrid/lib/tokens.hpp"
#include "engine/failure/records.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::debrid {

struct FileLink {
    std::string name;  // the path inside the torrent, "/" between folders; may be empty
    std::string link;  // not parsed yet
    std::uint64_t size = 0;
    bool operator==(const FileLink&) const = default;
};

struct TransferWaiting {
    // The service's own words for its state; none when it named none (queued).
    std::optional<std::string> text;
    std::optional<float> progress;
};
struct TransferReady {
    std::string name;
    std::vector<FileLink> files;
    bool incomplete = false;  // a Premiumize folder walk stopped at its limit
};
struct TransferFailed {
    engine::ServiceFault fault;
};
using TransferStatus = std::variant<TransferWaiting, TransferReady, TransferFailed>;

inline constexpr std::size_t kMaxFolderListings = 1000;

asio::awaitable<std::expected<TransferStatus, DebridError>> transfer_status(
    std::shared_ptr<ServiceAccount> account, std::string transfer,
    std::optional<std::vector<std::string>> chosen, platform::CancelToken cancel = {});

template <class T>
using DebridStep = std::function<asio::awaitable<std::expected<T, DebridError>>(const std::string& token)>;

// The step with the account's token; a Real-Debrid step refused for its sign-in runs once more with a renewed
// token when the credential can be renewed.
template <class T>
asio::awaitable<std::expected<T, DebridError>> with_token(std::shared_ptr<ServiceAccount> account,
                                                          DebridStep<T> step) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::unexpected(std::move(token.error()));
    auto first = step(*token);
    auto got = co_await std::move(first);
    if (got || account->service != ServiceKind::RealDebrid ||
        !got.error().is(engine::ServiceFaultKind::SignIn) ||
        std::holds_alternative<TokenCredential>(account->credential))
        co_return got;
    auto renewing = ensure_token(account, *token);
    auto renewed = co_await std::move(renewing);
    if (!renewed) co_return std::unexpected(std::move(renewed.error()));
    auto second = step(*renewed);
    co_return co_await std::move(second);
}

// A request with the token as bearer, sent through the frame.
asio::awaitable<std::expected<ServiceAnswer, DebridError>> send_with_token(ServiceAccount& account,
                                                                           DebridRequest request,
                                                                           const std::string& token,
                                                                           platform::CancelToken cancel);
// A Real-Debrid answer with only its status to read: 2xx, else the service's refusal.
std::optional<DebridError> realdebrid_refusal(DebridClient& client, const ServiceAnswer& answer);

}  // namespace kzo::debrid
