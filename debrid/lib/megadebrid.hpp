#pragma once
// Mega-Debrid: every request is a form to its one script, the operation in the query; the login that gives
// the account's token, the link request and the host list.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debrid/lib/frame.hpp"
#include "debrid/lib/readers.hpp"
#include "debrid/lib/unlock.hpp"
#include "json/record.hpp"

namespace kzo::debrid {

namespace megadebrid {
struct Status {
    std::string response_code;
    std::string response_text;
};
struct Link {
    std::string debridLink;
};
struct Connected {
    std::string token;
    std::string email;
    json::Value vip_end;  // read leniently: lenient_i64
};
struct Hosters {
    std::vector<Hoster> hosters;
};
}  // namespace megadebrid

// A whole number, or a text of digits after one optional sign, that fits; anything else 0.
std::int64_t lenient_i64(const json::Value& value);

DebridRequest md_request(const DebridClient& client, std::string_view action, const FormPairs& pairs);
DebridError md_fault(std::string_view response_code, std::string_view response_text);
std::optional<megadebrid::Status> read_md_status(const ServiceAnswer& answer);
// The statuses first, then the status record; none when it says "ok".
std::optional<DebridError> md_refusal(const ServiceAnswer& answer);

template <class T>
std::expected<T, DebridError> read_md_answer(const ServiceAnswer& answer) {
    if (auto refused = md_refusal(answer)) return std::unexpected(std::move(*refused));
    auto record = read_answer_record<T>(answer.body);
    if (!record) return std::unexpected(reason_error(ServiceReason::Unreadable));
    return std::move(*record);
}

asio::awaitable<std::expected<megadebrid::Connected, DebridError>> md_connect(DebridClient& client,
                                                                              const LoginCredential& login);
asio::awaitable<std::expected<std::string, DebridError>> md_get_link(const std::string& token,
                                                                     ServiceAccount& account,
                                                                     const net::Url& link,
                                                                     platform::CancelToken cancel = {});

asio::awaitable<UnlockResult> megadebrid_unlock(std::shared_ptr<ServiceAccount> account, net::Url link,
                                                platform::CancelToken cancel);
asio::awaitable<std::expected<std::vector<std::string>, DebridError>> megadebrid_hosts(
    ServiceAccount& account);

}  // namespace kzo::debrid

template <>
struct kzo::json::Record<kzo::debrid::megadebrid::Status> {
    using T = kzo::debrid::megadebrid::Status;
    static constexpr std::string_view name = "Status";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::response_code>("response_code"),
        json::field<&T::response_text>("response_text"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::megadebrid::Link> {
    using T = kzo::debrid::megadebrid::Link;
    static constexpr std::string_view name = "Link";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::debridLink>("debridLink").required(),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::megadebrid::Connected> {
    using T = kzo::debrid::megadebrid::Connected;
    static constexpr std::string_view name = "Connected";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::token>("token").required(),
        json::field<&T::email>("email"),
        json::field<&T::vip_end>("vip_end"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::megadebrid::Hosters> {
    using T = kzo::debrid::megadebrid::Hosters;
    static constexpr std::string_view name = "Hosters";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::hosters>("hosters"),
    });
};
