/*
 * Opens files with the desktop's opener program, the portal's application chooser or the file
 * manager. Each entry point first makes the path absolute, then runs the opener as a process or
 * makes a call on the session bus. Showing a file tries the bus first and falls back to opening
 * its folder, while the chooser has no fallback and reports NotAvailable. Outcomes come back as a
 * FileActionResult, and a failure of the opener or of reading the file carries details that
 * opener_failure_text turns into words. The calls block until the process or the bus call ends or
 * its time limit passes.
 */
#include "platform/desktop/desktop_open.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/desktop/session_bus.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/percent.hpp"

namespace kzo::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo::desktop_open";
constexpr std::chrono::seconds kBusCallLimit{5};

// Normalizing works on the text alone and does not resolve symbolic links. The result begins with
// "/", so the opener cannot take a file named like "-x" for an option.
std::optional<fs::path> existing_absolute(const fs::path& file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec).lexically_normal();
    if (ec || file.empty() || !fs::exists(absolute, ec)) return std::nullopt;
    return absolute;
}

FileActionResult run_opener(const std::string& target, const DesktopOpenOptions& options) {
    ProcessSpec spec;
    spec.program = options.opener;
    spec.args = {target};
    spec.environment = options.environment;
    spec.stdout_mode = OutputMode::Discard;
    spec.time_limit = options.time_limit;
    const auto result = run_process(spec);
    OpenerFailure failure{.opener = options.opener};
    // An error here means that there is no process result to examine; the system's error is handed
    // on.
    if (!result) {
        failure.system = result.error();
        return {FileActionOutcome::Failed, std::move(failure)};
    }
    if (result->succeeded()) return {FileActionOutcome::Done, {}};
    // Only the first line of the error output is kept: "no app\nusage" gives "no app". These words
    // take precedence over a timeout or an exit code, since they say more.
    failure.words = result->err.substr(0, result->err.find('\n'));
    if (!failure.words.empty()) {
        failure.kind = OpenerFailure::Kind::Said;
    } else if (result->timed_out) {
        failure.kind = OpenerFailure::Kind::Unfinished;
    } else {
        failure.kind = OpenerFailure::Kind::Exited;
        // -1 stands in when the process left no exit code.
        failure.exit_code = result->exit_code.value_or(-1);
    }
    return {FileActionOutcome::Failed, std::move(failure)};
}

bool show_items(const fs::path& file, const DesktopOpenOptions& options) {
    auto bus = open_session_bus(options.bus_address);
    if (!bus) return false;
    try {
        auto proxy =
            sdbus::createProxy(*bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1");
        // The file manager takes a list of URIs and a startup id, which is left empty here. A bus
        // error becomes false, and the caller then opens the folder instead.
        proxy->callMethod("ShowItems")
            .onInterface("org.freedesktop.FileManager1")
            .withTimeout(kBusCallLimit)
            .withArguments(std::vector<std::string>{file_uri(file)}, std::string());
        return true;
    } catch (const sdbus::Error& e) {
        log::debug(kLogTarget, "show in folder: no file manager on the bus (" + e.getName() + ")");
        return false;
    }
}

}  // namespace

std::string opener_failure_text(const OpenerFailure& failure) {
    switch (failure.kind) {
        case OpenerFailure::Kind::NotStarted:
        case OpenerFailure::Kind::FileUnread:
            return failure.system.text;
        case OpenerFailure::Kind::Said:
            return failure.words;
        case OpenerFailure::Kind::Unfinished:
            return failure.opener + " did not finish";
        case OpenerFailure::Kind::Exited:
            return failure.opener + " ended with " + std::to_string(failure.exit_code);
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::string file_uri(const fs::path& absolute) {
    return "file://" + percent_encoded(absolute.string(), "-._~/");
}

FileActionResult open_with_desktop(const fs::path& file, const DesktopOpenOptions& options) {
    const auto absolute = existing_absolute(file);
    if (!absolute) return {FileActionOutcome::Missing, {}};
    if (!options.fragment.empty()) return run_opener(file_uri(*absolute) + "#" + options.fragment, options);
    return run_opener(absolute->string(), options);
}

FileActionResult open_with_chooser(const fs::path& file, const DesktopOpenOptions& options) {
    const auto absolute = existing_absolute(file);
    if (!absolute) return {FileActionOutcome::Missing, {}};
    // O_NONBLOCK keeps the open from waiting on a named pipe without a writer, and O_NOCTTY keeps
    // a terminal device from becoming the controlling terminal.
    const int fd = ::open(absolute->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return {FileActionOutcome::Failed,
                OpenerFailure{.kind = OpenerFailure::Kind::FileUnread, .system = IoError::from_errno(errno)}};
    }
    // The handle takes ownership of the descriptor, so every return below closes it.
    const sdbus::UnixFd handle(fd, sdbus::adopt_fd);
    auto bus = open_session_bus(options.bus_address);
    if (!bus) return {FileActionOutcome::NotAvailable, {}};
    try {
        auto proxy =
            sdbus::createProxy(*bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop");
        std::map<std::string, sdbus::Variant> call_options;
        // "ask" requests the chooser even where a default application is set.
        call_options["ask"] = sdbus::Variant(true);
        sdbus::ObjectPath request;
        proxy->callMethod("OpenFile")
            .onInterface("org.freedesktop.portal.OpenURI")
            .withTimeout(kBusCallLimit)
            .withArguments(std::string(), handle, call_options)
            .storeResultsTo(request);
        // Done means that the portal accepted the request; the user's choice is not awaited.
        return {FileActionOutcome::Done, {}};
    } catch (const sdbus::Error& e) {
        log::debug(kLogTarget, "open with: no chooser on the bus (" + e.getName() + ")");
        return {FileActionOutcome::NotAvailable, {}};
    }
}

FileActionResult show_in_file_manager(const fs::path& file, const DesktopOpenOptions& options) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec).lexically_normal();
    if (ec || file.empty()) return {FileActionOutcome::Nothing, {}};
    const fs::path folder = absolute.parent_path();
    if (!fs::exists(absolute, ec)) {
        // With the file gone its folder is still worth showing; with both gone there is nothing to
        // open.
        if (!fs::is_directory(folder, ec)) return {FileActionOutcome::Nothing, {}};
        FileActionResult opened = run_opener(folder, options);
        if (opened.outcome == FileActionOutcome::Done) opened.outcome = FileActionOutcome::FolderOpened;
        return opened;
    }
    if (show_items(absolute, options)) return {FileActionOutcome::Done, {}};
    FileActionResult opened = run_opener(folder, options);
    // The separate outcome tells the caller that the folder was opened without the file being
    // pointed out. A failure of the opener passes through unchanged.
    if (opened.outcome == FileActionOutcome::Done) opened.outcome = FileActionOutcome::FolderOpened;
    return opened;
}

}  // namespace kzo::platform
