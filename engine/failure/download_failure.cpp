/*
 * Classifies download failures, wraps HTTP and disk errors as such failures, and decides which
 * deserve another attempt. Transport failures follow the transport's own retry rule; of the rest,
 * only a service refusal with a wait from `service_retry_after` is retried.
 */
#include "engine/failure/download_failure.hpp"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace kzo::engine {

FailureKind DownloadFailure::kind() const {
    return std::visit(
        [](const auto& part) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(part)>, net::TransportError>)
                return failure_kind(part.kind());
            else
                return part.kind();
        },
        detail);
}

DownloadFailure DownloadFailure::http(net::HttpError error) {
    return net::http_failure(std::move(error));
}

DownloadFailure DownloadFailure::io(platform::IoError error) {
    // Copies of the failure share this one immutable error.
    return fail::Io{std::make_shared<const platform::IoError>(std::move(error)), {}};
}

std::optional<std::chrono::seconds> service_retry_after(const ServiceFault& fault) {
    // Zero seconds and none differ: zero still means retry, without a stated wait, while none
    // means give up. TooManyRequests with no stated wait also gives zero.
    switch (fault.kind) {
        case ServiceFaultKind::HostDown:
        case ServiceFaultKind::TooManyActive:
        case ServiceFaultKind::ServiceDown:
            return std::chrono::seconds{0};
        case ServiceFaultKind::TooManyRequests:
            return std::chrono::seconds{static_cast<std::int64_t>(fault.wait_seconds.value_or(0))};
        default:
            return std::nullopt;
    }
}

bool is_retryable(const DownloadFailure& failure) {
    if (const auto* transport = std::get_if<net::TransportError>(&failure.detail))
        return net::is_retryable(*transport);
    // A debrid service that asks for a wait is asked again; no other refusal changes by asking.
    const auto* refused = failure.get<fail::Refused>();
    // Tests that a wait exists, not its length, so zero counts as retryable.
    return refused && refused->error.kind == SiteErrorKind::Service &&
           service_retry_after(refused->error.fault).has_value();
}

}  // namespace kzo::engine
