#pragma once
// A download's failure as the engine sees it: the transport's own failure (engine/net/transport_error.hpp) or
// one of the engine's, on the disk, in a ZIP on a server, from a site, or from the download's own checks. A
// plain value, copied freely; its texts are made only where it is shown or logged
// (engine/failure/failure_texts.hpp).

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/net/failure.hpp"
#include "engine/net/transport_error.hpp"

namespace kzo::engine {

// The disk, the paths and the folders of a download's files.
using DiskFailure =
    net::FailureOf<net::fail::Io, net::fail::NoSpace, net::fail::DiskFull, net::fail::TooBigForDrive,
                   net::fail::InUse, net::fail::DestinationUnavailable, net::fail::DriveGone,
                   net::fail::PathTooLong>;

// A site that answered with something other than the file, or refused it.
using SiteFailure = net::FailureOf<net::fail::Refused, net::fail::BotCheck, net::fail::GotWebPage,
                                   net::fail::NotTheFile, net::fail::LinkExpired>;

// A file of a ZIP on its server.
using ZipFailure = net::FailureOf<net::fail::Zip>;

// The download's own checks: its resume state, the file on the server, its connections, its data.
using RunFailure = net::FailureOf<net::fail::BadState, net::fail::FileChanged, net::fail::SlowConnection,
                                  net::fail::ChecksumMismatch>;

struct DownloadFailure {
    using Detail = std::variant<net::TransportError, DiskFailure, ZipFailure, SiteFailure, RunFailure>;
    Detail detail;

    template <class T>
    static constexpr bool is_part = std::is_same_v<std::remove_cvref_t<T>, net::TransportError> ||
                                    std::is_same_v<std::remove_cvref_t<T>, DiskFailure> ||
                                    std::is_same_v<std::remove_cvref_t<T>, ZipFailure> ||
                                    std::is_same_v<std::remove_cvref_t<T>, SiteFailure> ||
                                    std::is_same_v<std::remove_cvref_t<T>, RunFailure>;
    template <class T>
    static constexpr bool is_record = net::TransportError::holds<T> || DiskFailure::holds<T> ||
                                      ZipFailure::holds<T> || SiteFailure::holds<T> || RunFailure::holds<T>;

    template <class T>
    requires is_part<T> DownloadFailure(T&& part)
        : detail(std::forward<T>(part)) {}  // NOLINT(google-explicit-constructor)
    // Every record converts, into its part, so `return net::fail::DiskFull{};` reads as it should.
    template <class T>
    requires is_record<T> DownloadFailure(T&& record)  // NOLINT(google-explicit-constructor)
        : detail(part_of(std::forward<T>(record))) {}

    // The record when the failure is one; none otherwise.
    template <class T>
    const T* get() const {
        return std::visit([](const auto& part) { return part.template get<T>(); }, detail);
    }
    // The same kinds, with the same numbers and names, as the transport's and the engine's records had
    // together (net::DownloadErrorKind).
    net::DownloadErrorKind kind() const;

    bool operator==(const DownloadFailure&) const = default;

  private:
    template <class T>
    static Detail part_of(T&& record) {
        using R = std::remove_cvref_t<T>;
        if constexpr (net::TransportError::holds<R>)
            return net::TransportError(std::forward<T>(record));
        else if constexpr (DiskFailure::holds<R>)
            return DiskFailure(std::forward<T>(record));
        else if constexpr (ZipFailure::holds<R>)
            return ZipFailure(std::forward<T>(record));
        else if constexpr (SiteFailure::holds<R>)
            return SiteFailure(std::forward<T>(record));
        else
            return RunFailure(std::forward<T>(record));
    }
};

// Calls `f` with the failure's record.
template <class F>
decltype(auto) visit_record(F&& f, const DownloadFailure& failure) {
    return std::visit(
        [&](const auto& part) -> decltype(auto) { return std::visit(std::forward<F>(f), part.detail); },
        failure.detail);
}

// The same failure in the one value the engine's callers still hand around, and back.
net::DownloadError to_download_error(const DownloadFailure& failure);
DownloadFailure to_download_failure(const net::DownloadError& error);

// Whether the failure is worth another attempt on the same connection.
bool is_retryable(const DownloadFailure& failure);

}  // namespace kzo::engine
