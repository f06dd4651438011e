#pragma once
// The engine's own failure records: the disk's, a site's that answered with something other than the file or
// refused it, a ZIP's on its server, and the download's own checks. Each knows its kind
// (engine/failure/kinds.hpp); the engine's failure holds them (engine/failure/download_failure.hpp).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/failure/kinds.hpp"
#include "engine/failure/resume_state_error.hpp"
#include "engine/net/failure.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::engine {

enum class ServiceFaultKind {
    SignIn,
    NeedsApproval,
    AccountBlocked,
    NotPremium,
    HostDown,
    LimitReached,
    TooManyActive,
    IpRefused,
    FileUnavailable,
    FileRefused,
    PasswordNeeded,
    TooManyRequests,
    ServiceDown,
    TorrentUnavailable,
    UnsafeName,
    ChosenFileMissing,
    Other,
    HelperStopped,  // yt-dlp, asked again for a stream's address, ended without an answer
    HelperRefused,  // yt-dlp, asked again for a stream's address, gave none: `message` says why
};

// A catalogue text with its placeholders' values, which are shown as they are: the words of a layer above
// the engine, kept as they were said until they are shown (translated) or logged (in English).
struct CatalogueMessage {
    std::string_view source;
    std::vector<std::pair<std::string, std::string>> values;
    // A text of the failure texts' own rows names their context, which is looked up first.
    std::string_view context = {};
    // Values that are a file error's own sentence, worded with the text.
    std::vector<std::pair<std::string, platform::IoReason>> reasons = {};
    bool operator==(const CatalogueMessage&) const = default;

    // The error as the value of `name`: its sentence while it has one, else its text.
    CatalogueMessage& with_error(std::string name, const platform::IoError& error);
    // The values with the file errors' sentences in English.
    std::vector<std::pair<std::string, std::string>> english_values() const;
};

// The program's own reasons for giving up on a debrid service's answer (an Other fault that holds no words of
// the service's).
enum class ServiceReason {
    Unreadable,     // an answer that doesn't read
    NoFile,         // no file for the link
    BadId,          // an id that can't be used
    BadLink,        // a link that can't be read
    NoFilesListed,  // a ready torrent that never listed its files
    NothingChosen,  // a torrent with none of its files chosen
    Unsupported,    // a file host the service doesn't take
    CodeExpired,    // the sign-in code ran out
    KeyOnly,        // a service that signs in with its API key; `text` is its display name
    Cancelled,
};

// Why a debrid service (or yt-dlp, for a stream's address) refused. `text` is the file name (UnsafeName,
// ChosenFileMissing) or, for Other, the service's own message (none with a `reason`); `wait_seconds` only for
// TooManyRequests.
struct ServiceFault {
    ServiceFaultKind kind = ServiceFaultKind::Other;
    std::string text;
    std::optional<std::uint64_t> wait_seconds;
    std::optional<ServiceReason> reason = std::nullopt;      // Other only
    std::optional<CatalogueMessage> message = std::nullopt;  // HelperRefused only

    // Field by field: an own reason is not the service's words, even words that read as its sentence.
    bool operator==(const ServiceFault& other) const;
};

enum class SiteErrorKind { Drive, SignIn, NoAccess, Folder, NeedsBrowser, NotTaken, Service };

// Why a Google Drive page said nothing the program could pass on: it offers no download, or its download
// form can't be read. None when the refusal holds the page's own words.
enum class DriveGap { None, NoDownload, UnreadableForm };

// A file host's refusal. `text` is the message (Drive, its page's own words), the site (NeedsBrowser,
// NotTaken) or the service's display name (Service).
struct SiteError {
    SiteErrorKind kind = SiteErrorKind::Drive;
    std::string text;
    ServiceFault fault;             // Service only
    DriveGap gap = DriveGap::None;  // Drive only: the program words why, in place of `text`

    bool operator==(const SiteError&) const = default;
};

enum class ZipFaultKind {
    NoRanges,
    NotZip,
    Spanned,
    TooBig,
    Damaged,
    Mismatch,
    Encrypted,
    Method,
    Missing,
    Changed
};

