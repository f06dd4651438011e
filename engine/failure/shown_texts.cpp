/*
 * Builds the sentence a user reads for a failed download, in the active language. failure_text
 * hands a transport failure to net's own texts and sends the others through a visitor; records
 * that nest a site, service, ZIP or resume fault go on from there to a function that picks by
 * kind. A sentence is looked up in the translations first and gets its named values afterwards, so
 * a translation can place the values where its grammar wants them. Nested sentences are translated
 * and filled before they go into the outer one. The active language is shared state, read by tr at
 * each call.
 */
#include "engine/failure/failure_texts.hpp"
#include "engine/failure/json_error_text.hpp"

#include "i18n/active_language.hpp"
#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/named_values.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "json/error_reason.hpp"
#include "platform/runtime/overloaded.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

// The engine's sentences are looked up under the same context as net's failure texts. The language
// index is taken at each call, so a text built after a language change comes out in the new
// language.
std::string_view tr(std::string_view text) {
    return i18n::translate_with_context(i18n::language_index(), net::kFailureContext, text);
}

// source must be the raw sentence with its {names} still in it, because the lookup runs before the
// values go in. Only the sentence is translated here: a value that needs translating must go
// through tr, plain or fill before it is passed.
std::string fill(std::string_view source, std::initializer_list<i18n::NamedValue> values) {
    return i18n::format_named(tr(source), values);
}

// Isolates a value as left-to-right text, so that inside a right-to-left sentence the slashes,
// dots and digits of a path or a name keep their order and don't disturb the words around them.
std::string lri(std::string_view value) {
    return i18n::isolate_text(i18n::kLri, value);
}
// Like lri, but the value's first strongly directional character decides its direction. It suits a
// file name that may be written in any script.
std::string fsi(std::string_view value) {
    return i18n::isolate_text(i18n::kFsi, value);
}

// Bytes that are not UTF-8 (a path from the file system) become U+FFFD, one for each bad byte.
std::string display_path(std::string_view path) {
    return platform::lossy_utf8(path);
}

// For sentences without values. It returns an owned string, the same type as fill, so the handlers
// of the visitor below agree on their result.
std::string plain(std::string_view source) {
    return std::string(tr(source));
}

// Most kinds are complete sentences; some also take a value from error.text. What error.text holds
// depends on the kind: a message for Drive, the site's name for NeedsBrowser and NotTaken, the
// service's name for Service.
std::string site_error_text(const SiteError& error) {
    switch (error.kind) {
        case SiteErrorKind::Drive:
            // With DriveGap::None the message is error.text as it stands. With another gap, the
            // gap picks a sentence that is translated on its own before it goes into this one,
            // since fill translates just the outer sentence.
            return fill(
                "Google Drive won't give this file now: {message} (signing in to Google in your browser "
                "often "
                "helps; otherwise, try again later)",
                {{"message",
                  lri(error.gap == DriveGap::None ? error.text : plain(drive_gap_source(error.gap)))}});
        case SiteErrorKind::SignIn:
            return std::string(
                tr("this Google Drive file needs you to sign in: sign in to Google in your browser, then "
                   "download it from there"));
        case SiteErrorKind::NoAccess:
            return std::string(
                tr("your Google account has no access to this file, or its owner turned off downloading"));
        case SiteErrorKind::Folder:
            return std::string(tr("this is a Google Drive folder, not a file"));
        case SiteErrorKind::NeedsBrowser:
            return fill(
                "this {site} link is a web page, not the file: open it in your browser and download from "
                "there",
                {{"site", lri(error.text)}});
        case SiteErrorKind::NotTaken:
            return fill("{site} didn't give the file this time: try again in a moment",
                        {{"site", lri(error.text)}});
        case SiteErrorKind::Service:
            break;
    }
    // Reached by Service, whose error.text is the service's name and whose error.fault says what
    // went wrong.
    return service_fault_text(error.text, error.fault);
}

