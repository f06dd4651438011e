// The names that open a window with prepared content, and the main window's own menus and states.

#include <algorithm>
#include <array>

#include "app/core/view/links.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/setup/setup_window.hpp"
#include "app/window/door/running_figures.hpp"
#include "app/window/main/drops/file_results.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/list_host.hpp"
#include "app/window/main/looks/theme_adding.hpp"
#include "app/window/main/main_menus.hpp"
#include "app/window/main/names/window_name_entries.hpp"
#include "app/window/main/samples/window_samples.hpp"
#include "app/window/main/window_showing.hpp"
#include "crash/crash_test.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/translate.hpp"
#include "model/item.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;

// The ids in the order and with the filtering of the list on screen, so that row numbers and "the
// first row" mean what the user sees. The first and last items of a NameCall follow the stored
// order instead and may be other downloads.
std::vector<std::uint64_t> shown_downloads(const NameCall& c) {
    const app::ListState& list = c.door.list();
    const app::ListInput input{list.items(), list.queues(), c.window.layout.view, {}, &list.live_side};
    return app::visible_download_ids(input, c.door.list_view());
}

// Focus and anchor move along with the selection, so neither still points at a row chosen earlier.
void select_only(WindowModel& door, std::uint64_t id) {
    app::Selection& selection = door.selection();
    selection.selected = {id};
    selection.focus = id;
    selection.anchor = id;
}

void select(NameCall& c) {
    if (c.argument == "all") {
        c.door.run(app::Command::plain(K::SelectAll));
        return;
    }
    if (c.argument == "none") {
        // Clears the selected set alone; focus and anchor keep their values.
        c.door.selection().selected.clear();
        return;
    }
    const std::optional<std::uint64_t> n = read_unsigned(c.argument);
    const std::vector<std::uint64_t> shown = shown_downloads(c);
    // Rows count from 1: "select:3" takes shown[2]. Zero, a number past the last row and text that
    // is no number leave the selection as it was. Testing for zero first also keeps the
    // subtraction below from wrapping round.
    if (!n || *n == 0 || *n > shown.size()) return;
    select_only(c.door, shown[*n - 1]);
}

// Opens the row menu at a fixed point, in one of three ways: "blank" on no row, "all" on the first
// shown row with everything selected, and any other argument on one download chosen below, which
// becomes the selection.
void context(NameCall& c) {
    constexpr Vec2 kAt{360, 220};
    if (c.argument == "blank") {
        open_row_menu(c.window, c.root, std::nullopt, kAt);
        return;
    }
    if (c.argument == "all") {
        c.door.run(app::Command::plain(K::SelectAll));
        const std::vector<std::uint64_t> shown = shown_downloads(c);
        // With no row there is no menu to open. open_row_menu, which closes the bar's menu
        // otherwise, is not reached, so that is done here by hand.
        if (shown.empty()) {
            c.window.layout.open_menu.reset();
            return;
        }
        open_row_menu(c.window, c.root, shown.front(), kAt);
        return;
    }
    const model::Item* on = latest_finished_archive(c.door.list().items());
    // The last stored download stands in when no finished archive is found; it is null when the
    // list is empty.
    if (on == nullptr) on = c.last;
    if (on == nullptr) {
        c.window.layout.open_menu.reset();
        return;
    }
    select_only(c.door, on->id);
    open_row_menu(c.window, c.root, on->id, kAt);
}

// The labels must equal those of the menu entries character for character, the "&" of an access
// key included, because open_named_submenu compares them as they are. An unknown word gives an
// empty label, and the menu then opens without a submenu.
std::string_view submenu_label(std::string_view word) {
    if (word == "theme") return "Theme";
    if (word == "draw") return "Draw with";
    if (word == "size") return "&Interface size";
    if (word == "font") return "&Font";
    return {};
}

// A menu of the menu bar, with one of its submenus when the word names one.
void menu_bar_menu(NameCall& c) {
    LayoutState& s = c.window.layout;
    s.context_menu.reset();
    // For "menu:1:font" the argument is "1:font": the number picks menu 1, whose popup is
    // "menu-1", and "font" picks the submenu "&Font". A first word that is no number counts as 0.
    const TwoWords words = split_two_words(c.argument);
    // The bar has five menus: a number past them is the last one, as the menus themselves take it.
    const std::size_t n = std::min<std::uint64_t>(read_unsigned(words.first).value_or(0), kMenuTitles - 1);
    s.open_menu = n;
    const std::string popup = "menu-" + std::to_string(n);
    start_menu_keyboard(c.root.ctx(), popup);
    if (const std::string_view label = submenu_label(words.second); !label.empty())
        (void)open_named_submenu(c.root, popup, build_menus(c.door, s, n).entries, label);
    c.root.ctx().request_repaint();
}

