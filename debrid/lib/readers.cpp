#include "debrid/lib/readers.hpp"
#include "engine/failure/records.hpp"

#include <array>
#include <utility>

namespace kzo::debrid {

namespace {

using Kind = engine::ServiceFaultKind;

std::optional<DebridError> listed_realdebrid_code(std::int64_t code,
                                                  std::optional<std::uint64_t> retry_after) {
    static constexpr std::array<std::pair<std::int64_t, Kind>, 19> kCodes{{
        {-1, Kind::ServiceDown},   {5, Kind::TooManyRequests},  {8, Kind::SignIn},
        {9, Kind::AccountBlocked}, {14, Kind::AccountBlocked},  {15, Kind::AccountBlocked},
        {17, Kind::HostDown},      {18, Kind::LimitReached},    {19, Kind::HostDown},
        {20, Kind::NotPremium},    {21, Kind::TooManyActive},   {22, Kind::IpRefused},
        {23, Kind::LimitReached},  {24, Kind::FileUnavailable}, {25, Kind::ServiceDown},
        {28, Kind::FileRefused},   {34, Kind::TooManyRequests}, {35, Kind::FileRefused},
        {36, Kind::LimitReached},
    }};
    if (code == 16) return DebridError::unsupported();
    for (const auto& [listed, kind] : kCodes) {
        if (listed != code) continue;
        DebridError error = fault_error(kind);
        if (kind == Kind::TooManyRequests) error.fault->wait_seconds = retry_after;
        return error;
    }
    return std::nullopt;
}

}  // namespace

std::expected<json::Value, json::Error> parse_answer(std::string_view body) {
    json::ParseOptions options;
    options.max_depth = 127;
    return json::parse(body, options);
}

DebridError unreadable_error(std::uint16_t status) {
    return status >= 500 ? fault_error(Kind::ServiceDown) : reason_error(ServiceReason::Unreadable);
}

DebridError map_realdebrid_error(std::uint16_t status, std::string_view body,
                                 std::optional<std::uint64_t> retry_after) {
    auto read = read_answer_record<realdebrid::ErrorBody>(body);
    const std::string http = "HTTP " + std::to_string(status);
    if (read && read->error_code) {
        if (auto listed = listed_realdebrid_code(*read->error_code, retry_after)) return *listed;
        return other_error(read->error.empty() ? http : read->error);
    }
    if (status == 401) return fault_error(Kind::SignIn);
    if (status == 403) return fault_error(Kind::AccountBlocked);
    if (status == 429) {
        DebridError error = fault_error(Kind::TooManyRequests);
        error.fault->wait_seconds = retry_after;
        return error;
    }
    if (status >= 500) return fault_error(Kind::ServiceDown);
    return other_error(read && !read->error.empty() ? read->error : http);
}

}  // namespace kzo::debrid
