#include "app/window/dialogs/rss/rss_window.hpp"

#include <array>

#include "app/core/view/torrents.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tab_strip.hpp"

namespace kzo::window {

namespace {

// The two tabs laid out by their English captions from x 12; the strip lays out a translation itself.
std::array<TabSpec, 2> tab_specs(Ui& ui) {
    static constexpr std::array<std::string_view, 2> kCaptions{"Feeds", "Download rules"};
    const std::array<std::string, 2> english{std::string(kCaptions[0]), std::string(kCaptions[1])};
    const std::vector<TabPlace> places = tab_layout(ui, english, 12, 748);
    std::array<TabSpec, 2> specs;
    for (std::size_t i = 0; i < specs.size(); ++i)
        specs[i] = {kCaptions[i], places[i].left - 2, places[i].right + 2, places[i].left, places[i].right};
    return specs;
}

Id state_key() {
    return Id::of(kRssId).with("state");
}

// The newest request for the window: whether it asks for the rules tab; none without one.
std::optional<bool> take_request(WindowsState& windows) {
    std::optional<bool> rules;
    std::erase_if(windows.waiting, [&](const app::WindowRequest& r) {
        if (r.kind != app::WindowKind::Rss) return false;
        rules = r.name == "rules";
        return true;
    });
    return rules;
}

void carry_out(WindowModel& door, Ui& root, RssPageAction& action) {
    using K = RssPageAction::Kind;
    switch (action.kind) {
        case K::None:
            break;
        case K::Fetch:
            door.feeds().read_feeds(action.feeds);
            break;
        case K::Download:
            // The Add torrent window reads the link: a web address's .torrent is fetched with the connection
            // settings, a magnet link is looked up.
            open_add_torrent(door, root, std::move(action.link));
            break;
    }
}

}  // namespace

RssWindowState new_rss_window_state(const model::RssStore& store, bool rules_tab) {
    const app::RssOpening opening = app::rss_state(store, rules_tab);
    RssWindowState s;
    s.feeds.selected = opening.feed;
    s.rules.selected = opening.rule;
    s.minutes = opening.minutes;
    s.tab = opening.rules_tab ? 1 : 0;
    return s;
}

bool rss_window(Ui& ui, RssWindowState& s, Vec2 o, const model::RssStore& store, const FeedReadings& readings,
                const RssEditor& edit, RssPageAction& action) {
    const bool escape = escape_pressed(ui.ctx());
    MirrorScope span(o.x, o.x + kRssWidth);
    const std::array<TabSpec, 2> tabs = tab_specs(ui);
    const Rect strip{{o.x + 10, o.y + 8}, {o.x + 752, o.y + 454}};
    if (auto picked = tab_strip(ui, o, mirror(strip), tabs, s.tab)) s.tab = *picked;
    action =
        s.tab == 1 ? rss_rules_page(ui, s, o, store, edit) : rss_feeds_page(ui, s, o, store, readings, edit);
    const Rect close{{o.x + 663, o.y + 466}, {o.x + 750, o.y + 487}};
    const bool closed = push_button(ui, close, i18n::translate("Close"), ButtonKind::Normal, false).clicked();
    return closed || escape;
}

void rss_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    auto& open = ctx.memory().get_or<std::optional<RssWindowState>>(state_key());
    const model::RssStore* store = door.feeds().rss_store();
    // Without a store (a program that serves no feeds) the request waits as for any window not built.
    if (!store) return;
    // Asked again while open, the window keeps its state and tab.
    if (const std::optional<bool> rules = take_request(windows); rules && !open) {
        open = new_rss_window_state(*store, *rules);
        ctx.request_repaint();
    }
    if (!open) return;
    RssWindowState& s = *open;
    const FeedReadings readings{door.feeds().feeds_being_read(), door.feeds().feed_failures()};
    RssPageAction action;
    const RssEditor edit = [&door](const app::RssEdit& change) { return door.feeds().edit_rss(change); };
    const Vec2 size{kRssWidth, kRssHeight};
    SecondaryWindow w{kRssId, native_bidi_text(i18n::translate("RSS feeds")), size};
    w.minimize = true;
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return rss_window(ui, s, {x, y}, *store, readings, edit, action);
        },
        [](bool close) { return close; });
    if (frame.kept) return;
    if (frame.closed || frame.result) {
        // The frame's action is dropped (its edits are carried out already); the store is saved whenever the
        // window closes.
        ctx.memory().get_or<std::optional<RssWindowState>>(state_key()).reset();
        ctx.request_repaint();
        door.feeds().save_rss_store();
        return;
    }
    carry_out(door, root, action);
}

}  // namespace kzo::window
