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

#include "cli/dispatch.hpp"
#include "cli/torrent_settings.hpp"
#include "torrent/session.hpp"

namespace kzo::cli {

// Owns the session and its folder; the folder goes when this goes.
class CliTorrentRun {
  public:
    CliTorrentRun(std::filesystem::path folder, torrent::SessionPtr session);
    CliTorrentRun(CliTorrentRun&&) = delete;
    ~CliTorrentRun();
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
};

// A session with `settings`, bound to `adapter` when there is one (read as `get` reads it: a missing one
// stops the command).
std::expected<std::unique_ptr<CliTorrentRun>, CommandFailure> start_cli_torrents(
    const CliTorrentSettings& settings, const std::optional<std::string>& adapter);

// A trimmed text starting "magnet:?" (any case) is a magnet link; anything else is a .torrent file's path.
std::expected<torrent::TorrentSource, CommandFailure> torrent_source_from_arg(const std::string& text);

}  // namespace kzo::cli
