/*
 * Words the engine's failure records in English for the log. `failure_log_text` hands a transport
 * record to the net layer and visits the others, passing nested faults on to the `fmt_` functions.
 * The `_source` functions give fixed sentences, some with placeholders such as `{name}`, apart
 * from their values, so a sentence can be looked up for translation before its values go in. An
 * empty or absent source tells the caller to take the words from the record itself.
 */
#include "engine/failure/failure_texts.hpp"

#include <array>
#include <cstdio>

#include "i18n/message_format.hpp"
#include "i18n/named_values.hpp"
#include "platform/runtime/overloaded.hpp"

namespace kzo::engine {

std::string human_size(std::uint64_t bytes) {
    // Bytes are printed whole, so 1023 gives "1023 bytes"; from 1024 on the value is at least 1.0
    // and the first unit is KB.
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    static constexpr std::array<std::string_view, 5> kUnits = {"KB", "MB", "GB", "TB", "PB"};
    double x = static_cast<double>(bytes) / 1024.0;
    std::size_t u = 0;
    // The bound on `u` keeps it inside `kUnits`, so sizes past PB stay in PB: 2^60 bytes ends at u
    // = 4 with x = 1024 and prints "1024 PB".
    while (x >= 1024.0 && u < 4) {
        x /= 1024.0;
        ++u;
    }
    // Keeps about three significant digits: 1536 bytes is 1.5 and prints "1.50 KB", 20480 bytes
    // prints "20.0 KB", and 100 or more has no decimals.
    const int decimals = x < 10.0 ? 2 : x < 100.0 ? 1 : 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f ", decimals, x);
    return std::string(buf) + std::string(kUnits.at(u));
}

// The views returned point at literals, except for HelperRefused, which passes on the message's
// own `source` view; that one is valid only as long as the text behind it.
std::optional<std::string_view> service_fault_source(const ServiceFault& fault) {
    switch (fault.kind) {
        case ServiceFaultKind::SignIn:
            return "sign in again";
        case ServiceFaultKind::NeedsApproval:
            return "allow this device first (the service sent an email)";
        case ServiceFaultKind::AccountBlocked:
            return "the account is locked or not activated";
        case ServiceFaultKind::NotPremium:
            return "this needs a premium account";
        case ServiceFaultKind::HostDown:
            return "the file host can't be reached through it right now";
        case ServiceFaultKind::LimitReached:
            return "the limit for this file host is used up for now";
        case ServiceFaultKind::TooManyActive:
            return "too many downloads at once";
        case ServiceFaultKind::IpRefused:
            return "it refuses this connection (a VPN or server address?)";
        case ServiceFaultKind::FileUnavailable:
            return "the file is gone or unavailable on the file host";
        case ServiceFaultKind::FileRefused:
            return "it won't give this file";
        case ServiceFaultKind::PasswordNeeded:
            return "the file is password-protected";
        case ServiceFaultKind::TooManyRequests:
            return "too many requests; slowing down";
        case ServiceFaultKind::ServiceDown:
            return "it isn't responding";
        case ServiceFaultKind::TorrentUnavailable:
            return "the torrent can't be downloaded (nobody shares it, or its link can't be read)";
        case ServiceFaultKind::UnsafeName:
            return "a file's name can't be written safely: {name}";
        case ServiceFaultKind::ChosenFileMissing:
            return "a file chosen in Add torrent isn't in the service's list: {name}";
        case ServiceFaultKind::HelperStopped:
            return "yt-dlp stopped";
        case ServiceFaultKind::HelperRefused:
            if (fault.message) return fault.message->source;
            // Without a message there is no sentence to translate, and `fmt_service_fault` falls
            // back to the fault's `text`. A `reason` is not looked at for this kind.
            return std::nullopt;
        case ServiceFaultKind::Other:
            break;
    }
    // Reached only for Other, as the other kinds have returned by now. A reason wins over `text`;
    // with neither a reason nor a sentence, the caller shows `text`.
    if (fault.reason) return service_reason_source(*fault.reason);
    return std::nullopt;
}

std::string_view service_reason_source(ServiceReason reason) {
    switch (reason) {
        case ServiceReason::Unreadable:
            return "an answer KZO can't read";
        case ServiceReason::NoFile:
            return "the service gave no file for this link";
        case ServiceReason::BadId:
            return "the service gave an id KZO can't use";
        case ServiceReason::BadLink:
            return "the service gave a link KZO can't read";
        case ServiceReason::NoFilesListed:
            return "the service listed no files for the torrent";
        case ServiceReason::NothingChosen:
            return "no file of the torrent is chosen";
        case ServiceReason::Unsupported:
            return "this file host isn't supported";
        case ServiceReason::CodeExpired:
            return "the code expired: sign in again";
        case ServiceReason::KeyOnly:
            // The placeholder is filled from the fault's `text`, which `service_fault_values`
            // offers under the name "service".
            return "{service} signs in with its API key";
        case ServiceReason::Cancelled:
            break;
    }
    // Cancelled leaves the switch to end here, which also gives a value outside the enum a text.
    // With no `default`, compilers can warn when a new reason is left out of the switch.
    return "cancelled";
}

std::vector<std::pair<std::string, std::string>> service_fault_values(const ServiceFault& fault) {
    // A helper's message brings its own placeholder names, so its values replace the usual pair;
    // without a message the pair below is used.
    if (fault.kind == ServiceFaultKind::HelperRefused && fault.message)
        return fault.message->english_values();
    // The same text goes under both names because a sentence uses at most one of them: for
    // UnsafeName it fills `{name}`, for KeyOnly `{service}`.
    return {{"name", fault.text}, {"service", fault.text}};
}

// An error that has a reason is stored as that reason, not as words, so its sentence can still be
// put in the language of the place that shows it. Otherwise its text is stored as a plain value.
// Returns the message itself so that calls can be chained.
CatalogueMessage& CatalogueMessage::with_error(std::string name, const platform::IoError& error) {
    if (const platform::IoReason* reason = error.current_reason())
        reasons.emplace_back(std::move(name), *reason);
    else
        values.emplace_back(std::move(name), error.text);
    return *this;
}

std::vector<std::pair<std::string, std::string>> CatalogueMessage::english_values() const {
    // Works on a copy, so the message keeps its reasons unworded and can still be shown in another
    // language afterwards. The reasons' sentences come after the plain values.
    auto all = values;
    for (const auto& [name, reason] : reasons) all.emplace_back(name, platform::io_reason_english(reason));
    return all;
}

std::string catalogue_message_log_text(const CatalogueMessage& message) {
    return i18n::format_named_values(message.source, message.english_values());
}

std::string fmt_service_fault(const ServiceFault& fault) {
    const auto source = service_fault_source(fault);
    // The service's own words are returned without formatting, so braces in them are not taken for
    // placeholders.
    if (!source) return fault.text;
    return i18n::format_named_values(*source, service_fault_values(fault));
}

bool ServiceFault::operator==(const ServiceFault&) const = default;

std::string_view resume_fault_source(ResumeStateFault fault) {
    switch (fault) {
        case ResumeStateFault::UnsupportedVersion:
            return "unsupported version {version}";
        case ResumeStateFault::PartsOverlap:
            return "the resume state's parts overlap";
        case ResumeStateFault::PartsPastEnd:
            return "the resume state's parts go past the file's end";
        case ResumeStateFault::Unread:
        case ResumeStateFault::Unparsed:
            break;
    }
    // Unread and Unparsed have no sentence of the program's own; `fmt_resume_state_error` handles
    // both before it asks for a source.
    return {};
}

std::string_view bad_state_source(BadStateWhy why) {
    switch (why) {
        case BadStateWhy::AddressUnreadable:
            return "the resume state's address can't be read";
        case BadStateWhy::PartFileGone:
            return "the part file is gone";
        case BadStateWhy::PartFileShort:
            return "the part file is shorter than the resume state says";
        case BadStateWhy::SideFile:
            break;
    }
    // SideFile gives an empty view because its reason lies in the side file's error, which
    // `fmt_bad_state` words instead.
    return {};
}

std::string_view drive_gap_source(DriveGap gap) {
    switch (gap) {
        case DriveGap::NoDownload:
            return "its page offers no download";
        case DriveGap::UnreadableForm:
            return "its download form can't be read";
        case DriveGap::None:
            break;
    }
    // An empty view means the page's own words apply; `fmt_site_error` tests for None first and
    // uses `text`.
    return {};
}

std::string fmt_resume_state_error(const ResumeStateError& error) {
    std::string why;
    // The fault decides which field is read. `io` and `json` are optional, so a record that lacks
    // the matching one gives the path and ": " with nothing after it. For the other faults the
    // version is passed along, but only the UnsupportedVersion sentence has a place for it:
    // version 7 gives "unsupported version 7".
    if (error.fault == ResumeStateFault::Unread)
        why = error.io ? error.io->text : std::string();
    else if (error.fault == ResumeStateFault::Unparsed)
        why = error.json ? error.json->text() : std::string();
    else
        why = i18n::format_named(resume_fault_source(error.fault),
                                 {{"version", std::to_string(error.version)}});
    return error.side_file.string() + ": " + why;
}

std::string fmt_bad_state(const fail::BadState& state) {
    if (state.why != BadStateWhy::SideFile) return std::string(bad_state_source(state.why));
    // A default BadState has `why` SideFile and no `side_file`, so the empty case can occur; the
    // log line is then just "cannot resume: ".
    return state.side_file ? fmt_resume_state_error(*state.side_file) : std::string();
}

std::string fmt_site_error(const SiteError& error) {
    switch (error.kind) {
        case SiteErrorKind::Drive:
            // The gap chooses whose words end the line: the page's `text` for None, otherwise the
            // program's sentence, with `text` left out.
            return "Google Drive won't give this file now: " +
                   (error.gap == DriveGap::None ? error.text : std::string(drive_gap_source(error.gap)));
        case SiteErrorKind::SignIn:
            return "this Google Drive file needs you to sign in: sign in to Google in your browser, then "
                   "download it "
                   "from there";
        case SiteErrorKind::NoAccess:
            return "your Google account has no access to this file, or its owner turned off downloading";
        case SiteErrorKind::Folder:
            return "this is a Google Drive folder, not a file";
        case SiteErrorKind::NeedsBrowser:
            return "this " + error.text +
                   " link is a web page, not the file: open it in your browser and download "
                   "from there";
        case SiteErrorKind::NotTaken:
            return error.text + " didn't give the file this time: try again in a moment";
        case SiteErrorKind::Service:
            break;
    }
    // The service's name has to come first because several fault sentences call it "it": HostDown
    // reads "<name>: the file host can't be reached through it right now".
    return error.text + ": " + fmt_service_fault(error.fault);
}

std::string zip_method_name(std::uint16_t method) {
    // The numbers are those of the ZIP format's compression method field. A number not listed is
    // still reported, for example 97 as "#97".
    switch (method) {
        case 1:
            return "Shrink";
        case 6:
            return "Implode";
        case 9:
            return "Deflate64";
        case 12:
            return "BZIP2";
        case 14:
            return "LZMA";
        case 93:
            return "Zstandard";
        case 95:
            return "XZ";
        case 98:
            return "PPMd";
        case 99:
            return "AES";
        default:
            return "#" + std::to_string(method);
    }
}

std::string fmt_zip_fault(const ZipFault& fault) {
    switch (fault.kind) {
        case ZipFaultKind::NoRanges:
            return "the server sends no parts of the ZIP";
        case ZipFaultKind::NotZip:
            return "not a ZIP archive (no table of contents at its end)";
        case ZipFaultKind::Spanned:
            return "the ZIP is split over several files";
        case ZipFaultKind::TooBig:
            return "the ZIP's table of contents is too large";
        case ZipFaultKind::Damaged:
            return "the ZIP's table of contents is damaged: " + fault.text;
        case ZipFaultKind::Mismatch:
            return "the file in the ZIP doesn't match its table: " + fault.text;
        case ZipFaultKind::Encrypted:
            return "the file is encrypted in the ZIP";
        case ZipFaultKind::Method:
            // The log gives the bare number, not the name from `zip_method_name`: method 9 reads
            // "method 9", not "Deflate64".
            return "the file is compressed with method " + std::to_string(fault.method);
        case ZipFaultKind::Missing:
            return "the file is no longer in the ZIP";
        case ZipFaultKind::Changed:
            break;
    }
    // Changed ends here, so each path through the function returns a text.
    return "the ZIP changed on the server";
}

std::string failure_log_text(const DownloadFailure& failure) {
    if (const auto* transport = std::get_if<net::TransportError>(&failure.detail))
        return net::fmt_transport_error(*transport);
    using namespace fail;
    // `Overloaded` prefers a lambda for the exact record type over the generic last one. A new
    // engine record without its own lambda would therefore still compile, but be logged as an
    // empty string. The lambdas all return `std::string`, which is why bare literals are wrapped.
    return visit_record(
        platform::Overloaded{
            [](const BotCheck&) { return std::string("the site's bot check refused the download"); },
            [](const FileChanged&) { return std::string("the file changed on the server"); },
            [](const BadState& e) { return "cannot resume: " + fmt_bad_state(e); },
            [](const Io& e) {
                return "disk: " + (e.file.empty() ? std::string() : e.file + ": ") +
                       (e.error ? e.error->text : std::string());
            },
            [](const NoSpace& e) {
                // Each size picks its own unit: 1536 needed and 1023 free reads "1.50 KB needed,
                // 1023 bytes free".
                return "not enough disk space: " + human_size(e.needed) + " needed, " + human_size(e.free) +
                       " free";
            },
            [](const DiskFull&) { return std::string("the disk is full"); },
            [](const TooBigForDrive& e) {
                return human_size(e.size) + " is too big for this " + e.file_system +
                       " drive (files up to 4 GB)";
            },
            [](const InUse& e) { return "already being downloaded: " + e.path; },
            [](const DestinationUnavailable& e) {
                return "the folder " + e.path + " is not available (drive removed or network share offline?)";
            },
            [](const DriveGone&) { return std::string("the drive or network share is no longer available"); },
            [](const OutsideFolders& e) {
                return "the folder " + e.path +
                       " leads outside the app's download folders now: nothing was written there";
            },
            [](const PathTooLong& e) { return "the path is too long for Windows: " + e.path; },
            [](const GotWebPage&) {
                return std::string(
                    "the site sent a web page instead of the file (a waiting page, a captcha or a sign-in): "
                    "open "
                    "the link in your browser, finish there, and the download comes back to KZO");
            },
            [](const NotTheFile& e) {
                // `sent` comes before `size` here, the reverse of their order in the record: 2048
                // sent for a file of 5242880 reads "only 2.00 KB where the browser's file is 5.00
                // MB".
                return "the server sent only " + human_size(e.sent) + " where the browser's file is " +
                       human_size(e.size) +
                       " (a link that works once, or only in the browser): Alt+click the link to let the "
                       "browser "
                       "download it";
            },
            [](const LinkExpired&) {
                return std::string("the download link has expired (refresh the download address)");
            },
            [](const SlowConnection&) {
                return std::string("much slower than the other connections; reconnecting");
            },
            [](const ChecksumMismatch& e) {
                return "the file's " + e.algorithm +
                       " checksum doesn't match (the data is kept; redownload it)";
            },
            [](const Refused& e) { return fmt_site_error(e.error); },
            [](const Zip& e) { return fmt_zip_fault(e.fault); },
            [](const auto&) { return std::string(); },  // the transport's records, told above
        },
        failure);
}

}  // namespace kzo::engine
