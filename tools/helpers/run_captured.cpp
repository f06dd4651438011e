/*
 * Words the failure of a helper run, and builds and tries gallery-dl's command line. A ProcError
 * is turned into a message by its reason if it has one, else by its kind, and the log text is made
 * from that same message, so the two can't drift apart. gallery_supports takes its command from
 * gallery_base_args, runs it and reads "not supported" out of the failure's text.
 */
#include "tools/helpers/run_captured.hpp"

#include <tuple>

#include "tools/helpers/captured_run.hpp"
#include "tools/helpers/finders.hpp"

namespace kzo::tools {

namespace {
bool holds_break(std::string_view s) {
    // The length 3 is needed: made from the bare literal, the view would end before the NUL and a
    // NUL would not be searched for.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The program's own finding as the whole sentence.
std::string_view reason_text(ProcReason reason, bool hint) {
    // These are templates. The names in braces are filled from reason_values, so a new placeholder
    // here needs a value there.
    switch (reason) {
        case ProcReason::Silent:
            // `hint` only picks the longer sentence; the hint's own words arrive through the
            // placeholder.
            if (hint) return "{tool} failed: it stopped without saying why ({hint})";
            return "{tool} failed: it stopped without saying why";
        case ProcReason::OutputTooLong:
            return "{tool} failed: its output was longer than 64 MiB";
        case ProcReason::NoVideoInformation:
            return "{tool} failed: it gave no video information";
        case ProcReason::Closing:
            return "could not start {tool}: Kivo Download Manager is closing";
        case ProcReason::NoCookieFolder:
            return "could not start {tool}: no private folder for the cookie file";
        case ProcReason::NoThread:
            return "could not start {tool}: no thread for the video download";
        case ProcReason::FolderNotMade:
            return "could not start {tool}: the folder could not be made";
        case ProcReason::AdapterDown:
            return "the network adapter {adapter} is not connected";
        case ProcReason::NoRelay:
            return "could not start the network adapter's relay: no relay was handed to this run";
        case ProcReason::RelayRefused:
            return "could not start the network adapter's relay: {hint}";
        case ProcReason::None:
            break;
    }
    return {};
}

// The values of a reason's sentence: the adapter's name, else the tool and the hint.
std::vector<std::pair<std::string, std::string>> reason_values(const ProcError& e) {
    if (e.reason == ProcReason::AdapterDown) return {{"adapter", e.message}};
    // Both values are handed over whichever sentence was picked, even one that uses neither, such
    // as NoRelay's.
    return {{"tool", e.tool}, {"hint", e.message}};
}

}  // namespace

ProcError ProcError::not_started(std::string_view tool, platform::IoError error) {
    ProcError e{ProcErrorKind::Start, std::string(tool), {}};
    e.file_error = std::move(error);
    return e;
}

bool ProcError::operator==(const ProcError& other) const {
    // The system's code is left out on purpose. Without a file error this gives nullopt, so an
    // error that has the same words in `message` still differs from one that has them in
    // `file_error`.
    const auto words = [](const ProcError& e) {
        return e.file_error
                   ? std::optional(std::tuple(e.file_error->kind, e.file_error->text, e.file_error->reason))
                   : std::nullopt;
    };
    return kind == other.kind && tool == other.tool && message == other.message && reason == other.reason &&
           words(*this) == words(other);
}

engine::RunError proc_error_message(const ProcError& e) {
    using Message = engine::RunError::Message;
    // The reason goes first: a Failed run with OutputTooLong must not end up as "{tool} failed:
    // {error}" with an empty error.
    if (e.reason != ProcReason::None)
        return Message{reason_text(e.reason, !e.message.empty()), reason_values(e)};
    switch (e.kind) {
        case ProcErrorKind::Start:
            // The file error goes in as an error, not as finished text, so its own sentence
            // follows the language along with the outer one.
            if (e.file_error)
                return Message{"could not start {tool}: {error}", {{"tool", e.tool}}}.with_error(
                    "error", *e.file_error);
            return Message{"could not start {tool}: {error}", {{"tool", e.tool}, {"error", e.message}}};
        case ProcErrorKind::Timeout:
            return Message{"{tool} took too long and was stopped", {{"tool", e.tool}}};
        case ProcErrorKind::Failed:
            return Message{"{tool} failed: {error}", {{"tool", e.tool}, {"error", e.message}}};
        case ProcErrorKind::BadArgument:
            return Message{"an argument contains a line break or NUL", {}};
        // Without a reason, the adapter's text is passed on below as plain words, not as a
        // template.
        case ProcErrorKind::Adapter:
            break;
        case ProcErrorKind::PathTooLong:
            return Message{"the path is too long for this system with the files saved beside it: {path}",
                           {{"path", e.message}}};
    }
    return engine::RunError::Words{e.message};
}

std::string fmt_proc_error(const ProcError& e) {
    return engine::run_error_log_text(proc_error_message(e));
}

std::expected<PreparedCommand, ProcError> gallery_base_args(const std::filesystem::path& program,
                                                            std::string_view version,
                                                            std::vector<std::string> extra,
                                                            std::string_view address) {
    // Checked before `extra` is moved from, and before any command exists.
    for (const std::string& a : extra)
        if (holds_break(a)) return std::unexpected(ProcError{ProcErrorKind::BadArgument, "gallery-dl", {}});
    if (holds_break(address)) return std::unexpected(ProcError{ProcErrorKind::BadArgument, "gallery-dl", {}});
    PreparedCommand command{program, std::move(extra)};
    command.args.emplace_back("--ignore-config");
    // Tuples compare from the left: 1.28.0 and 1.27.1 get the option, 1.27.0 does not. A version
    // that gives no triple counts as new enough.
    auto triple = version_triple(version);
    if (version != "system" && (!triple || *triple >= std::make_tuple(1u, 27u, 1u)))
        command.args.emplace_back("--no-input");
    // Ends the options, so an address that begins with "-" is not read as one. Options must
    // therefore be added above this line. For 1.27.1 and "--extractor-info" the result is:
    // --extractor-info --ignore-config --no-input -- address.
    command.args.emplace_back("--");
    command.args.emplace_back(address);
    return command;
}

std::expected<bool, ProcError> gallery_supports(const std::filesystem::path& program,
                                                std::string_view version, std::string_view address) {
    auto command = gallery_base_args(program, version, {"--extractor-info"}, address);
    if (!command) return std::unexpected(command.error());
    HelperCommand run = helper_command(command->program);
    run.args = std::move(command->args);
    auto ran = run_captured(run, "gallery-dl", std::chrono::seconds(30));
    if (ran) return true;
    const std::string& m = ran.error().message;
    // Only a run that started and failed can mean "no". A timeout or a failed start says nothing
    // about the address and is returned as an error.
    if (ran.error().kind == ProcErrorKind::Failed &&
        (m.find("Unsupported URL") != std::string::npos ||
         m.find("No suitable extractor found") != std::string::npos))
        return false;
    return std::unexpected(ran.error());
}

}  // namespace kzo::tools
