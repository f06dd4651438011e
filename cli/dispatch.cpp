/*
 * Carries a parsed command to the code that runs it. The two run_cli overloads here pass
 * run_cli_command as the handler to a four-argument run_cli; the handler finds which alternative
 * the command variant holds and returns the outcome of that alternative's function. Queue, add and
 * api commands go out as automation requests, torrent commands go through a table that may be
 * absent, and download, helper and media commands go to functions given the settings or network
 * they need.
 */
#include "cli/dispatch.hpp"

#include "cli/automation.hpp"
#include "cli/command_settings.hpp"
#include "cli/download_commands.hpp"
#include "cli/helper_commands.hpp"
#include "cli/media_commands.hpp"
#include "cli/runner.hpp"
#include "cli/torrent/torrent_commands.hpp"
#include "cli/video_commands.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::cli {
namespace {

// A torrent command through the program's table; without it, the command is one this build lacks, and the
// error output says why the table is missing.
CommandOutcome run_torrent_command(const CliCommand& c, const CommandSettings& settings, bool json,
                                   CommandIo& io) {
    const auto table = torrent_commands();
    if (!table) {
        io.err << "torrent commands: " << table.error() << '\n';
        // The refusal is the same as for a command without a handler and carries the position of
        // the held alternative in the variant.
        return not_in_this_build(c.index());
    }
    if (auto* t = std::get_if<TorrentCreate>(&c)) return (*table)->create(*t, json, io);
    if (auto* t = std::get_if<TorrentInfo>(&c)) return (*table)->info(*t, settings, json, io);
    // With the other two types ruled out, this is TorrentGet, since the caller sends just these
    // three types here; std::get would throw std::bad_variant_access on another one.
    return (*table)->get(std::get<TorrentGet>(c), settings, json, io);
}

}  // namespace

// A variant holds one alternative at a time, so at most one branch applies and their order does
// not change the result.
CommandOutcome run_cli_command(const Cli& cli, const CommandSettings& settings, CommandIo& io) {
    const CliCommand& c = cli.command;
    if (std::holds_alternative<Get>(c) || std::holds_alternative<Resume>(c))
        return run_download_command(cli, settings, io);
    if (auto* s = std::get_if<Status>(&c)) return print_status(*s, io);
    if (auto* p = std::get_if<Pause>(&c)) return send_download_action("pause", p->ids, io);
    if (auto* p = std::get_if<Start>(&c)) return send_download_action("start", p->ids, io);
    if (auto* p = std::get_if<Remove>(&c)) return send_download_action("remove", p->ids, io);
    if (auto* p = std::get_if<Delete>(&c)) return send_download_action("delete", p->ids, io);
    if (auto* a = std::get_if<Add>(&c)) {
        // A request that cannot be built ends the command here, with the builder's error moved
        // into the outcome and send_automation_request not called.
        auto request = build_add_request(*a, io);
        if (!request) return std::unexpected(std::move(request.error()));
        return send_automation_request(*request, io);
    }
    if (auto* q = std::get_if<StartQueue>(&c))
        return send_automation_request(queue_request("start_queue", q->queue, q->name), io);
    if (auto* q = std::get_if<StopQueue>(&c))
        return send_automation_request(queue_request("stop_queue", q->queue, q->name), io);
    if (std::holds_alternative<Pair>(c)) return send_pair_request(cli.json, io);
    if (auto* a = std::get_if<Api>(&c)) {
        ipc::IpcRequest r;
        // Only the exact text `on` gives true; `off`, like any other text, gives false.
        r.api = a->state == "on";
        return send_automation_request(r, io);
    }
    if (std::holds_alternative<TorrentCreate>(c) || std::holds_alternative<TorrentInfo>(c) ||
        std::holds_alternative<TorrentGet>(c))
        return run_torrent_command(c, settings, cli.json, io);
    const CliNetwork& network = settings.network;
    // The four install commands share one function and are told apart by its first argument, so
    // each number has to stay matched to its type.
    if (auto* h = std::get_if<InstallYtdlp>(&c))
        return run_install_helper(2, h->proxy, network, cli.json, io);
    if (auto* h = std::get_if<InstallFfmpeg>(&c))
        return run_install_helper(3, h->proxy, network, cli.json, io);
    if (auto* h = std::get_if<InstallGalleryDl>(&c))
        return run_install_helper(4, h->proxy, network, cli.json, io);
    if (auto* h = std::get_if<InstallJsRuntime>(&c))
        return run_install_helper(5, h->proxy, network, cli.json, io);
    if (auto* h = std::get_if<UpdateHelpers>(&c)) return run_update_helpers(h->proxy, network, cli.json, io);
    if (auto* g = std::get_if<GalleryGet>(&c)) return run_gallery_get(*g, settings, cli.json, io);
    if (auto* p = std::get_if<PlaylistInfo>(&c)) return run_playlist_info(*p, settings, cli.json, io);
    if (auto* p = std::get_if<PlaylistGet>(&c))
        return run_playlist_get(*p, settings, cli.json, io, run_playlist_video);
    if (auto* v = std::get_if<VideoInfo>(&c)) return run_video_info(*v, settings, cli.json, io);
    if (auto* v = std::get_if<VideoGet>(&c)) return run_video_get(*v, settings, cli.json, io);
    // Every subcommand has its handler above; one added later is refused until it has its own.
    return not_in_this_build(c.index());
}

// Here rather than beside the runner, so that a program linking only some commands links none of the rest.
int run_cli(const std::vector<std::string>& arguments, const CliContext& context, CommandIo& io) {
    // Parses first and then takes the same path as the overload below, so both end in
    // run_cli_command.
    return run_cli(parse_command_line(arguments), context, io, run_cli_command);
}

int run_cli(const ParsedCommandLine& cli, const CliContext& context, CommandIo& io) {
    return run_cli(cli, context, io, run_cli_command);
}

}  // namespace kzo::cli
