#pragma once
// Reading the services' answers: records on the strict reader, and each service's refusals as faults.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debrid/lib/accounts.hpp"
#include "debrid/lib/frame.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"

namespace kzo::debrid {

// The 128th nested array or object makes an answer unreadable.
std::expected<json::Value, json::Error> parse_answer(std::string_view body);

template <class T>
std::optional<T> read_answer_record(std::string_view body) {
    auto value = parse_answer(body);
    if (!value) return std::nullopt;
    auto record = json::Codec<T>::read(*value, json::ReadOptions{});
    if (!record) return std::nullopt;
    return std::move(*record);
}

namespace realdebrid {
struct ErrorBody {
    std::string error;
    std::optional<std::int64_t> error_code;
};
}  // namespace realdebrid

// An answer that does not read: the service is down from status 500 on, else the answer is unreadable.
DebridError unreadable_error(std::uint16_t status);

// One entry of the TorBox and Mega-Debrid host lists.
struct Hoster {
    std::vector<std::string> domains;
};

DebridError map_realdebrid_error(std::uint16_t status, std::string_view body,
                                 std::optional<std::uint64_t> retry_after);

// A status outside 2xx: the mapped fault (which pauses the service when it is TooManyRequests); else the
// record, or the reason Unreadable.
template <class T>
std::expected<T, DebridError> read_realdebrid_json(DebridClient& client, const ServiceAnswer& answer) {
    if (answer.status < 200 || answer.status > 299) {
        DebridError error = map_realdebrid_error(answer.status, answer.body, answer.retry_after);
        if (error.fault) client.pause_service(ServiceKind::RealDebrid, *error.fault);
        return std::unexpected(std::move(error));
    }
    auto record = read_answer_record<T>(answer.body);
    if (!record) return std::unexpected(reason_error(ServiceReason::Unreadable));
    return std::move(*record);
}

}  // namespace kzo::debrid

template <>
struct kzo::json::Record<kzo::debrid::realdebrid::ErrorBody> {
    static constexpr std::string_view name = "ErrorBody";
    static constexpr auto fields = std::to_array<json::Field<kzo::debrid::realdebrid::ErrorBody>>({
        json::field<&kzo::debrid::realdebrid::ErrorBody::error>("error"),
        json::field<&kzo::debrid::realdebrid::ErrorBody::error_code>("error_code"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::Hoster> {
    static constexpr std::string_view name = "Hoster";
    static constexpr auto fields = std::to_array<json::Field<kzo::debrid::Hoster>>({
        json::field<&kzo::debrid::Hoster::domains>("domains"),
    });
};
