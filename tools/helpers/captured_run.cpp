/*
 * Collects a short helper's whole standard output on the calling thread and sorts its end into a
 * result or a ProcError. run_captured_child does the work; run_captured_lines and run_captured
 * call down to it and keep less of what it returns. check_helper_exit stands apart: it looks at a
 * HelperChild that its caller already holds.
 */
#include "tools/helpers/captured_run.hpp"

namespace kzo::tools {

namespace {
ProcError proc_error(ProcErrorKind kind, std::string_view tool, std::string message = {}) {
    return ProcError{kind, std::string(tool), std::move(message)};
}
}  // namespace

HelperExit check_helper_exit(HelperChild& helper, std::chrono::steady_clock::time_point deadline) {
    // Nothing is stopped here: OverTime only tells the caller that the deadline is reached, and a
    // look at exactly the deadline already counts as over.
    if (!helper.exited()) {
        HelperExit state;
        state.kind =
            std::chrono::steady_clock::now() < deadline ? HelperExitKind::Running : HelperExitKind::OverTime;
        return state;
    }
    auto ended = helper.wait();
    if (!ended) return HelperExit{HelperExitKind::Unreadable, 0, ended.error().text};
    if (ended->exit_code) return HelperExit{HelperExitKind::Exited, *ended->exit_code, {}};
    // Signal 9 gives -9, so a signal's end cannot be taken for an ordinary exit status.
    return HelperExit{HelperExitKind::Exited, -ended->term_signal.value_or(0), {}};
}

std::expected<CapturedChild, ProcError> run_captured_child(const HelperCommand& given, std::string_view tool,
                                                           std::chrono::milliseconds limit) {
    HelperCommand command = given;
    command.time_limit = limit;
    auto child = spawn_helper(command, tool);
    if (!child) return std::unexpected(child.error());
    std::string out;
    bool too_much = false;
    // The lines are read out before wait(), which throws away what is still queued.
    while (auto line = child->next_line()) {
        if (out.size() + line->text.size() + 1 > kCapturedOutputLimit) {
            // A helper that never stops talking must not take the program's memory.
            too_much = true;
            child->stop();
            break;
        }
        out += line->text;
        // A cut piece is part of a longer line, so no line end follows it: "abc" (cut) and then
        // "def" become "abcdef" and one line end.
        if (!line->cut) out += '\n';
    }
    if (child->gave_up()) log_helper_line(tool);
    auto ended = child->wait();
    // Tested before the result, because the stop above would otherwise show up as an ordinary
    // failure.
    if (too_much)
        return std::unexpected(
            ProcError{ProcErrorKind::Failed, std::string(tool), {}, ProcReason::OutputTooLong});
    if (!ended) return std::unexpected(ProcError::not_started(tool, ended.error()));
    if (ended->timed_out) return std::unexpected(proc_error(ProcErrorKind::Timeout, tool));
    // exit_code is empty after an end by signal; that also differs from 0 and so counts as a
    // failure.
    if (ended->exit_code != 0) return std::unexpected(error_line_text(*child));
    wait_stderr_done(*child);
    return CapturedChild{std::move(out), std::move(*child)};
}

std::expected<CapturedLines, ProcError> run_captured_lines(const HelperCommand& command,
                                                           std::string_view tool,
                                                           std::chrono::milliseconds limit) {
    auto ran = run_captured_child(command, tool, limit);
    if (!ran) return std::unexpected(ran.error());
    return CapturedLines{std::move(ran->out), helper_warnings(ran->helper)};
}

std::expected<std::string, ProcError> run_captured(const HelperCommand& command, std::string_view tool,
                                                   std::chrono::seconds limit) {
    auto ran = run_captured_lines(command, tool, limit);
    if (!ran) return std::unexpected(ran.error());
    return std::move(ran->out);
}

std::vector<std::string> helper_warnings(const HelperChild& helper) {
    return helper.warnings();
}

std::string file_arg(const std::filesystem::path& path) {
    return "file:" + path.native();
}

}  // namespace kzo::tools
