#pragma once
// The failure of the network layer itself: the connection, DNS, TLS, the HTTP and FTP answers, a cancel.
// The engine's download failure (engine/failure/download_failure.hpp) holds it as one of its parts.

#include <string>

#include "engine/net/error_texts.hpp"
#include "engine/net/failure.hpp"

namespace kzo::net {

using TransportError = FailureOf<fail::Http, fail::Status, fail::Throttled, fail::BadRange, fail::ShortBody,
                                 fail::NoRanges, fail::RangesUnavailable, fail::Cancelled, fail::Adapter,
                                 fail::FtpReply, fail::Net, fail::NoCertificates, fail::Certificate>;

// The HTTP client's failure.
TransportError http_failure(HttpError error);
// The HTTP client's failure for the program's own reason, with no outside words.
TransportError http_refusal(HttpErrorClass error_class, NetReason reason);
// A connection the proxy choice gave no route for.
TransportError proxy_failure(ProxyError error);

// The English text the engine logs.
std::string fmt_transport_error(const TransportError& error);
// The text shown, in the active interface language.
std::string transport_error_text(const TransportError& error);

// Whether the failure is worth another attempt on the same connection.
bool is_retryable(const TransportError& error);

}  // namespace kzo::net
