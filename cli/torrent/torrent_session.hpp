#pragma once
// The command line's own torrent session: a fresh folder in the system's temporary folder, started with the
// torrent settings it is handed and removed when the command ends (also on SIGINT and SIGTERM).

#include <chrono>
#include <csignal>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_io.hpp"
#include "cli/torrent_settings.hpp"
#include "torrent/session.hpp"

namespace kzo::cli {

// Owns the session and its folder; the folder goes when this goes. SIGINT and SIGTERM are caught from its
// making on, before there is a folder: one that comes before the folder and the session are handed in waits
// for them. Blocking them in the command's thread alone did not hold them: a thread started earlier (the
// launcher's watch) took them under the default action, and the folder stayed.
class CliTorrentRun {
  public:
    CliTorrentRun();
    CliTorrentRun(CliTorrentRun&&) = delete;
    ~CliTorrentRun();
    // The folder is handed in as soon as it is made, the session once it has started.
    void take_folder(std::filesystem::path folder) { folder_ = std::move(folder); }
    void take_session(torrent::SessionPtr session);
    torrent::TorrentSession& session() { return *session_; }
    const std::filesystem::path& folder() const { return folder_; }
    // The orderly stop: every torrent paused and written, the engine stopped.
    void stop();

  private:
    std::filesystem::path folder_;
    torrent::SessionPtr session_;
    std::thread signals_;
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
    bool caught_ = false;
};

// A session with `settings`, bound to `adapter` when there is one (read as `get` reads it: a missing one
// stops the command).
std::expected<std::unique_ptr<CliTorrentRun>, CommandFailure> start_cli_torrents(
    const CliTorrentSettings& settings, const std::optional<std::string>& adapter);

// A trimmed text starting "magnet:?" (any case) is a magnet link; anything else is a .torrent file's path.
std::expected<torrent::TorrentSource, CommandFailure> torrent_source_from_arg(const std::string& text);

}  // namespace kzo::cli
