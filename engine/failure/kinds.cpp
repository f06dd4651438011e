/*
 * Turns a failure kind into its name by using the enumerator's number as an index into a table.
 */
#include "engine/failure/kinds.hpp"

#include <array>
#include <cstddef>

namespace kzo::engine {

namespace {

constexpr std::array<std::string_view, 32> kKindNames = {
    "Http",
    "Status",
    "BotCheck",
    "Throttled",
    "BadRange",
    "ShortBody",
    "FileChanged",
    "NoRanges",
    "BadState",
    "Io",
    "NoSpace",
    "DiskFull",
    "TooBigForDrive",
    "Cancelled",
    "Adapter",
    "InUse",
    "DestinationUnavailable",
    "DriveGone",
    "PathTooLong",
    "GotWebPage",
    "NotTheFile",
    "RangesUnavailable",
    "LinkExpired",
    "SlowConnection",
    "ChecksumMismatch",
    "FtpReply",
    "Net",
    "Refused",
    "Zip",
    "NoCertificates",
    "Certificate",
    "OutsideFolders",
};
// Compares the declared size with the last enumerator (31 + 1 = 32). The names' order isn't
// checked: it must follow the enum, or kinds print under wrong names.
static_assert(kKindNames.size() == static_cast<std::size_t>(FailureKind::OutsideFolders) + 1);

}  // namespace

std::string_view kind_name(FailureKind kind) {
    return kKindNames.at(static_cast<std::size_t>(kind));
}

}  // namespace kzo::engine
