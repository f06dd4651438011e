#include "debrid/lib/hosts.hpp"

#include <mutex>

#include "debrid/lib/alldebrid.hpp"
#include "debrid/lib/frame.hpp"
#include "debrid/lib/megadebrid.hpp"
#include "debrid/lib/premiumize.hpp"
#include "debrid/lib/readers.hpp"
#include "debrid/lib/torbox.hpp"

namespace kzo::debrid {

namespace {

asio::awaitable<std::expected<std::vector<std::string>, DebridError>> realdebrid_hosts(
    ServiceAccount& account) {
    DebridClient& client = *account.client;
    auto sending = client.send_with_retry(
        ServiceKind::RealDebrid, get_request(endpoint(client.endpoints().real_debrid_rest, "hosts/domains")));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(DebridError::service(std::move(answer.error())));
    co_return read_realdebrid_json<std::vector<std::string>>(client, *answer);
}

}  // namespace

std::string debug_text(const HostsFailure& failure) {
    return "(" + std::string(variant_name(failure.first)) + ", " + debug_text(failure.second) + ")";
}

asio::awaitable<std::expected<std::vector<std::string>, DebridError>> fetch_service_hosts(
    std::shared_ptr<ServiceAccount> account) {
    switch (account->service) {
        case ServiceKind::RealDebrid: {
            auto fetching = realdebrid_hosts(*account);
            co_return co_await std::move(fetching);
        }
        case ServiceKind::AllDebrid: {
            auto fetching = alldebrid_hosts(*account);
            co_return co_await std::move(fetching);
        }
        case ServiceKind::Premiumize: {
            auto fetching = premiumize_hosts(account);
            co_return co_await std::move(fetching);
        }
        case ServiceKind::TorBox: {
            auto fetching = torbox_hosts(*account);
            co_return co_await std::move(fetching);
        }
        case ServiceKind::MegaDebrid: {
            auto fetching = megadebrid_hosts(*account);
            co_return co_await std::move(fetching);
        }
    }
    co_return std::unexpected(DebridError::unsupported());
}

asio::awaitable<std::optional<HostsFailure>> fetch_hosters(DebridAccounts accounts) {
    AccountList snapshot;
    {
        std::shared_lock lock(accounts.accounts->mutex);
        snapshot = accounts.accounts->list;
    }
    std::optional<HostsFailure> first;
    for (const auto& account : snapshot) {
        auto fetching = fetch_service_hosts(account);
        auto got = co_await std::move(fetching);
        if (got) {
            std::unique_lock lock(accounts.hosts->mutex);
            accounts.hosts->by_account[account->id] = std::move(*got);
        } else if (!first) {
            first = HostsFailure{account->service, std::move(got.error())};
        }
    }
    co_return first;
}

}  // namespace kzo::debrid
