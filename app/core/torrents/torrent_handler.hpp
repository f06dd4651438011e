#pragma once
// Whether this program opens magnet links and .torrent files: settled once on the first run (the older
// setting, else what the desktop opens .torrent files with now; off in the off-screen test mode), renewed
// at each start while on (the entry only, so a default the user picked later stays first), and followed
// when the user changes it in the Torrent settings: turned on while other programs stay the desktop's
// default, a notice names them. The desktop's side (xdg-mime, the entry) comes in as a desk, which tests
// replace. The first settle and a change made in the window run on owned threads: xdg-mime may take
// seconds, and the window never waits for it; the settled choice is taken on the owning thread, a change's
// notice arrives as a worker notice.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ports/app_face.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "model/settings.hpp"

namespace kzo::app {

inline constexpr std::string_view kOtherTorrentApps =
    "Your desktop still opens magnet links or .torrent files with {apps}. Choose Kivo Download Manager as "
    "the default for them in your desktop's settings.";

struct HandlerDesk {
    bool offscreen = false;
    // Whether the desktop opens .torrent files with this program now.
    std::function<bool()> opens_torrents_with_us;
    // Registers (the entry, and the default when `make_default`) or unregisters.
    std::function<void(bool on, bool make_default)> register_handlers;
    // The other programs the desktop opens magnet links or .torrent files with.
    std::function<std::vector<std::string>()> other_defaults;
};

// The desktop's own, through platform/link_handlers; off-screen, the other programs are read from
// KZO_TEST_TORRENT_DEFAULTS (names split at ";") and nothing is registered.
HandlerDesk desktop_handler_desk();

// The first frame's work: an unsettled choice settled (logged; true when the settings changed), then the
// entry renewed while on.
bool settle_torrent_handler(model::Settings& settings, const HandlerDesk& desk);
// Its desktop part, which may wait seconds for xdg-mime and so runs beside the window: an unsettled
// `handler` decided (the older `associations`, else whether the desktop opens .torrent files with this
// program now), then the entry renewed while on. The decided choice; none when it was settled already.
std::optional<bool> settle_on_desk(std::optional<bool> handler, bool associations, const HandlerDesk& desk);
// That answer taken into the settings on the owning thread (logged), unless a choice was made meanwhile;
// true when they changed.
bool take_settled_handler(model::Settings& settings, std::optional<bool> decided);

// A changed choice registered or unregisters; turned on, the notice naming the other programs, if any.
std::optional<Notice> follow_torrent_handler(bool on, const HandlerDesk& desk);

// The same on a thread of `threads`, its notice posted as a worker notice; false (logged) when no thread
// could start.
bool start_following_torrent_handler(OwnedThreads& threads, bool on, HandlerDesk desk);

}  // namespace kzo::app