// Each sentence tells the user what to do next, mostly to download the whole archive. Of the
// record's other fields just the method is shown; a detail such as "bad offset" for Damaged
// appears in the log text instead.
std::string zip_fault_text(const ZipFault& fault) {
    switch (fault.kind) {
        case ZipFaultKind::NoRanges:
            return std::string(
                tr("the server can't send parts of the ZIP, so its files can't be downloaded one by one: "
                   "download the whole archive"));
        case ZipFaultKind::NotZip:
            return std::string(
                tr("this isn't a ZIP archive KZO can look inside on the server: download the whole file"));
        case ZipFaultKind::Spanned:
            return std::string(
                tr("this ZIP is split over several files, so its files can't be downloaded one by one: "
                   "download every part"));
        case ZipFaultKind::TooBig:
            return std::string(tr(
                "this ZIP's list of files is too large to read from the server: download the whole archive"));
        case ZipFaultKind::Damaged:
            return std::string(tr("this ZIP's list of files is damaged: download the whole archive"));
        case ZipFaultKind::Mismatch:
            return std::string(
                tr("the file in the ZIP doesn't match the ZIP's list of files (its size or checksum): "
                   "download the whole archive"));
        case ZipFaultKind::Encrypted:
            return std::string(
                tr("this file is encrypted in the ZIP: download the whole archive and open it with its "
                   "password"));
        case ZipFaultKind::Method:
            // The number in fault.method goes through zip_method_name first, so the user sees a
            // name in the brackets.
            return fill(
                "this file is packed in a way KZO can't unpack from the server ({method}): download the "
                "whole "
                "archive",
                {{"method", lri(zip_method_name(fault.method))}});
        case ZipFaultKind::Missing:
            return std::string(tr("this file is no longer in the ZIP on the server"));
        case ZipFaultKind::Changed:
            break;
    }
    // The text for Changed stands after the switch, so the function returns a string on each path.
    return std::string(
        tr("the ZIP changed on the server since its files were listed: open its Zip preview again"));
}

// Puts the side file's path before the cause. The fault decides which field is read: io for
// Unread, json for Unparsed, version for the rest. An absent io or json leaves the cause empty,
// and the path is still shown.
std::string resume_state_error_text(const ResumeStateError& error) {
    std::string why;
    if (error.fault == ResumeStateFault::Unread)
        why = error.io ? error.io->text : std::string();  // the system's words
    else if (error.fault == ResumeStateFault::Unparsed)
        why = error.json ? json_error_text(*error.json) : std::string();
    else
        why = fill(resume_fault_source(error.fault), {{"version", std::to_string(error.version)}});
    return fill("{file}: {problem}", {{"file", error.side_file.string()}, {"problem", why}});
}

// A SideFile reason is explained by the nested error, any other by a sentence of its own. A
// SideFile reason without a nested error gives an empty string, so the caller's sentence then ends
// after "cannot resume:".
std::string bad_state_text(const fail::BadState& state) {
    if (state.why != BadStateWhy::SideFile) return plain(bad_state_source(state.why));
    return state.side_file ? resume_state_error_text(*state.side_file) : std::string();
}

