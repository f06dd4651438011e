#pragma once
// The one failure of finding, installing, verifying and updating helper programs, and the failure of the
// maker's signed list of checked builds it may carry. Each gives one short lower-case text without a full
// stop; windows, the console and the automatic updates show it or build their sentence around it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"
#include "engine/request/running.hpp"
#include "json/error.hpp"
#include "platform/files/io_error.hpp"
#include "tools/helpers/read_refusal.hpp"

namespace kzo::tools {

struct InstallError;

enum class BuildsListKind : std::uint8_t { Unavailable, Unsigned, Older, Unreadable, NoBuild, NotListed };

struct BuildsListError {
    BuildsListKind kind = BuildsListKind::Unreadable;
    std::shared_ptr<const InstallError> inner;  // Unavailable
    std::uint64_t got = 0;                      // Older
    std::uint64_t seen = 0;                     // Older
    std::string text;                           // Unreadable (when the build chosen is wrong), NoBuild
    std::optional<ReadRefusal> refusal = {};    // Unreadable: what the list's reading refused

    static BuildsListError unreadable(ReadRefusal refusal) {
        return {BuildsListKind::Unreadable, {}, 0, 0, {}, std::move(refusal)};
    }
};

// Why a small fetch got no body: the engine's failure (of `address`, when the answer had begun), an address
// that is none, a redirect to nowhere, an answer of 400 or more, or too many redirects. Worded where shown.
enum class FetchFaultKind : std::uint8_t {
    Failed,
    NotAnAddress,
    RedirectsNowhere,
    Answered,
    TooManyRedirects
};

struct FetchFault {
    FetchFaultKind kind = FetchFaultKind::Failed;
    std::string address;
    std::uint16_t status = 0;  // Answered
    std::string host;          // the host asked, also when no answer came
};

// A fetch's own refusal (every kind but Failed, which is the engine's failure) as a catalogue message,
// worded in English for the log or in the interface language where it is shown.
engine::RunError::Message fetch_refusal_message(const FetchFault& fault);

enum class InstallKind : std::uint8_t {
    Http,
    Io,
    BadSignature,
    BadChecksum,
    Missing,
    BadRelease,
    NotTheProgram,
    TooOld,
    Download,
    Adapter,
    Busy,
    FfmpegList,
    MesaList,
    // Something that is not a release's: a key or address this build lacks, an own copy or earlier
    // version that is not there ("there is no {what}").
    Absent,
};

struct InstallError {
    InstallKind kind = InstallKind::Io;
    // Http: the client's words when it has no `fetch`; Io: the system's; Missing, BadRelease, Absent: what;
    // NotTheProgram, Busy, TooOld: the helper's name; Download: the host.
    std::string text;
    std::string version;                           // TooOld
    std::string oldest;                            // TooOld
    std::optional<engine::DownloadFailure> error;  // Download, Adapter, a failed Http fetch
    std::optional<BuildsListError> list;           // FfmpegList, MesaList
    std::optional<FetchFault> fetch;               // Http: why the fetch failed (`error` when it is Failed)
    // Missing, BadRelease, Absent, NotTheProgram (Io: a file it did not write): what the program itself
    // names, in place of `text`, as a catalogue message with its values, so a window words it in the
    // interface language.
    std::optional<engine::RunError::Message> what = {};
    // BadRelease: the JSON reader's or writer's refusal of a file (a release's answer, index.json,
    // programs.json), after the file's name in `text` when one is named; Io: the writer's refusal of a
    // helper's record, alone. Worded where it is shown, the reader's sentence in the interface language.
    std::optional<ReadRefusal> refusal = {};
    // Io: the system's failure as it came, so that its own sentence (a reason) is worded where it is shown;
    // `text` keeps its English for the log.
    std::optional<platform::IoError> io_error = {};

    static InstallError http(std::string text) {
        return {InstallKind::Http, std::move(text), {}, {}, {}, {}, {}};
    }
    // A fetch that ended in the engine's failure; `address` names it once its answer had begun, `host` is
    // the one asked.
    static InstallError fetch_failed(engine::DownloadFailure e, std::string address = {},
                                     std::string host = {}) {
        return {InstallKind::Http,
                {},
                {},
                {},
                std::move(e),
                {},
                FetchFault{FetchFaultKind::Failed, std::move(address), 0, std::move(host)}};
    }
    static InstallError fetch_fault(FetchFaultKind kind, std::string address, std::uint16_t status = 0) {
        return {InstallKind::Http, {}, {}, {}, {}, {}, FetchFault{kind, std::move(address), status, {}}};
    }
    static InstallError io(const platform::IoError& e) {
        return {InstallKind::Io, e.text, {}, {}, {}, {}, {}, {}, {}, e};
    }
    static InstallError io_text(std::string text) {
        return {InstallKind::Io, std::move(text), {}, {}, {}, {}, {}};
    }
    // A file the program itself did not write: its sentence as `what`, or the JSON writer's refusal; `text`
    // keeps the English for the log.
    static InstallError io_refused(engine::RunError::Message what);
    static InstallError io_refused(json::Error refusal);
    static InstallError plain(InstallKind kind, std::string text = {}) {
        return {kind, std::move(text), {}, {}, {}, {}, {}};
    }
    static InstallError worded(InstallKind kind, engine::RunError::Message what) {
        return {kind, {}, {}, {}, {}, {}, {}, std::move(what)};
    }
    // Data a reader refused; `file` names the file, or is empty for a server's answer.
    static InstallError unreadable(std::string file, ReadRefusal refusal) {
        return {InstallKind::BadRelease, std::move(file), {}, {}, {}, {}, {}, {}, std::move(refusal)};
    }
    static InstallError download(std::string host, engine::DownloadFailure e) {
        return {InstallKind::Download, std::move(host), {}, {}, std::move(e), {}, {}};
    }
    static InstallError too_old(std::string name, std::string version, std::string oldest) {
        return {InstallKind::TooOld, std::move(name), std::move(version), std::move(oldest), {}, {}, {}};
    }
    static InstallError ffmpeg_list(BuildsListError e) {
        return {InstallKind::FfmpegList, {}, {}, {}, {}, std::move(e), {}};
    }
};

// Failures more than one step names the same way.
InstallError missing_checksum(std::string_view file);  // the checksum list has no line for `file`
InstallError bad_version(std::string_view version);    // a version that can't name a folder
InstallError absent_after_install(std::string name);   // the install left no record of `name`

// The English of a fetch's failure, as the log has it and as it was shown before it was worded.
std::string fetch_fault_log_text(const InstallError& error);

std::string fmt_install_error(const InstallError& error);
// What `text` or `what` names, in English as the log has it; a refusal after the file `text` names.
std::string install_subject_log_text(const InstallError& error);
// "<file>: " before a reader's refusal of it, nothing when no file is named.
std::string named_file(std::string_view file);
std::string fmt_builds_list_error(const BuildsListError& error);
// What an Unreadable list's text names: the reading's refusal, else the text.
std::string builds_list_detail(const BuildsListError& error);

}  // namespace kzo::tools
