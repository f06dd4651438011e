#pragma once
// The kinds of every download's failure: the transport's (net::TransportKind) and the engine's records'
// (engine/failure/records.hpp). The order is the kind's number.

#include <string_view>

#include "engine/net/failure.hpp"

namespace kzo::engine {

enum class FailureKind {
    Http,
    Status,
    BotCheck,
    Throttled,
    BadRange,
    ShortBody,
    FileChanged,
    NoRanges,
    BadState,
    Io,
    NoSpace,
    DiskFull,
    TooBigForDrive,
    Cancelled,
    Adapter,
    InUse,
    DestinationUnavailable,
    DriveGone,
    PathTooLong,
    GotWebPage,
    NotTheFile,
    RangesUnavailable,
    LinkExpired,
    SlowConnection,
    ChecksumMismatch,
    FtpReply,
    Net,
    Refused,
    Zip,
    NoCertificates,
    Certificate,
    OutsideFolders,
};

// The engine's kind of a transport's failure.
constexpr FailureKind failure_kind(net::TransportKind kind) {
    using T = net::TransportKind;
    switch (kind) {
        case T::Http:
            return FailureKind::Http;
        case T::Status:
            return FailureKind::Status;
        case T::Throttled:
            return FailureKind::Throttled;
        case T::BadRange:
            return FailureKind::BadRange;
        case T::ShortBody:
            return FailureKind::ShortBody;
        case T::NoRanges:
            return FailureKind::NoRanges;
        case T::Cancelled:
            return FailureKind::Cancelled;
        case T::Adapter:
            return FailureKind::Adapter;
        case T::RangesUnavailable:
            return FailureKind::RangesUnavailable;
        case T::FtpReply:
            return FailureKind::FtpReply;
        case T::Net:
            return FailureKind::Net;
        case T::NoCertificates:
            return FailureKind::NoCertificates;
        case T::Certificate:
            return FailureKind::Certificate;
    }
    return FailureKind::Http;
}

// The kind's name as a debug print shows it ("Status", "NotTheFile").
std::string_view kind_name(FailureKind kind);

}  // namespace kzo::engine