// The sites, the disk, the paths, the checks of the data and the task's own ends.
auto engine_texts(const ErrorTextOptions& options) {
    using namespace fail;
    // The PathTooLong handler reads options by reference, so options must outlive the returned
    // visitor; failure_text uses it within the same call. Overload resolution prefers a handler
    // for the exact record to the generic one at the end. A new engine record without its own
    // handler therefore still compiles but gets an empty text, which the test over all kinds
    // reports.
    return platform::Overloaded{
        [](const BotCheck&) { return plain("this site lets only browsers through; Alt+click the link"); },
        [](const FileChanged&) { return plain("the file changed on the server"); },
        [](const LinkExpired&) {
            return plain("the download link has expired (refresh the download address)");
        },
        [](const SlowConnection&) { return plain("much slower than the other connections; reconnecting"); },
        [](const Refused& e) { return site_error_text(e.error); },
        [](const BadState& e) {
            return fill("cannot resume: {detail}", {{"detail", lri(bad_state_text(e))}});
        },
        [](const Io& e) {
            // Without an error object an empty string goes on, so the pointer is never
            // dereferenced when null.
            return fill("disk error: {error}",
                        {{"error", net::shown_os_error_text(e.error ? i18n::io_error_text(*e.error) : "")}});
        },
        [](const NoSpace& e) {
            return fill("not enough disk space: {needed} needed, {free} free",
                        {{"needed", i18n::format_size(e.needed)}, {"free", i18n::format_size(e.free)}});
        },
        [&](const DiskFull&) { return plain("the disk is full"); },
        [](const TooBigForDrive& e) {
            // The 4 GB is part of the sentence, not a value, so this text suits just a file system
            // with that limit, such as FAT32.
            return fill("{size} is too big for this {file_system} drive (files up to 4 GB)",
                        {{"size", i18n::format_size(e.size)}, {"file_system", lri(e.file_system)}});
        },
        [](const InUse& e) {
            return fill("already being downloaded: {path}", {{"path", lri(display_path(e.path))}});
        },
        [](const DestinationUnavailable& e) {
            return fill("the folder {path} is not available (drive removed or network share offline?)",
                        {{"path", lri(display_path(e.path))}});
        },
        [&](const DriveGone&) { return plain("the drive or network share is no longer available"); },
        [](const OutsideFolders& e) {
            return fill(
                "the folder {path} leads outside the app's download folders now: nothing was written there",
                {{"path", lri(display_path(e.path))}});
        },
        [&](const PathTooLong& e) {
            const std::string path = lri(display_path(e.path));
            // With long paths on, the limit that counts is that of a single name, 255 characters.
            // With them off it is the whole path: Windows allows 260 characters including the
            // closing null, which leaves 259. Both texts count the longer names of the files kept
            // during the download, so a name that would fit by itself can still be refused.
            if (options.long_paths) {
                return fill(
                    "the file name is too long: at most {limit} characters with the files saved while it "
                    "downloads. Choose a shorter name ({path})",
                    {{"limit", "255"}, {"path", path}});
            }
            return fill(
                "the path is too long for Windows: at most {limit} characters with the files saved while "
                "it downloads. Choose a shorter file name or folder ({path})",
                {{"limit", "259"}, {"path", path}});
        },
        [&](const GotWebPage&) {
            return plain(
                "the site sent a web page instead of the file (a waiting page, a captcha or a sign-in): "
                "open the link in your browser, finish there, and the download comes back to KZO");
        },
        [](const NotTheFile& e) {
            return fill(
                "the server sent only {sent} where the browser's file is {size} (a link that works once, "
                "or only in the browser): Alt+click the link to let the browser download it",
                {{"sent", i18n::format_size(e.sent)}, {"size", i18n::format_size(e.size)}});
        },
        [](const ChecksumMismatch& e) {
            return fill("the file's {algorithm} checksum doesn't match (the data is kept; redownload it)",
                        {{"algorithm", lri(e.algorithm)}});
        },
        [](const Zip& e) { return zip_fault_text(e.fault); },
        [](const auto&) { return std::string(); },  // the transport's records, told before
    };
}

}  // namespace

