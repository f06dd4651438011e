/*
 * Words a failure along two branches: a transport record goes straight to the net layer's text
 * functions, and another record is first converted by `to_download_error`; `options` reaches only
 * that second branch.
 */
#include "engine/failure/failure_texts.hpp"

namespace kzo::engine {

std::string failure_log_text(const DownloadFailure& failure) {
    if (const auto* transport = std::get_if<net::TransportError>(&failure.detail))
        return net::fmt_transport_error(*transport);
    return net::fmt_download_error(to_download_error(failure));
}

std::string failure_text(const DownloadFailure& failure, const net::ErrorTextOptions& options) {
    if (const auto* transport = std::get_if<net::TransportError>(&failure.detail))
        return net::transport_error_text(*transport);
    return net::download_error_text(to_download_error(failure), options);
}

}  // namespace kzo::engine
