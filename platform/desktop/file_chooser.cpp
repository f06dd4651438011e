/*
 * Asks the user for files or a folder, first through the desktop portal and then by running
 * zenity. The request becomes an argument vector, and the program's exit and output lines become
 * an answer. Unavailable is the one outcome that moves on to the next way of asking; a choice or a
 * cancel is final.
 */
#include "platform/desktop/file_chooser.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/desktop/open_address.hpp"
#include "platform/desktop/portal.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::platform {

namespace {

// KZO_TEST_FILE_CHOOSER, honoured only in the off-screen test mode (as the environment says now: a test may
// switch the mode on within its process).
std::optional<std::string> test_chooser() {
    if (!offscreen_test_mode_now()) return std::nullopt;
    std::optional<std::string> value = test_hook("KZO_TEST_FILE_CHOOSER");
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// A name "Text" with globs *.txt and *.md gives "Text | *.txt *.md".
std::string zenity_filter(const ChooserFilter& filter) {
    std::string text = filter.name + " |";
    for (const auto& glob : filter.globs) text += " " + glob;
    return text;
}

std::string start_name(const ChooserRequest& request) {
    if (!request.folder || request.folder->empty()) return request.name;
    std::string folder = request.folder->string();
    // A trailing slash makes zenity start inside the folder rather than select it.
    if (!folder.ends_with('/')) folder += '/';
    // With folder /home/u and name a.txt, Save gives "/home/u/a.txt", while the other kinds give
    // "/home/u/" and leave the name out.
    return request.kind == ChooserKind::Save ? folder + request.name : folder;
}

ChooserAnswer run_zenity(const std::string& program, const ChooserRequest& request,
                         const ChooserOptions& options) {
    ProcessSpec spec;
    spec.program = program;
    spec.args = zenity_arguments(request);
    spec.environment = options.environment;
    spec.stderr_mode = OutputMode::Discard;
    spec.cancel = request.cancel;
    auto result = run_process(spec);
    // No result means the program did not run. A program that ran and failed is a cancel instead,
    // decided by zenity_answer().
    if (!result) return {ChooserOutcome::Unavailable, {}};
    return zenity_answer(*result);
}

}  // namespace

std::vector<std::string> zenity_arguments(const ChooserRequest& request) {
    std::vector<std::string> args{"--file-selection"};
    if (request.kind == ChooserKind::Save) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    }
    if (request.kind == ChooserKind::Folder) args.emplace_back("--directory");
    if (request.kind == ChooserKind::Open && request.multiple) {
        args.emplace_back("--multiple");
        // zenity's default separator, "|", may be part of a file name. The line feed is also what
        // zenity_answer() splits on.
        args.emplace_back("--separator=\n");
    }
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    if (std::string name = start_name(request); !name.empty()) args.push_back("--filename=" + name);
    if (request.kind != ChooserKind::Folder)
        for (const auto& filter : request.filters) args.push_back("--file-filter=" + zenity_filter(filter));
    return args;
}

ChooserAnswer zenity_answer(const ProcessResult& result) {
    ChooserAnswer answer;
    // The default outcome is Cancelled.
    if (!result.succeeded()) return answer;
    std::string_view out = result.out;
    while (!out.empty()) {
        const std::size_t end = out.find('\n');
        std::string_view line = out.substr(0, end);
        if (!line.empty()) answer.paths.emplace_back(std::string(line));
        // The last line had no line feed, so substr took everything left.
        if (end == std::string_view::npos) break;
        out.remove_prefix(end + 1);
    }
    answer.outcome = answer.paths.empty() ? ChooserOutcome::Cancelled : ChooserOutcome::Chosen;
    return answer;
}

ChooserAnswer run_file_chooser(const ChooserRequest& request, const ChooserOptions& options) {
    const auto hook = test_chooser();
    if (options.try_portal && !hook) {
        ChooserAnswer answer = portal_choose(request, options.bus_address);
        // A cancel in the portal must end here, or the user would be shown a second chooser.
        if (answer.outcome != ChooserOutcome::Unavailable) return answer;
    }
    // The caller's program wins over the test hook, but a hook that is set still keeps the portal
    // from being asked.
    const std::string program = options.zenity ? *options.zenity : hook ? *hook : std::string("zenity");
    ChooserAnswer answer = run_zenity(program, request, options);
    if (answer.outcome != ChooserOutcome::Unavailable) return answer;
    log::warn("file chooser",
              "file chooser: neither the desktop portal nor zenity answers, closed without a choice");
    return {};
}

}  // namespace kzo::platform
