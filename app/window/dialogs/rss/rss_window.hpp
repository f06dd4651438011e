#pragma once
// The RSS feeds window (id "rss", 760 x 500 points): the Feeds tab, where feeds are added by their address,
// read again, removed and their articles handed on as torrents, and the Download rules tab, where the rules
// are edited with a preview of what each takes among the stored articles. There is no OK or Cancel: the tabs
// read the core's RSS store and send each change as an edit, which the core carries out and saves at once,
// and hand back what is to follow (feed reads, an Add torrent window), which the window's step carries out
// after the frame; closing saves. The RssFeeds command's request opens it (on the rules tab when its name is
// "rules"); its state lives in the context's memory while it is open.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/view/jobs.hpp"
#include "app/core/view/torrents.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "model/rss_store.hpp"
#include "ui/core/context.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/kit/lists/row_list.hpp"

namespace kzo::window {

inline constexpr std::string_view kRssId = "rss";
inline constexpr float kRssWidth = 760;   // pt
inline constexpr float kRssHeight = 500;  // pt

struct RssWindowState {
    RowListState feeds, articles;             // the Feeds tab
    RowListState rules, rule_feeds, preview;  // the Download rules tab
    std::string address;
    std::string minutes;
    std::optional<std::string_view> add_error;  // the catalogue source, translated as the line is drawn
    std::size_t tab = 0;                        // 0 "Feeds", 1 "Download rules"
    // The rule whose "..." opened the folder chooser: the chosen folder goes to it, whichever is selected
    // by then. The chooser is the desktop's unless a test gives one.
    std::optional<std::uint64_t> folder_rule;
    host::ChooserRunner chooser;
};

// What the door tells of the feeds beside their store, read once a frame.
struct FeedReadings {
    std::set<std::uint64_t> being_read;
    std::map<std::uint64_t, app::JobFailure> failures;  // of the feeds whose last reading failed
};

// Where the tabs send their edits (the door's edit_rss in the program); what the edit answered, once carried
// out, at once.
using RssEditor = std::function<app::RssEditAnswer(const app::RssEdit&)>;

// What a tab hands back after a frame.
struct RssPageAction {
    enum class Kind : std::uint8_t { None, Fetch, Download };
    Kind kind = Kind::None;
    std::vector<std::uint64_t> feeds;  // Fetch
    std::string link;                  // Download
    bool operator==(const RssPageAction&) const = default;
};

// The state the window opens with, from the store.
RssWindowState new_rss_window_state(const model::RssStore& store, bool rules_tab);

// The tabs, one frame each at the content origin; they read the store and send their changes to `edit`.
RssPageAction rss_feeds_page(Ui& ui, RssWindowState& state, Vec2 origin, const model::RssStore& store,
                             const FeedReadings& readings, const RssEditor& edit);
RssPageAction rss_rules_page(Ui& ui, RssWindowState& state, Vec2 origin, const model::RssStore& store,
                             const RssEditor& edit);

// One frame of the whole body; true when it is to close ("Close" or Escape). `action` takes the tab's.
bool rss_window(Ui& ui, RssWindowState& state, Vec2 origin, const model::RssStore& store,
                const FeedReadings& readings, const RssEditor& edit, RssPageAction& action);

// The window's step of the main window's frame.
void rss_window_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
