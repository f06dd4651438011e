#include "engine/net/transport_error.hpp"

namespace kzo::net {

namespace {

// The texts and the retry rule are still written once, over the records of every download failure.
DownloadError as_download_error(const TransportError& error) {
    return std::visit([](const auto& record) { return DownloadError(record); }, error.detail);
}

}  // namespace

std::string fmt_transport_error(const TransportError& error) {
    return fmt_download_error(as_download_error(error));
}

std::string transport_error_text(const TransportError& error) {
    return download_error_text(as_download_error(error));
}

bool is_retryable(const TransportError& error) {
    return is_retryable(as_download_error(error));
}

}  // namespace kzo::net