// Most kinds pick a raw sentence in source and share the fill at the end. Kinds that need more
// than the service's name return from their case. source stays untranslated until fill, so tr must
// not be applied to it in the switch.
std::string service_fault_text(std::string_view service, const ServiceFault& fault) {
    std::string_view source;
    switch (fault.kind) {
        case ServiceFaultKind::SignIn:
            source = "{service}: sign in again (Options → Accounts)";
            break;
        case ServiceFaultKind::NeedsApproval:
            source = "{service} asks you to allow this computer first: see its email";
            break;
        case ServiceFaultKind::AccountBlocked:
            source = "{service}: the account is locked or not activated";
            break;
        case ServiceFaultKind::NotPremium:
            source = "{service}: this needs a premium account";
            break;
        case ServiceFaultKind::HostDown:
            source = "{service} can't reach this file host right now; KZO will try again later";
            break;
        case ServiceFaultKind::LimitReached:
            source = "{service}: your limit for this file host is used up for now";
            break;
        case ServiceFaultKind::TooManyActive:
            source = "{service}: too many downloads at once through your account; KZO will try again";
            break;
        case ServiceFaultKind::IpRefused:
            source = "{service} refuses this connection (a VPN or server address?)";
            break;
        case ServiceFaultKind::FileUnavailable:
            source = "{service}: the file is gone or unavailable on the file host";
            break;
        case ServiceFaultKind::FileRefused:
            source = "{service} won't give this file";
            break;
        case ServiceFaultKind::PasswordNeeded:
            source = "{service}: this file is password-protected";
            break;
        case ServiceFaultKind::TooManyRequests:
            source = "{service} asks to slow down; KZO will try again in a minute";
            break;
        case ServiceFaultKind::ServiceDown:
            source = "{service} is not responding; try again later";
            break;
        case ServiceFaultKind::TorrentUnavailable:
            source = "{service} can't get this torrent: nobody shares it, or its link can't be read";
            break;
        case ServiceFaultKind::UnsafeName:
            // fault.text is the file's name here, and this sentence leaves out the service. The
            // isolate keeps a name such as ../x readable in a right-to-left sentence.
            return fill("A file of this torrent can't be saved safely: {name}", {{"name", lri(fault.text)}});
        case ServiceFaultKind::ChosenFileMissing:
            // The chosen file may be named in any script, hence fsi where other values use lri.
            return fill(
                "{service} doesn't list {file}, chosen in Add torrent: nothing was downloaded. Add the "
                "torrent "
                "again with all its files, or without this one",
                {{"service", service}, {"file", fsi(fault.text)}});
        case ServiceFaultKind::HelperStopped:
            // The inner words need their own tr, since fill looks up just "{service}: {message}".
            return fill("{service}: {message}",
                        {{"service", service}, {"message", lri(tr("yt-dlp stopped"))}});
        case ServiceFaultKind::HelperRefused:
            // A helper's refusal is told by its catalogue message if it has one. Otherwise it is
            // treated like Other below: by its reason, or failing that by its text.
            if (fault.message)
                return fill("{service}: {message}",
                            {{"service", service}, {"message", lri(catalogue_message_text(*fault.message))}});
            [[fallthrough]];
        case ServiceFaultKind::Other:
            // Two different names are in play: the {service} inside the reason's sentence is
            // filled from fault.text, the outer one from the service argument. The inner sentence
            // is finished first and then goes in as {message}.
            if (fault.reason)
                return fill("{service}: {message}",
                            {{"service", service},
                             {"message",
                              lri(fill(service_reason_source(*fault.reason), {{"service", fault.text}}))}});
            // With no reason to translate, fault.text is shown as it came, in whatever language it
            // is.
            return fill("{service}: {message}", {{"service", service}, {"message", lri(fault.text)}});
    }
    // Each case that breaks has set source, so a listed kind never arrives here with an empty
    // sentence.
    return fill(source, {{"service", service}});
}

// Starts with the parser's own message and replaces it by a translated sentence when the reason
// has a kind other than Other. The position is added last, and just when the error has one.
std::string json_error_text(const json::Error& error) {
    std::string problem = error.message;
    if (error.reason.kind != json::ErrorKind::Other)
        problem =
            json::reason_sentence(error.reason, tr(json::error_source(error.reason.kind)),
                                  [](std::string_view sentence, std::span<const i18n::NamedValue> values) {
                                      // The sentence has already been through tr, so it is
                                      // formatted directly; fill would look up the translated text
                                      // as if it were a source sentence.
                                      return i18n::format_named(sentence, values);
                                  });
    if (!error.at) return problem;
    return fill("{problem} at line {line} column {column}", {{"problem", problem},
                                                             {"line", std::to_string(error.at->line)},
                                                             {"column", std::to_string(error.at->column)}});
}

// The message brings its own context, or none, so tr with its fixed failure context can't be used.
// For example "yt-dlp gave no address for format {format}" with format = 22 ends in "format 22".
std::string catalogue_message_text(const CatalogueMessage& message) {
    const std::string_view shown =
        message.context.empty()
            ? i18n::translate(message.source)
            : i18n::translate_with_context(i18n::language_index(), message.context, message.source);
    // A copy, because the message is const and the I/O reasons are added to the list. They are
    // stored as reasons and turned into words here, when the text is shown.
    auto values = message.values;
    for (const auto& [name, reason] : message.reasons)
        values.emplace_back(name, i18n::io_reason_text(reason));
    return i18n::format_named_values(shown, values);
}

std::string failure_text(const DownloadFailure& failure, const ErrorTextOptions& options) {
    // This check must come first: the visitor's generic handler would give an empty string for a
    // transport record.
    if (const auto* transport = std::get_if<net::TransportError>(&failure.detail))
        return net::transport_error_text(*transport);
    return visit_record(engine_texts(options), failure);
}

}  // namespace kzo::engine
