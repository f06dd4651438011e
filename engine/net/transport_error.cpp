#include "engine/net/transport_error.hpp"

#include <memory>
#include <utility>

namespace kzo::net {

TransportError http_failure(HttpError error) {
    return fail::Http{std::make_shared<const HttpError>(std::move(error))};
}

// The texts and the retry rule are written once, over the records of every download failure.
std::string fmt_transport_error(const TransportError& error) {
    return fmt_download_error(DownloadError(error));
}

std::string transport_error_text(const TransportError& error) {
    return download_error_text(DownloadError(error));
}

bool is_retryable(const TransportError& error) {
    return is_retryable(DownloadError(error));
}

}  // namespace kzo::net
