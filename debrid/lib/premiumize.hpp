#pragma once
// Premiumize: its status record and codes, the direct-download unlock and the host list.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "debrid/lib/readers.hpp"
#include "debrid/lib/unlock.hpp"
#include "json/record.hpp"

namespace kzo::debrid {

namespace premiumize {
struct Status {
    std::string status;
    std::string message;
    std::string code;
};
struct Entry {
    std::string path;
    std::string link;
    std::int64_t size = 0;
};
struct DirectDl {
    std::vector<Entry> content;
};
struct Services {
    std::vector<std::string> directdl;
    json::Value aliases;  // service name -> list of texts
};
}  // namespace premiumize

DebridError map_premiumize_code(std::string_view code, std::string_view message);
// The answer's refusal, or none when it says "success".
std::optional<DebridError> premiumize_refusal(const ServiceAnswer& answer);

template <class T>
std::expected<T, DebridError> read_premiumize_answer(const ServiceAnswer& answer) {
    if (auto refused = premiumize_refusal(answer)) return std::unexpected(std::move(*refused));
    auto record = read_answer_record<T>(answer.body);
    if (!record) return std::unexpected(reason_error(ServiceReason::Unreadable));
    return std::move(*record);
}

// Every host of the list, names with a dot first, each followed by its aliases.
std::vector<std::string> premiumize_host_names(const premiumize::Services& services);

asio::awaitable<UnlockResult> premiumize_unlock(std::shared_ptr<ServiceAccount> account, net::Url link,
                                                platform::CancelToken cancel);
asio::awaitable<std::expected<std::vector<std::string>, DebridError>> premiumize_hosts(
    std::shared_ptr<ServiceAccount> account);

}  // namespace kzo::debrid

template <>
struct kzo::json::Record<kzo::debrid::premiumize::Status> {
    using T = kzo::debrid::premiumize::Status;
    static constexpr std::string_view name = "Status";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::status>("status").required(),
        json::field<&T::message>("message"),
        json::field<&T::code>("code"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::premiumize::Entry> {
    using T = kzo::debrid::premiumize::Entry;
    static constexpr std::string_view name = "Entry";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::path>("path"),
        json::field<&T::link>("link"),
        json::field<&T::size>("size"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::premiumize::DirectDl> {
    using T = kzo::debrid::premiumize::DirectDl;
    static constexpr std::string_view name = "DirectDl";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::content>("content"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::premiumize::Services> {
    using T = kzo::debrid::premiumize::Services;
    static constexpr std::string_view name = "Services";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::directdl>("directdl"),
        json::field<&T::aliases>("aliases"),
    });
};
