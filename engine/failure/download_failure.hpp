#pragma once
// A download's failure as the engine sees it: the transport's own failure (engine/net/transport_error.hpp) or
// one of the engine's (engine/failure/records.hpp), on the disk, in a ZIP on a server, from a site, or from
// the download's own checks. A plain value, copied freely; its texts are made only where it is shown or
// logged (engine/failure/failure_texts.hpp).

#include <chrono>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/failure/records.hpp"
#include "engine/net/transport_error.hpp"

namespace kzo::engine {

// The disk, the paths and the folders of a download's files.
using DiskFailure =
    net::FailureOf<fail::Io, fail::NoSpace, fail::DiskFull, fail::TooBigForDrive, fail::InUse,
                   fail::DestinationUnavailable, fail::DriveGone, fail::PathTooLong, fail::OutsideFolders>;

// A site that answered with something other than the file, or refused it.
using SiteFailure =
    net::FailureOf<fail::Refused, fail::BotCheck, fail::GotWebPage, fail::NotTheFile, fail::LinkExpired>;

// A file of a ZIP on its server.
using ZipFailure = net::FailureOf<fail::Zip>;

// The download's own checks: its resume state, the file on the server, its connections, its data.
using RunFailure =
    net::FailureOf<fail::BadState, fail::FileChanged, fail::SlowConnection, fail::ChecksumMismatch>;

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
    // Every record converts, into its part, so `return fail::DiskFull{};` reads as it should.
    template <class T>
    requires is_record<T> DownloadFailure(T&& record)  // NOLINT(google-explicit-constructor)
        : detail(part_of(std::forward<T>(record))) {}

    // The record when the failure is one; none otherwise.
    template <class T>
    const T* get() const {
        return std::visit([](const auto& part) { return part.template get<T>(); }, detail);
    }
    // The record's kind, the transport's mapped to the engine's.
    FailureKind kind() const;

    static DownloadFailure http(net::HttpError error);
    static DownloadFailure io(platform::IoError error);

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

// The wait a debrid fault asks for; none for faults that are not worth waiting on.
std::optional<std::chrono::seconds> service_retry_after(const ServiceFault& fault);

// Whether the failure is worth another attempt on the same connection.
bool is_retryable(const DownloadFailure& failure);

}  // namespace kzo::engine
