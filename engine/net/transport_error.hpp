#pragma once
// The failure of the network layer itself: the connection, DNS, TLS, the HTTP and FTP answers, a cancel.
// The engine's download failure (engine/failure/download_failure.hpp) holds it as one of its parts. Its
// texts, the English one the engine logs and the one shown in the interface language, are those its
// records always had (engine/net/failure.hpp, engine/net/error_texts.hpp).

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/net/error_texts.hpp"
#include "engine/net/failure.hpp"

namespace kzo::net {

// One of a few failure records: the shape of the transport's failure and of each part of the engine's.
template <class... Records>
struct FailureOf {
    using Detail = std::variant<Records...>;
    Detail detail;

    template <class T>
    static constexpr bool holds = (std::is_same_v<std::remove_cvref_t<T>, Records> || ...);

    template <class T>
    requires holds<T> FailureOf(T&& record)  // NOLINT(google-explicit-constructor)
        : detail(std::forward<T>(record)) {}

    // The record when it is this one; a record of another kind is never here.
    template <class T>
    const T* get() const {
        if constexpr (holds<T>) return std::get_if<T>(&detail);
        return nullptr;
    }

    bool operator==(const FailureOf&) const = default;
};

using TransportError = FailureOf<fail::Http, fail::Status, fail::Throttled, fail::BadRange, fail::ShortBody,
                                 fail::NoRanges, fail::RangesUnavailable, fail::Cancelled, fail::Adapter,
                                 fail::FtpReply, fail::Net, fail::NoCertificates, fail::Certificate>;

// The English text the engine logs.
std::string fmt_transport_error(const TransportError& error);
// The text shown, in the active interface language.
std::string transport_error_text(const TransportError& error);

// Whether the failure is worth another attempt on the same connection.
bool is_retryable(const TransportError& error);

}  // namespace kzo::net
