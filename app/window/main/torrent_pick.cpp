#include "app/window/main/torrent_pick.hpp"

#include "i18n/translate.hpp"
#include "platform/log.hpp"
#include "platform/text.hpp"

namespace kzo::ui {

void start_torrent_file_pick(Ui& ui, host::ChooserRunner runner) {
    host::FileDialogRequest request =
        host::open_file_request(std::string(i18n::translate("Open torrent file")),
                                std::string(i18n::translate("Torrent files")), "torrent");
    host::start_file_dialog(ui, kTorrentFileKey, std::move(request), std::move(runner));
}

void add_picked_torrent(app::AppCore& app, const std::filesystem::path& picked) {
    log::info("kzo_ui::main", "open torrent file: " + platform::lossy_utf8(picked.string()));
    app::TorrentRequest request;
    request.torrent_file = picked;
    request.show_failure = true;
    // The window's own command: a debrid account may take the torrent.
    if (app.settings->debrid_on && app.settings->debrid_torrents) {
        app::TorrentRequest debrid = request;
        debrid.debrid_only = true;
        if (app.services->add_torrent_request(app, std::move(debrid))) return;
    }
    if (app.services->add_torrent_request(app, std::move(request))) return;
    app.tick.pending_notice =
        app::Notice{std::string(i18n::translate("Open torrent file")),
                    std::string(i18n::translate("This program has no torrent session."))};
    if (app.face) app.face->request_repaint();
}

void take_torrent_file_pick(app::AppCore& app, Ui& ui) {
    if (const auto picked = host::take_pick_answer(ui, kTorrentFileKey)) add_picked_torrent(app, *picked);
}

}  // namespace kzo::ui
