/*
 * Makes a torrent from a file or folder, writes it to the named output and reports its info hash,
 * and gathers this command and the two session commands into the table callers reach them through.
 * Each step of the creation returns its failure at once, so a hash is printed only after the write
 * succeeded.
 */
#include "cli/torrent/torrent_commands.hpp"

#include "cli/download_progress.hpp"
#include "i18n/io_error_text.hpp"
#include "platform/files/fs_helpers.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::cli {

CommandOutcome run_torrent_create(const TorrentCreate& command, bool json, CommandIo& io) {
    auto made = torrent::make_torrent_of(command.path);
    if (!made) return std::unexpected(CommandFailure::ordinary(torrent::make_failure_text(made.error())));
    // Written straight to the file the user named: a failure is the system's own words about it.
    if (auto written = platform::write_text_file(command.output, made->bytes); !written)
        return std::unexpected(CommandFailure::ordinary(i18n::io_error_text(written.error())));
    if (json) {
        auto path = path_json_value(command.output);
        if (!path) return std::unexpected(std::move(path.error()));
        print_json_line(io.out,
                        json::Value::object({{"info_hash", json::Value(made->info_hash)}, {"path", *path}}));
    } else {
        io.out << made->info_hash << "  " << command.output.string() << '\n' << std::flush;
    }
    return {};
}

const TorrentCommandTable& linked_torrent_commands() {
    // Built at compile time and never changed, so the returned reference stays valid for the whole
    // run.
    static constexpr TorrentCommandTable table{run_torrent_create, run_torrent_info, run_torrent_get};
    return table;
}

}  // namespace kzo::cli