void menu(NameCall& c) {
    // A leading digit asks for the menu bar, and so does an empty list, as there is no row to open
    // a menu on. Otherwise the first stored download gets its row menu, whatever the argument
    // says.
    const bool digit = !c.argument.empty() && c.argument.front() >= '0' && c.argument.front() <= '9';
    if (c.first == nullptr || digit) {
        menu_bar_menu(c);
        return;
    }
    select_only(c.door, c.first->id);
    open_row_menu(c.window, c.root, c.first->id, {240, 150});
    if (c.argument != "torrent") return;
    // Kept in a local so that its entries outlive the call below. That call comes after
    // open_row_menu because the popup's name is made from the serial raised there.
    const MainMenu row = row_menu(c.door, c.first->id);
    (void)open_named_submenu(c.root, context_menu_name(c.window.layout.context_menu_epoch), row.entries,
                             "Torrent");
}

void zip_preview(NameCall& c) {
    // Text that is no number counts as 0 rows. The same number goes into the frame state and into
    // the request, so the two have to change together.
    const std::uint64_t n = read_unsigned(c.argument).value_or(0);
    c.window.frame.named.zip_preview = n;
    // The last ask wins: its number of rows ticked goes with the request the File Info windows serve.
    std::erase_if(c.window.frame.windows.waiting,
                  [](const app::WindowRequest& r) { return r.kind == app::WindowKind::ZipPreview; });
    keep_window_request(c.window.frame.windows, app::WindowRequest{app::WindowKind::ZipPreview, n});
}

// Collects the ids of all downloads that are not running and removes them in one call. The ids are
// gathered first, so the walk is over before the list changes. When every download is running, or
// there is none, nothing is asked.
void delete_files(NameCall& c) {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id : all_download_ids(c.door.list().items()))
        if (!c.door.is_running(id)) ids.push_back(id);
    if (!ids.empty()) c.door.main_window().remove_downloads(std::move(ids), true);
}

void redownload(NameCall& c) {
    if (c.first != nullptr) c.door.run(app::Command::plain(K::Redownload), c.first->id);
}

void import_list(NameCall& c) {
    if (!c.argument.empty())
        start_list_import(c.door, c.window.layout.imports, std::filesystem::path(c.argument));
}

void theme_add(NameCall& c) {
    if (!c.argument.empty()) add_theme_file(c.door, std::filesystem::path(c.argument));
}

void font(NameCall& c) {
    // Without a path the font stays as it is, so this name cannot clear the setting.
    if (c.argument.empty()) return;
    c.door.change_settings([&](model::Settings& s) { s.interface_font = std::filesystem::path(c.argument); });
}

void tray(NameCall& c) {
    hide_main_to_tray(c.window, c.root);
}

void minimized(NameCall& c) {
    c.root.ctx().command(Context::root(), window_command(WindowCommand::Minimize));
}

void crash_test(NameCall& c) {
    crash::run_crash_test(c.argument);
}

// Six links of one page on a documentation domain: three volumes of one archive from its download host,
// and three files of the page's own folder.
std::vector<app::FoundLink> grabber_sample_links() {
    constexpr std::string_view kPage = "https://example.com/files/";
    struct Sample {
        std::string_view address;
        std::optional<std::uint64_t> size;
    };
    // The size in the type has to follow the rows: with a row taken out and the 6 left, the array
    // would end in an entry with an empty address. One volume has no size, which gives the list a
    // link of unknown size beside the known ones.
    constexpr std::array<Sample, 6> kSamples{{
        {"https://dl.example.com/files/holiday.part1.rar", 1610612736},
        {"https://dl.example.com/files/holiday.part2.rar", 1610612736},
        {"https://dl.example.com/files/holiday.part3.rar", std::nullopt},
        {"https://example.com/files/manual.pdf", 2516582},
        {"https://example.com/files/setup.exe", 48234496},
        {"https://example.com/files/index.html", 18432},
    }};
    std::vector<app::FoundLink> links;
    for (const Sample& sample : kSamples) {
        app::FoundLink link;
        link.address = std::string(sample.address);
        link.size = sample.size;
        link.referer = std::string(kPage);
        links.push_back(std::move(link));
    }
    return links;
}

// The first call passes no links, the second passes the six samples under the same source text.
// The word "empty" stops after the first.
void grabber(NameCall& c) {
    const std::string source(i18n::translate("Links from the browser"));
    c.door.scheduler().open_link_grabber({}, source);
    if (c.argument != "empty") c.door.scheduler().open_link_grabber(grabber_sample_links(), source);
}

// A torrent's folder in the download folder that holds three of its files already.
void existing_files(NameCall& c) {
    const std::filesystem::path folder =
        c.door.main_window().category_folder(model::CategoryKind{}) / "Big Buck Bunny";
    // The count is simply stated in the request; no file is looked for or written here.
    c.window.frame.existing_files = ExistingFilesRequest{(folder / "big_buck_bunny_1080p.mkv").string(), 3};
}

