/*
 * Keeps one process-wide copy of the torrent settings, replaced and copied out under a mutex so
 * that no reader sees a half-written value.
 */
#include "cli/torrent_settings.hpp"

#include <mutex>

namespace kzo::cli {

namespace {

std::mutex settings_mutex;
CliTorrentSettings current_settings;

}  // namespace

void set_cli_torrent_settings(CliTorrentSettings settings) {
    std::lock_guard lock(settings_mutex);
    current_settings = std::move(settings);
}

CliTorrentSettings cli_torrent_settings() {
    std::lock_guard lock(settings_mutex);
    return current_settings;
}

}  // namespace kzo::cli
