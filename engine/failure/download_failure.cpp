#include "engine/failure/download_failure.hpp"

namespace kzo::engine {

net::DownloadErrorKind DownloadFailure::kind() const {
    return std::visit([](const auto& part) { return part.kind(); }, detail);
}

net::DownloadError to_download_error(const DownloadFailure& failure) {
    return std::visit([](const auto& part) { return net::DownloadError(part); }, failure.detail);
}

DownloadFailure to_download_failure(const net::DownloadError& error) {
    return std::visit([](const auto& record) { return DownloadFailure(record); }, error.detail);
}

bool is_retryable(const DownloadFailure& failure) {
    if (const auto* transport = std::get_if<net::TransportError>(&failure.detail))
        return net::is_retryable(*transport);
    // A debrid service that asks for a wait is asked again; no other refusal changes by asking.
    const auto* refused = failure.get<net::fail::Refused>();
    return refused && refused->error.kind == net::SiteErrorKind::Service &&
           net::service_retry_after(refused->error.fault).has_value();
}

}  // namespace kzo::engine
