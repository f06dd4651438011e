/*
 * Works out whether the desktop hands magnet links and .torrent files to this program, and turns
 * the answer into a setting, a registration or a notice. The settle and follow functions reach the
 * desktop only through the functions of a HandlerDesk, while the helpers at the top serve the real
 * one. Settling has two halves: settle_on_desk asks and registers but leaves the settings alone,
 * and take_settled_handler writes the decision into them. Following registers first and asks for
 * the other defaults afterwards, so the names it reports are those left after the change.
 */
#include "app/core/torrents/torrent_handler.hpp"

#include <algorithm>

#include "app/core/intake/upkeep/worker_notices.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/desktop/desktop_entry.hpp"
#include "platform/desktop/link_handlers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::torrents";

// Where a desktop id's entry lies: the user's applications first, then the system's.
std::optional<fs::path> entry_of(const std::string& id) {
    std::vector<fs::path> folders;
    if (auto home = platform::user_data_home()) folders.push_back(*home / "applications");
    const std::string dirs = platform::env_var("XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
    // Empty pieces are skipped: "/a::/b" adds /a/applications and /b/applications. The first min
    // turns "no colon found" into the length of the rest, and the second keeps the last step from
    // removing more than is left.
    for (std::string_view rest = dirs; !rest.empty();) {
        const std::size_t end = std::min(rest.find(':'), rest.size());
        if (end > 0) folders.push_back(fs::path(std::string(rest.substr(0, end))) / "applications");
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    // Folder order decides, as the first hit wins. With the error code a folder that cannot be
    // examined counts as having no entry instead of throwing.
    for (const fs::path& folder : folders)
        if (std::error_code ec; fs::exists(folder / id, ec)) return folder / id;
    return std::nullopt;
}

// Judges by the program the entry starts, not by its id, so an entry under another id still counts
// as this program. When the program's path or the entry is unknown the answer is false.
bool runs_us(const std::string& id) {
    const std::optional<fs::path> self = platform::program_path();
    const std::optional<fs::path> entry = entry_of(id);
    return self && entry && platform::entry_runs_program(*entry, *self);
}

std::vector<std::string> split_names(std::string_view text) {
    std::vector<std::string> names;
    for (;;) {
        const std::size_t end = text.find(';');
        // The piece is taken before the end test, so the text after the last ";" is a name too:
        // "A;B" gives A and B.
        names.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) return names;
        text.remove_prefix(end + 1);
    }
}

std::vector<std::string> desktop_other_defaults() {
    std::vector<std::string> names;
    for (std::string_view type : {platform::kMagnetType, platform::kTorrentType}) {
        const std::optional<std::string> id = platform::default_handler(type);
        if (!id || *id == platform::kLinkHandlerId || runs_us(*id)) continue;
        // The id stands in as the name when the entry is not found, cannot be read or has no name.
        std::string name = *id;
        if (auto entry = entry_of(*id))
            if (auto read = platform::read_desktop_entry(*entry); read && !read->name.empty())
                name = read->name;
        // A program that is the default for both types is named once; names differing only in
        // ASCII case count as the same.
        if (std::ranges::none_of(names, [&](const std::string& n) {
                return platform::to_ascii_lower(n) == platform::to_ascii_lower(name);
            }))
            names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

HandlerDesk desktop_handler_desk() {
    HandlerDesk desk;
    desk.offscreen = platform::offscreen_test_mode_now();
    if (desk.offscreen) {
        desk.opens_torrents_with_us = [] { return false; };
        desk.register_handlers = [](bool, bool) {};
        desk.other_defaults = [] {
            return split_names(platform::test_hook("KZO_TEST_TORRENT_DEFAULTS").value_or(""));
        };
        return desk;
    }
    desk.opens_torrents_with_us = [] {
        const std::optional<std::string> id = platform::default_handler(platform::kTorrentType);
        return id && runs_us(*id);
    };
    desk.register_handlers = [](bool on, bool make_default) {
        const std::optional<fs::path> self = platform::program_path();
        const std::optional<platform::LinkHandlerPlaces> places = platform::link_handler_places();
        if (!self || !places) return;
        // The returned value is the reason for a failure. It is only logged, so callers do not
        // learn of it.
        if (auto failed = platform::register_link_handlers(on, *self, *places, make_default))
            log::warn(kLogTarget, "torrents: the link handler could not be " +
                                      std::string(on ? "registered: " : "removed: ") + *failed);
    };
    desk.other_defaults = desktop_other_defaults;
    return desk;
}

std::optional<bool> settle_on_desk(std::optional<bool> handler, bool associations, const HandlerDesk& desk) {
    std::optional<bool> decided;
    // The desktop is asked only when no choice is stored and the older setting is off. With
    // `handler` unset, `associations` false and the desktop already using this program, `decided`
    // becomes true and the next line registers the entry. A stored false gives no decision and no
    // registration.
    if (!handler) decided = associations || (!desk.offscreen && desk.opens_torrents_with_us());
    if (handler.value_or(decided.value_or(false)) && !desk.offscreen) desk.register_handlers(true, false);
    return decided;
}

bool take_settled_handler(model::Settings& settings, std::optional<bool> decided) {
    // A stored false is a choice as well: the test is whether the optional holds a value, not what
    // it holds.
    if (!decided || settings.torrent_handler) return false;
    settings.torrent_handler = *decided;
    log::info(kLogTarget, std::string("torrents: Open magnet links and .torrent files with KZO settled ") +
                              (*decided ? "on" : "off"));
    return true;
}

bool settle_torrent_handler(model::Settings& settings, const HandlerDesk& desk) {
    return take_settled_handler(
        settings, settle_on_desk(settings.torrent_handler, settings.torrent_associations, desk));
}

std::optional<Notice> follow_torrent_handler(bool on, const HandlerDesk& desk) {
    if (!desk.offscreen) desk.register_handlers(on, true);
    if (!on) return std::nullopt;
    const std::vector<std::string> others = desk.other_defaults();
    if (others.empty()) return std::nullopt;
    std::string joined;
    for (const std::string& name : others) joined += (joined.empty() ? "" : ", ") + name;
    log::info(kLogTarget, "torrents: the desktop opens magnet links or .torrent files with " + joined);
    // The isolate keeps names in a right-to-left script from reordering the sentence around them.
    return Notice{"Torrent settings",
                  notice_message(kOtherTorrentApps, {{"apps", i18n::isolate_text(i18n::kFsi, joined)}})};
}

bool start_following_torrent_handler(OwnedThreads& threads, bool on, HandlerDesk desk) {
    // The thread owns its copy of the desk and the choice, so nothing of the caller's needs to
    // outlive this call.
    auto started = threads.start("handlers", [on, desk = std::move(desk)] {
        if (std::optional<Notice> notice = follow_torrent_handler(on, desk))
            post_worker_notice(std::move(*notice));
    });
    if (started) return true;
    log::warn(kLogTarget, "torrents: no thread to follow the link handler choice on: " +
                              platform::thread_start_failure_text(started.error()));
    return false;
}

}  // namespace kzo::app