struct ZipFault {
    ZipFaultKind kind = ZipFaultKind::NotZip;
    std::string text;          // Damaged, Mismatch: the detail the engine keeps
    std::uint16_t method = 0;  // Method

    bool operator==(const ZipFault&) const = default;
};

// Why a stopped download cannot go on: its side file gave no state, the state's address does not read, or
// the part file is gone or shorter than the state says.
enum class BadStateWhy { SideFile, AddressUnreadable, PartFileGone, PartFileShort };

namespace fail {
struct BotCheck {
    static constexpr FailureKind kKind = FailureKind::BotCheck;
    bool operator==(const BotCheck&) const = default;
};
struct FileChanged {
    static constexpr FailureKind kKind = FailureKind::FileChanged;
    bool operator==(const FileChanged&) const = default;
};
struct BadState {
    static constexpr FailureKind kKind = FailureKind::BadState;
    BadStateWhy why = BadStateWhy::SideFile;
    std::optional<ResumeStateError> side_file;  // SideFile
    bool operator==(const BadState&) const = default;
};
struct Io {
    static constexpr FailureKind kKind = FailureKind::Io;
    std::shared_ptr<const platform::IoError> error;  // shared between copies
    // The file it happened to, for the log; the shown text gives the system's words alone.
    std::string file;
    bool operator==(const Io& o) const {
        return file == o.file && (error == o.error || (error && o.error && *error == *o.error));
    }
};
struct NoSpace {
    static constexpr FailureKind kKind = FailureKind::NoSpace;
    std::uint64_t needed = 0;
    std::uint64_t free = 0;
    bool operator==(const NoSpace&) const = default;
};
struct DiskFull {
    static constexpr FailureKind kKind = FailureKind::DiskFull;
    bool operator==(const DiskFull&) const = default;
};
struct TooBigForDrive {
    static constexpr FailureKind kKind = FailureKind::TooBigForDrive;
    std::uint64_t size = 0;
    std::string file_system;
    bool operator==(const TooBigForDrive&) const = default;
};
struct InUse {
    static constexpr FailureKind kKind = FailureKind::InUse;
    std::string path;
    bool operator==(const InUse&) const = default;
};
struct DestinationUnavailable {
    static constexpr FailureKind kKind = FailureKind::DestinationUnavailable;
    std::string path;
    bool operator==(const DestinationUnavailable&) const = default;
};
// A download held to some folders (an assistant's, to the download folders) whose folder leads elsewhere now,
// a link put in its place: nothing is written or renamed there.
struct OutsideFolders {
    static constexpr FailureKind kKind = FailureKind::OutsideFolders;
    std::string path;
    bool operator==(const OutsideFolders&) const = default;
};
struct DriveGone {
    static constexpr FailureKind kKind = FailureKind::DriveGone;
    bool operator==(const DriveGone&) const = default;
};
struct PathTooLong {
    static constexpr FailureKind kKind = FailureKind::PathTooLong;
    std::string path;
    bool operator==(const PathTooLong&) const = default;
};
struct GotWebPage {
    static constexpr FailureKind kKind = FailureKind::GotWebPage;
    bool operator==(const GotWebPage&) const = default;
};
struct NotTheFile {
    static constexpr FailureKind kKind = FailureKind::NotTheFile;
    std::uint64_t size = 0;
    std::uint64_t sent = 0;
    bool operator==(const NotTheFile&) const = default;
};
struct LinkExpired {
    static constexpr FailureKind kKind = FailureKind::LinkExpired;
    bool operator==(const LinkExpired&) const = default;
};
struct SlowConnection {
    static constexpr FailureKind kKind = FailureKind::SlowConnection;
    bool operator==(const SlowConnection&) const = default;
};
struct ChecksumMismatch {
    static constexpr FailureKind kKind = FailureKind::ChecksumMismatch;
    std::string algorithm;
    bool operator==(const ChecksumMismatch&) const = default;
};
struct Refused {
    static constexpr FailureKind kKind = FailureKind::Refused;
    SiteError error;
    bool operator==(const Refused&) const = default;
};
struct Zip {
    static constexpr FailureKind kKind = FailureKind::Zip;
    ZipFault fault;
    bool operator==(const Zip&) const = default;
};
}  // namespace fail

}  // namespace kzo::engine