// A word for the progress window: a page to open, also one hidden from the tab row, or a torrent tab under
// the details; true when it is one of them.
bool show_progress_word(app::ProgressWindowState& w, std::string_view word) {
    // A word's place in its array is the number stored in the window state: "limit" sets tab 1 and
    // "pieces" sets torrent tab 3. Both arrays must therefore keep the order of the tabs they
    // name.
    constexpr std::array<std::string_view, 3> kPages{"stats", "limit", "done"};
    constexpr std::array<std::string_view, 5> kTorrentTabs{"files", "peers", "trackers", "pieces", "general"};
    if (const auto* page = std::ranges::find(kPages, word); page != kPages.end()) {
        w.tab = static_cast<std::uint8_t>(page - kPages.begin());
        // A page hidden from the tab row is taken off the hidden list, so the tab now chosen is
        // also one that shows.
        std::erase(w.hidden_tabs, w.tab);
        return true;
    }
    if (const auto* tab = std::ranges::find(kTorrentTabs, word); tab != kTorrentTabs.end()) {
        w.torrent_tab = static_cast<std::uint8_t>(tab - kTorrentTabs.begin());
        w.details_shown = true;
        return true;
    }
    return false;
}

void progress(NameCall& c) {
    if (c.last == nullptr) return;
    c.door.main_window().sample_progress_window(c.last->id);
    bool shown = false;
    // show_progress_word stands left of the "or", so it runs for each window of this download even
    // after an earlier one took the word. The other way round, the later windows would be skipped.
    for (app::ProgressWindowState& w : c.door.progress().progress_windows())
        if (w.id == c.last->id) shown = show_progress_word(w, c.argument) || shown;
    // An empty argument also lands here, as it is none of the known words.
    if (!shown) sample_or_wait(c, "progress");
}

void properties_address(NameCall& c) {
    auto address = net::Url::parse(c.argument);
    if (c.first == nullptr || !address) return;
    // The download's current login is passed along with the new address. Nothing is applied when
    // the list is empty or the address does not parse.
    c.door.progress().apply_properties(app::address_only_change(
        *c.first, c.door.progress().download_login(c.first->id), std::move(*address)));
}

void properties_connection(NameCall& c) {
    if (c.first == nullptr) return;
    c.door.run(app::Command::plain(K::Properties), c.first->id);
    // The command comes first because the sample belongs to the window it opens; if that window
    // cannot take it yet, the name is kept as a waiting request.
    sample_or_wait(c, "properties-connection");
}

// The video page's samples, on its window once it is open.
void video_sample(NameCall& c) {
    c.door.run(app::Command::plain(K::VideoPage));
    // The entry's own name serves as the sample's name, so one function covers all the video rows.
    // A new row needs a sample registered under exactly the same name.
    sample_or_wait(c, c.name);
}

// The welcome window with its language and video helpers steps.
void setup(NameCall& c) {
    open_setup_sample(c.root.ctx(), c.door, c.argument);
}

// Windows whose states come with them: their samples wait for them.
void window_sample(NameCall& c) {
    sample_or_wait(c, c.name);
}

// find_entry searches the command table before this one, so a name present in both would never
// reach its row here.
constexpr std::array kPreparedEntries{
    NameEntry{"setup", setup},
    NameEntry{"helpers", window_sample},
    NameEntry{"gallery-helpers", window_sample},
    NameEntry{"extension", window_sample},
    NameEntry{"safari-steps", window_sample},
    NameEntry{"gallery", window_sample},
    NameEntry{"existing-files", existing_files},
    NameEntry{"grabber", grabber},
    NameEntry{"import", import_list},
    NameEntry{"theme-add", theme_add},
    NameEntry{"font", font},
    NameEntry{"delete-files", delete_files},
    NameEntry{"redownload", redownload},
    NameEntry{"progress", progress},
    NameEntry{"properties-address", properties_address},
    NameEntry{"properties-connection", properties_connection},
    NameEntry{"zip-preview", zip_preview},
    NameEntry{"select", select},
    NameEntry{"context", context},
    NameEntry{"menu", menu},
    NameEntry{"video-helpers", video_sample},
    NameEntry{"video-playlist", video_sample},
    NameEntry{"video-adaptive", video_sample},
    NameEntry{"video-dubbed", video_sample},
    NameEntry{"video-subs", video_sample},
    NameEntry{"video-part", video_sample},
    NameEntry{"tray", tray},
    NameEntry{"minimized", minimized},
    NameEntry{"crash-test", crash_test},
};

}  // namespace

std::span<const NameEntry> prepared_name_entries() {
    return kPreparedEntries;
}

}  // namespace kzo::window
