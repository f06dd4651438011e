/*
 * Runs the pick of a torrent file over several frames: one call starts the dialog under a key, and
 * a later call takes the answer under that same key and passes the path, as UTF-8 text, to the Add
 * torrent window.
 */
#include "app/window/main/torrent_pick.hpp"

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::window {

void start_torrent_file_pick(Ui& ui, host::ChooserRunner runner) {
    host::FileDialogRequest request =
        host::open_file_request(std::string(i18n::translate("Open torrent file")),
                                std::string(i18n::translate("Torrent files")), "torrent");
    host::start_file_dialog(ui, kTorrentFileKey, std::move(request), std::move(runner));
}

void add_picked_torrent(WindowModel& door, Ui& ui, const std::filesystem::path& picked) {
    log::info("kzo_ui::main", "open torrent file: " + platform::lossy_utf8(picked.string()));
    open_add_torrent(door, ui, platform::lossy_utf8(picked.string()));
}

void take_torrent_file_pick(WindowModel& door, Ui& ui) {
    // Without an answer nothing happens, so a frame can ask again at no cost.
    if (const auto picked = host::take_pick_answer(ui, kTorrentFileKey))
        add_picked_torrent(door, ui, *picked);
}

}  // namespace kzo::window
