#include "cli/download_commands.hpp"

#include <filesystem>
#include <system_error>

#include "cli/command_settings.hpp"
#include "cli/download_progress.hpp"
#include "cli/download_request.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/error_texts.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/task/download.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;

// The download task and the watcher share this process's runtime; the command's thread waits on it.
// One task thread receives for every connection while two disk threads write what it received: writes to
// one file take the file's lock in turn anyway, and every further thread only adds wake-ups between them.
platform::RuntimeOptions runtime_options() {
    platform::RuntimeOptions options;
    options.name = "kzo-cli";
    options.threads = 1;
    options.blocking_threads = 2;
    return options;
}

CommandOutcome watch(platform::Runtime& runtime, engine::DownloadHandle handle, bool json, CommandIo& io) {
    auto outcome =
        runtime.run_on_this_thread(print_download_progress(std::move(handle), json, io.out, io.err));
    if (!outcome)
        return std::unexpected(CommandFailure::ordinary(platform::describe_exception(outcome.error())));
    return std::move(*outcome);
}

bool names_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool entry_there(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The file a named output becomes, as the program's other doors name one: never a name of our side files
// (the part file of a later download of its stem would write over it), and the next free name when a file
// already has the name of its part file or resume side file, which this download would write over.
fs::path named_output(const fs::path& output) {
    const fs::path folder = output.parent_path();
    const std::string name = engine::without_side_suffix(output.filename().string());
    const engine::NameParts parts = engine::split_extension(name);
    fs::path named = folder / name;
    for (std::uint64_t n = 1;
         entry_there(engine::part_file_path(named)) || entry_there(engine::resume_file_path(named)); ++n)
        named = folder / (parts.stem + " (" + std::to_string(n) + ")" + parts.ext);
    return named;
}

}  // namespace

CommandOutcome run_get(const Get& get, const CommandSettings& settings, bool json, CommandIo& io) {
    engine::Target target;
    // A relative output is made whole where the download starts (the engine's `spawn_download`).
    target.kind = names_folder(get.output) ? engine::DestKind::Folder : engine::DestKind::File;
    target.dest = target.kind == engine::DestKind::File ? named_output(get.output) : get.output;
    auto url = net::Url::parse(get.url.text);
    if (!url)
        return std::unexpected(CommandFailure::ordinary(i18n::format_named(
            i18n::translate("not a valid address: {address}"), {{"address", get.url.text}})));
    target.url = std::move(*url);

    auto headers = build_request_headers(get.headers, get.referer, get.user_agent, get.cookie, io.in);
    if (!headers) return std::unexpected(std::move(headers.error()));
    target.headers = std::move(*headers);

    engine::DownloadOptions options = cli_download_options(settings.network, kDefaultConnections);
    // The page goes with the file's mark too, not only in the Referer header.
    options.extras.referer = get.referer;
    if (get.checksum) options.checksum = expected_checksum_record(*get.checksum);
    apply_command_network(options, get.proxy, get.dns, get.adapter);
    apply_site_rules(cli_site_settings(settings.network, get.url.text, get.proxy.has_value()),
                     get.connections, target.headers, options);
    if (auto account = choose_debrid_account(options, get.url.text, settings.account_lookup, get.direct, json,
                                             io.out, io.err)) {
        options.unlocker = std::move(*account);
    }

    platform::Runtime runtime(runtime_options());
    engine::DownloadHandle handle = engine::spawn_download(runtime, std::move(target), std::move(options));
    return watch(runtime, std::move(handle), json, io);
}

CommandOutcome run_resume(const Resume& resume, const CommandSettings& settings, bool json, CommandIo& io) {
    engine::DownloadOptions options =
        cli_download_options(settings.network, resume.connections.value_or(kDefaultConnections));
    if (resume.checksum) options.checksum = expected_checksum_record(*resume.checksum);
    apply_command_network(options, resume.proxy, resume.dns, resume.adapter);

    auto headers =
        build_request_headers(resume.headers, resume.referer, resume.user_agent, resume.cookie, io.in);
    if (!headers) return std::unexpected(std::move(headers.error()));

    // The state only tells which site's rules apply; the task reads the side file itself.
    if (auto state = engine::deserialize_resume_state(resume.state)) {
        apply_site_rules(cli_site_settings(settings.network, state->url, resume.proxy.has_value()),
                         resume.connections, *headers, options);
        if (auto account = choose_debrid_account(options, state->url, settings.account_lookup, resume.direct,
                                                 json, io.out, io.err)) {
            options.unlocker = std::move(*account);
        }
    }

    platform::Runtime runtime(runtime_options());
    auto handle = engine::spawn_resume(runtime, resume.state, std::move(*headers), std::move(options));
    if (!handle) return std::unexpected(CommandFailure::ordinary(console_failure_text(handle.error())));
    return watch(runtime, std::move(*handle), json, io);
}

CommandOutcome run_download_command(const Cli& cli, const CommandSettings& settings, CommandIo& io) {
    if (const auto* g = std::get_if<Get>(&cli.command)) return run_get(*g, settings, cli.json, io);
    if (const auto* r = std::get_if<Resume>(&cli.command)) return run_resume(*r, settings, cli.json, io);
    return not_in_this_build(cli.command.index());
}

}  // namespace kzo::cli
