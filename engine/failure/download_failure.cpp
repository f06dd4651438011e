#include "engine/failure/download_failure.hpp"

namespace kzo::engine {

namespace {

// The place of a record among the alternatives of a variant.
template <class T, class... Ts>
constexpr std::size_t index_in(const std::variant<Ts...>* /*unused*/) {
    std::size_t at = 0;
    bool found = false;
    ((found = found || std::is_same_v<T, Ts>, at += found ? 0 : 1), ...);
    return at;
}

template <class T>
constexpr net::DownloadErrorKind kind_of() {
    constexpr std::size_t at = index_in<T>(static_cast<const net::DownloadError::Detail*>(nullptr));
    static_assert(at < std::variant_size_v<net::DownloadError::Detail>);
    return static_cast<net::DownloadErrorKind>(at);
}

}  // namespace

net::DownloadErrorKind DownloadFailure::kind() const {
    return visit_record([](const auto& record) { return kind_of<std::remove_cvref_t<decltype(record)>>(); },
                        *this);
}

net::DownloadError to_download_error(const DownloadFailure& failure) {
    return visit_record([](const auto& record) { return net::DownloadError(record); }, failure);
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
