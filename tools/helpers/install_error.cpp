/*
 * Turns installation failures into short English sentences and builds some of the failure values
 * that installers return. A failure keeps its parts apart; the formatters choose by kind which
 * part to use and put a fixed phrase before it. The two main formatters call each other, because a
 * builds list that couldn't be fetched carries the install failure behind it, while a list failure
 * is itself carried by an install failure.
 */
#include "tools/helpers/install_error.hpp"
#include "engine/failure/failure_texts.hpp"

#include <fmt/format.h>

#include "platform/text/text.hpp"

namespace kzo::tools {

std::string fmt_builds_list_error(const BuildsListError& e) {
    switch (e.kind) {
        case BuildsListKind::Unavailable:
            return fmt::format("it couldn't be downloaded ({})", e.inner ? fmt_install_error(*e.inner) : "");
        case BuildsListKind::Unsigned:
            return "it isn't signed by KZO's release key";
        case BuildsListKind::Older:
            return fmt::format("it is older than one already seen (number {}, {} before)", e.got, e.seen);
        case BuildsListKind::Unreadable:
            return "it can't be read: " + builds_list_detail(e);
        case BuildsListKind::NoBuild:
            return "it names no build for " + e.text;
        case BuildsListKind::NotListed:
            return "the downloaded build isn't the one it names";
    }
    return {};
}

std::string builds_list_detail(const BuildsListError& e) {
    return e.refusal ? read_refusal_text(*e.refusal) : e.text;
}

engine::RunError::Message fetch_refusal_message(const FetchFault& f) {
    switch (f.kind) {
        case FetchFaultKind::Failed:
            break;
        case FetchFaultKind::NotAnAddress:
            return {"not an address: {address}", {{"address", f.address}}};
        case FetchFaultKind::RedirectsNowhere:
            return {"{address} redirects nowhere", {{"address", f.address}}};
        case FetchFaultKind::Answered:
            return {"{address}: the server answered {status}",
                    {{"address", f.address}, {"status", std::to_string(f.status)}}};
        case FetchFaultKind::TooManyRedirects:
            return {"{address}: too many redirects", {{"address", f.address}}};
    }
    // Reached for Failed, which has no sentence of its own here, so the message is the address
    // alone.
    return {"{address}", {{"address", f.address}}};
}

// A failure without fetch details returns its own text. For Failed the reason lies in error, and
// the address goes before it when there is one; the other kinds are worded from fetch alone.
std::string fetch_fault_log_text(const InstallError& e) {
    if (!e.fetch) return e.text;
    const FetchFault& f = *e.fetch;
    if (f.kind != FetchFaultKind::Failed)
        return engine::run_error_log_text(engine::RunError(fetch_refusal_message(f)));
    const std::string failure = e.error ? engine::failure_log_text(*e.error) : std::string();
    return f.address.empty() ? failure : f.address + ": " + failure;
}

InstallError missing_checksum(std::string_view file) {
    // The wording must continue the phrase that fmt_install_error puts before a Missing failure:
    // "the release has no " and "checksum for a.zip".
    return InstallError::worded(InstallKind::Missing, {"checksum for {file}", {{"file", std::string(file)}}});
}

InstallError InstallError::io_refused(engine::RunError::Message what) {
    // The text is made from a copy of the message, before the return moves the original away.
    // fmt_install_error reads only text for Io, so an empty one would print "disk: " and no
    // reason.
    std::string text = engine::run_error_log_text(engine::RunError(what));
    return {InstallKind::Io, std::move(text), {}, {}, {}, {}, {}, std::move(what)};
}

InstallError InstallError::io_refused(json::Error refusal) {
    std::string text = refusal.message;
    // The values go by position: the six empty braces stand for version through what, so that the
    // last one lands in refusal. A field inserted earlier in InstallError shifts them.
    return {
        InstallKind::Io, std::move(text), {}, {}, {}, {}, {}, {}, ReadRefusal::of_json(std::move(refusal))};
}

InstallError bad_version(std::string_view version) {
    return InstallError::worded(InstallKind::BadRelease,
                                {"version {version}", {{"version", platform::debug_quoted(version)}}});
}

InstallError absent_after_install(std::string name) {
    return InstallError::worded(InstallKind::Absent,
                                {"{name} after its install", {{"name", std::move(name)}}});
}

std::string install_subject_log_text(const InstallError& e) {
    // With a refusal, text serves only as the file name before it: "index.json" gives "index.json:
    // " and the refusal, an empty text gives the refusal alone. Otherwise what goes before text.
    if (e.refusal) return named_file(e.text) + read_refusal_text(*e.refusal);
    return e.what ? engine::run_error_log_text(engine::RunError(*e.what)) : e.text;
}

std::string named_file(std::string_view file) {
    return file.empty() ? std::string() : std::string(file) + ": ";
}

std::string fmt_install_error(const InstallError& e) {
    // There is no default case, so a compiler can warn when a new kind lacks its sentence. The
    // return after the switch covers a value outside the enumeration.
    switch (e.kind) {
        case InstallKind::Http:
            return "network: " + fetch_fault_log_text(e);
        case InstallKind::Io:
            return "disk: " + e.text;
        case InstallKind::BadSignature:
            return "the release's checksum list is not signed by its publisher's key";
        case InstallKind::BadChecksum:
            return "the downloaded program doesn't match its signed checksum";
        case InstallKind::Missing:
            return "the release has no " + install_subject_log_text(e);
        case InstallKind::BadRelease:
            return "unexpected release data: " + install_subject_log_text(e);
        case InstallKind::NotTheProgram:
            return "this program isn't " + install_subject_log_text(e);
        case InstallKind::TooOld:
            return fmt::format("{} {} is too old: it needs {} or newer", e.text, e.version, e.oldest);
        case InstallKind::Download:
            return e.text + ": " + (e.error ? engine::failure_log_text(*e.error) : std::string());
        case InstallKind::Adapter:
            return e.error ? engine::failure_log_text(*e.error) : e.text;
        case InstallKind::Busy:
            return e.text + " is being installed or updated already";
        case InstallKind::FfmpegList:
            return "KZO's list of checked ffmpeg builds: " + (e.list ? fmt_builds_list_error(*e.list) : "");
        case InstallKind::MesaList:
            return "KZO's list of checked software renderers: " +
                   (e.list ? fmt_builds_list_error(*e.list) : "");
        case InstallKind::Absent:
            return "there is no " + install_subject_log_text(e);
    }
    return {};
}

}  // namespace kzo::tools
