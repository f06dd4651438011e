#include "tools/helpers/run_captured.hpp"

#include "platform/process.hpp"
#include "platform/text.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/helper_texts.hpp"
#include "tools/helpers/marks.hpp"

namespace kzo::tools {

namespace {
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool holds_break(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}
}  // namespace

std::string fmt_proc_error(const ProcError& e) {
    switch (e.kind) {
        case ProcErrorKind::Start:
            return "could not start " + e.tool + ": " + e.message;
        case ProcErrorKind::Timeout:
            return e.tool + " took too long and was stopped";
        case ProcErrorKind::Failed:
            return e.tool + " failed: " + e.message;
        case ProcErrorKind::BadArgument:
            return "an argument contains a line break or NUL";
        case ProcErrorKind::Adapter:
            return e.message;
        case ProcErrorKind::PathTooLong:
            return "the path is too long for this system with the files saved beside it: " + e.message;
    }
    return e.message;
}

std::string failure_message(std::string_view output) {
    std::string_view last;
    std::string_view error;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t nl = output.find('\n', start);
        std::string_view line =
            trim_blanks(output.substr(start, nl == std::string_view::npos ? nl : nl - start));
        if (!line.empty()) last = line;
        if (line.starts_with("ERROR:")) error = trim_blanks(line.substr(6));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    std::string_view chosen = !error.empty() ? error : last;
    return chosen.empty() ? "it stopped without saying why" : platform::lossy_utf8(chosen);
}

std::expected<std::string, ProcError> run_captured(const PreparedCommand& command, std::string_view tool,
                                                   std::chrono::milliseconds limit) {
    const std::string name(tool);
    for (const std::string& a : command.args)
        if (holds_break(a)) return std::unexpected(ProcError{ProcErrorKind::BadArgument, name, {}});
    platform::ProcessSpec spec;
    spec.program = command.program.string();
    spec.args = command.args;
    spec.time_limit = limit;
    spec.output_limit = 1 << 20;
    // Temporary files of helper runs go to the program's private working folder, never the shared /tmp.
    if (std::optional<std::filesystem::path> work = work_dir()) {
        for (const char* variable : {"TMPDIR", "TEMP", "TMP"})
            spec.environment.push_back({variable, work->string()});
        spec.working_folder = *work;
    }
    HelperUse use = take_tool_use(command.program, command.args);
    auto result = platform::run_process(spec);
    release_tool_use(std::move(use));
    if (!result) return std::unexpected(ProcError{ProcErrorKind::Start, name, result.error().text});
    if (result->timed_out) return std::unexpected(ProcError{ProcErrorKind::Timeout, name, {}});
    if (!result->succeeded())
        return std::unexpected(
            ProcError{ProcErrorKind::Failed, name, failure_message(result->err + "\n" + result->out)});
    return std::move(result->out);
}

std::expected<PreparedCommand, ProcError> gallery_base_args(const std::filesystem::path& program,
                                                            std::string_view version,
                                                            std::vector<std::string> extra,
                                                            std::string_view address) {
    for (const std::string& a : extra)
        if (holds_break(a)) return std::unexpected(ProcError{ProcErrorKind::BadArgument, "gallery-dl", {}});
    if (holds_break(address)) return std::unexpected(ProcError{ProcErrorKind::BadArgument, "gallery-dl", {}});
    PreparedCommand command{program, std::move(extra)};
    command.args.emplace_back("--ignore-config");
    auto triple = version_triple(version);
    if (version != "system" && (!triple || *triple >= std::make_tuple(1u, 27u, 1u)))
        command.args.emplace_back("--no-input");
    command.args.emplace_back("--");
    command.args.emplace_back(address);
    return command;
}

std::expected<bool, ProcError> gallery_supports(const std::filesystem::path& program,
                                                std::string_view version, std::string_view address) {
    auto command = gallery_base_args(program, version, {"--extractor-info"}, address);
    if (!command) return std::unexpected(command.error());
    auto ran = run_captured(*command, "gallery-dl", std::chrono::seconds(30));
    if (ran) return true;
    const std::string& m = ran.error().message;
    if (ran.error().kind == ProcErrorKind::Failed &&
        (m.find("Unsupported URL") != std::string::npos ||
         m.find("No suitable extractor found") != std::string::npos))
        return false;
    return std::unexpected(ran.error());
}

}  // namespace kzo::tools
