/*
 * Installs and updates the helper programs, each command on a runtime that it creates for itself
 * and that ends with it. Both commands first call prepare for the tools folder, the download
 * options and the release sources, then hand one task at a time to on_runtime, which waits for it
 * on the calling thread. A failure can come as an exception out of the task, as the task's own
 * install error, or, after an install, as a program that isn't found in the tools folder. The
 * JavaScript runtime has its own install path, because its report also tells which runtime is used
 * in the end.
 */
#include "cli/helper_commands.hpp"

#include <ostream>

#include "cli/download_request.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/js_runtime.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/updates/autoupdate.hpp"

namespace kzo::cli {

namespace {

namespace fs = std::filesystem;
using tools::ToolKind;

platform::RuntimeOptions helper_runtime_options() {
    platform::RuntimeOptions options;
    options.name = "kzo-cli";
    options.threads = 1;
    options.blocking_threads = 2;
    return options;
}

// These commands have only a proxy of their own, so the DNS and adapter choices are passed as
// absent and the run's stay in force. The agent is set last, because cli_download_options has
// already put the default one in.
engine::DownloadOptions helper_download_options(const std::optional<ProxyChoice>& proxy,
                                                const CliNetwork& network) {
    engine::DownloadOptions options = cli_download_options(network, 8);
    apply_command_network(options, proxy, std::nullopt, std::nullopt);
    engine::set_user_agent(options, std::string(tools::kToolsUserAgent));
    return options;
}

CommandFailure failure_of(const tools::InstallError& e) {
    return CommandFailure::ordinary(tools::fmt_install_error(e));
}

// Failures sit on two levels. An exception out of the task becomes the outer error here, while an
// error that the task returns comes back inside T. Callers therefore check twice, first the result
// and then what it holds.
template <class T>
std::expected<T, CommandFailure> on_runtime(platform::Runtime& runtime, asio::awaitable<T> task) {
    auto outcome = runtime.run_on_this_thread(std::move(task));
    if (!outcome)
        return std::unexpected(CommandFailure::ordinary(platform::describe_exception(outcome.error())));
    return std::move(*outcome);
}

std::string path_text(const fs::path& p) {
    return p.string();
}

void report_installed(std::string_view name, const tools::Installed& program, bool json, CommandIo& io) {
    if (json) {
        // Members are pushed in alphabetical order of their keys, as in the other JSON lines here;
        // a new key goes in its place by name.
        json::Members m;
        m.push_back(json::Member{"path", json::Value(path_text(program.exe)), {}});
        m.push_back(json::Member{"tool", json::Value(std::string(name)), {}});
        m.push_back(json::Member{"version", json::Value(program.version), {}});
        print_json_line(io.out, json::Value::object(std::move(m)));
        return;
    }
    io.out << name << ' ' << program.version << " verified and installed: " << path_text(program.exe) << '\n'
           << std::flush;
}

// What both commands need before their first task. `install` keeps a plain pointer to the caller's
// runtime, so a Prepared must not outlive that runtime.
struct Prepared {
    fs::path tools;
    tools::InstallContext install;
};

// Fails only when there is no data folder, before a task has been started.
std::expected<Prepared, CommandFailure> prepare(platform::Runtime& runtime,
                                                const std::optional<ProxyChoice>& proxy,
                                                const CliNetwork& network) {
    std::optional<fs::path> folder = tools::tools_dir();
    if (!folder)
        return std::unexpected(CommandFailure::ordinary(std::string(i18n::translate("no data folder"))));
    Prepared p;
    p.tools = *folder;
    p.install.runtime = &runtime;
    p.install.tools = *folder;
    p.install.options = helper_download_options(proxy, network);
    p.install.sources = tools::release_sources_from_process();
    return p;
}

// Installs Node.js, then looks it up in the tools folder again, so the path and version reported
// are those of the copy found there and not of the install's own answer.
CommandOutcome run_js_runtime_install(const Prepared& p, platform::Runtime& runtime, bool json,
                                      CommandIo& io) {
    auto installed = on_runtime(runtime, tools::install_node(p.install));
    if (!installed) return std::unexpected(std::move(installed.error()));
    if (!*installed) return std::unexpected(failure_of(installed->error()));
    std::optional<tools::Installed> node = tools::managed_node(p.tools);
    if (!node) return std::unexpected(failure_of(tools::absent_after_install("Node.js")));
    // This waits until Node.js has been found in place, so a failed install returns before Deno is
    // touched. It also comes before the search below, which then sees the folder in its final
    // state.
    tools::remove_own_deno(p.tools);
    std::optional<tools::FoundProgram> used = tools::find_js_runtime(p.tools);
    if (json) {
        // Keeps its default value when the search finds no runtime, so the "used" key is present
        // either way.
        json::Value used_value;
        if (used) {
            json::Members u;
            u.push_back(json::Member{"path", json::Value(path_text(used->exe)), {}});
            u.push_back(
                json::Member{"runtime", json::Value(std::string(tools::runtime_word(used->kind))), {}});
            u.push_back(json::Member{
                "version", used->version ? json::Value(*used->version) : json::Value(nullptr), {}});
            used_value = json::Value::object(std::move(u));
        }
        json::Members m;
        m.push_back(json::Member{"path", json::Value(path_text(node->exe)), {}});
        m.push_back(json::Member{"tool", json::Value("node"), {}});
        m.push_back(json::Member{"used", std::move(used_value), {}});
        m.push_back(json::Member{"version", json::Value(node->version), {}});
        print_json_line(io.out, json::Value::object(std::move(m)));
        return {};
    }
    io.out << "Node.js " << node->version << " verified and installed: " << path_text(node->exe) << '\n';
    // The second line appears only when the runtime found first is another program than the one
    // just installed. Normalising makes "tools/./node" and "tools/node" count as the same path;
    // links are not followed.
    if (used && used->exe.lexically_normal() != node->exe.lexically_normal())
        io.out << "yt-dlp uses " << tools::runtime_display_name(used->kind) << ' '
               << used->version.value_or("") << ", found first: " << path_text(used->exe) << '\n';
    io.out << std::flush;
    return {};
}

// Tags 2, 3 and 4 have their own helpers and the rest mean the JavaScript runtime. A new helper
// needs a case here, or its tag would install Node.js.
ToolKind kind_of_tag(int tag) {
    switch (tag) {
        case 2:
            return ToolKind::YtDlp;
        case 3:
            return ToolKind::Ffmpeg;
        case 4:
            return ToolKind::GalleryDl;
        default:
            return ToolKind::JsRuntime;
    }
}

std::string display_name(ToolKind kind) {
    return std::string(tools::tool_folder_name(kind));
}

}  // namespace

// The runtime is declared before `prepared`, which points to it, so it is destroyed after it.
CommandOutcome run_install_helper(int tag, const std::optional<ProxyChoice>& proxy, const CliNetwork& network,
                                  bool json, CommandIo& io) {
    platform::Runtime runtime(helper_runtime_options());
    auto prepared = prepare(runtime, proxy, network);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    const ToolKind kind = kind_of_tag(tag);
    if (kind == ToolKind::JsRuntime) return run_js_runtime_install(*prepared, runtime, json, io);
    const std::string name = display_name(kind);
    // A program that configured_program gives is reported as it is, and the command ends without
    // starting a download. The JavaScript runtime has branched off above and skips this check.
    if (auto chosen = tools::configured_program(prepared->tools, kind)) {
        report_installed(name, *chosen, json, io);
        return {};
    }
    auto installed = on_runtime(runtime, tools::install_helper(kind, prepared->install));
    if (!installed) return std::unexpected(std::move(installed.error()));
    if (!*installed) return std::unexpected(failure_of(installed->error()));
    // The install's success is not enough: the program must also be found in the tools folder, and
    // its path and version are printed from there.
    std::optional<tools::Installed> own = tools::managed_program(prepared->tools, kind);
    if (!own) return std::unexpected(failure_of(tools::absent_after_install(name)));
    report_installed(name, *own, json, io);
    return {};
}

namespace {

// The outcome of one helper's check. `status` is the word for JSON and is also compared in
// run_update_helpers, `error` is set only for a failed check, and `version` stays empty where
// there is none to tell.
struct Line {
    std::string status;
    std::string text;
    std::optional<std::string> version;
    std::optional<std::string> error;
};

Line line_of(const std::string& name, const std::expected<tools::UpdateOutcome, tools::InstallError>& got) {
    using tools::UpdateKind;
    if (!got) {
        std::string e = tools::fmt_install_error(got.error());
        return {"failed", name + ": couldn't check: " + e, std::nullopt, e};
    }
    const tools::UpdateOutcome& o = *got;
    // Gives an empty text when there is no installed copy, so the lines below needn't test for
    // one.
    auto v = [](const std::optional<tools::Installed>& i) { return i ? i->version : std::string(); };
    switch (o.kind) {
        case UpdateKind::NotOurs:
        case UpdateKind::NotDue:
            return {"not-ours",
                    name + ": not KZO's own copy (yours or the system's to update, or not installed)",
                    std::nullopt, std::nullopt};
        case UpdateKind::Busy:
            return {"busy", name + ": being updated already", std::nullopt, std::nullopt};
        case UpdateKind::UpToDate:
            return {"up-to-date", name + " " + v(o.now) + ": up to date", v(o.now), std::nullopt};
        case UpdateKind::Updated:
            return {"updated", name + " " + o.from + " -> " + v(o.now) + ": verified and installed", v(o.now),
                    std::nullopt};
        case UpdateKind::Ready:
            // The version given is the one waiting, not the one in use. With 1.0 in use and 1.1
            // ready, the text reads "1.0 -> 1.1" and the JSON version is 1.1.
            return {"ready",
                    name + " " + v(o.now) + " -> " + v(o.ready) +
                        ": verified, used once the downloads using " + name + " end",
                    v(o.ready), std::nullopt};
        case UpdateKind::Skipped:
            return {"skipped", name + " " + v(o.now) + ": " + o.latest + " left out (you went back from it)",
                    v(o.now), std::nullopt};
    }
    // Reached only for a kind without a case above; its empty status doesn't count as a failure.
    return {};
}

// In JSON the "error" key is there only for a failed check, while "version" is always there and
// null when unknown.
void print_line(const std::string& name, const Line& line, bool json, CommandIo& io) {
    if (!json) {
        io.out << line.text << '\n' << std::flush;
        return;
    }
    json::Members m;
    if (line.error) m.push_back(json::Member{"error", json::Value(*line.error), {}});
    m.push_back(json::Member{"status", json::Value(line.status), {}});
    m.push_back(json::Member{"tool", json::Value(name), {}});
    m.push_back(
        json::Member{"version", line.version ? json::Value(*line.version) : json::Value(nullptr), {}});
    print_json_line(io.out, json::Value::object(std::move(m)));
}

}  // namespace

// Checks the helpers one after another. A helper's own install error is printed and counted and
// the loop goes on, but an exception out of a task ends the command at once, after the lines
// already printed.
CommandOutcome run_update_helpers(const std::optional<ProxyChoice>& proxy, const CliNetwork& network,
                                  bool json, CommandIo& io) {
    platform::Runtime runtime(helper_runtime_options());
    auto prepared = prepare(runtime, proxy, network);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    int failures = 0;
    for (ToolKind kind : {ToolKind::YtDlp, ToolKind::Ffmpeg, ToolKind::GalleryDl, ToolKind::JsRuntime}) {
        tools::UpdateContext context;
        context.runtime = &runtime;
        context.tools = prepared->tools;
        context.options = prepared->install.options;
        context.sources = prepared->install.sources;
        // Read anew for each helper, since the one before may have spent a long time downloading.
        context.now = tools::read_unix_time();
        auto checked = on_runtime(runtime, tools::update_helper(context, kind, tools::UpdateMode::Requested));
        if (!checked) return std::unexpected(std::move(checked.error()));
        const std::string name = display_name(kind);
        Line line = line_of(name, *checked);
        // Depends on the exact word that line_of gives, so the two must change together.
        if (line.status == "failed") ++failures;
        print_line(name, line, json, io);
    }
    // The command fails only after the loop is through, so one failed check among the four still
    // leaves four lines printed.
    if (failures > 0)
        return std::unexpected(CommandFailure::ordinary(i18n::format_named(
            i18n::translate("{count} helper check(s) failed"), {{"count", std::to_string(failures)}})));
    return {};
}

}  // namespace kzo::cli
