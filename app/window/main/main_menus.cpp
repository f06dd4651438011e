/*
 * Builds the main window's menus afresh from the settings, the list, the queues and the selection,
 * and measures the titles of the menu bar. Making an entry stores its command in the menu's own
 * table and leaves the index in the entry, so an action has a meaning only together with the
 * MainMenu that made it. Entries borrowed from the row, queue and sort menus arrive with packed
 * actions and are rewritten into the same table. The caller shows the entries and turns the picked
 * action back into a command with command_of; no command is run here.
 */
#include "app/window/main/main_menus.hpp"

#include "app/window/main/list/row_menu.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_set>

#include "app/core/view/list.hpp"
#include "app/core/view/options.hpp"
#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/frame_hooks.hpp"
#include "app/window/main/layout_state.hpp"
#include "app/window/main/list/menu_commands.hpp"
#include "app/window/main/looks/theme_catalogue.hpp"
#include "app/window/main/renderer_choice.hpp"
#include "i18n/message_format.hpp"
#include "i18n/number_format.hpp"
#include "i18n/translate.hpp"
#include "model/regional.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/interface_size.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/theme/fonts/font_set.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;
using app::Command;
using menu::MenuEntry;

// The order is shared: build_menus picks a menu by this index, and the two slot tables below go by
// it too. The texts are also the keys the translations are looked up by.
constexpr std::array<std::string_view, kMenuTitles> kTitles{"&Tasks", "&File", "&Downloads", "&View",
                                                            "&Help"};
// Each slot starts where the one before ends: 0, 0 + 42 = 42, 42 + 32 = 74, 74 + 73 = 147, 147 +
// 39 = 186. A changed width moves each start after it.
constexpr std::array<float, kMenuTitles> kTitleX{0, 42, 74, 147, 186};
constexpr std::array<float, kMenuTitles> kTitleWidth{42, 32, 73, 39, 39};

// A single "&" in a label marks the access letter, so a name that comes from a file or a path has
// its own doubled: "R&D" becomes "R&&D" and keeps its sign.
std::string doubled_ampersands(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

// Only two entries depend on the state: the drop target's caption and Export, which is disabled
// while the list is empty. Import stays enabled, since an empty list can be filled by it.
MainMenu tasks_menu(const WindowModel& door) {
    MainMenu m;
    auto& e = m.entries;
    e.push_back(m.item("&Add new download", Command::plain(K::AddUrl)));
    e.push_back(m.item("Open &torrent file...", Command::plain(K::OpenTorrentFile)));
    e.push_back(m.item("Add &magnet link...", Command::plain(K::AddMagnet)));
    e.push_back(m.item("Torrent setti&ngs...", Command::plain(K::TorrentSettings)));
    e.push_back(m.item("Add &batch download", Command::plain(K::Batch)));
    e.push_back(m.item("Add batch download from &clipboard", Command::plain(K::BatchClipboard)));
    e.push_back(m.item("Download &video from a page...", Command::plain(K::VideoPage)));
    e.push_back(m.item("&Link grabber...", Command::plain(K::LinkGrabber)));
    e.push_back(m.item("&RSS feeds...", Command::flag(K::RssFeeds, false)));
    e.push_back(MenuEntry::separator());
    // The entry says what a click does, as the View menu's switches do.
    e.push_back(m.item(door.settings()->drop_target ? "Hide drop target" : "Show &drop target",
                       Command::plain(K::ToggleDropTarget)));
    e.push_back(MenuEntry::separator());
    // The submenu's entries are made with the parent's m.item, so their indexes lie in the same
    // table as the rest. The flag tells the IDM format (true) from plain text (false).
    e.push_back(MenuEntry::submenu("E&xport",
                                   {m.item("To &IDM export file...", Command::list_file(K::Export, true)),
                                    m.item("To &text file...", Command::list_file(K::Export, false))},
                                   !door.list().items().empty()));
    e.push_back(MenuEntry::submenu("&Import",
                                   {m.item("From &IDM export file...", Command::list_file(K::Import, true)),
                                    m.item("From &text file...", Command::list_file(K::Import, false))}));
    e.push_back(MenuEntry::separator());
    e.push_back(m.item("&Exit", Command::plain(K::Exit)));
    return m;
}

// The entries follow the selection as a whole: with one running and one idle download selected,
// both Stop and Remove are enabled.
MainMenu file_menu(const WindowModel& door) {
    MainMenu m;
    const SelectionFacts f = selection_facts(door);
    const auto selected = selected_downloads(door);
    // Both sizes are checked because selected_downloads drops ids that are gone: two selected ids
    // with one gone leave one download, and the entry stays disabled. The size test also comes
    // before front(), which needs a non-empty vector.
    const bool redownload = selected.size() == 1 && door.list().selection.selected.size() == 1 &&
                            app::is_plain_download(*selected.front(), door.is_running(selected.front()->id));
    m.entries = {m.item("&Stop Download", Command::plain(K::Stop), f.any_running),
                 m.item("&Remove", Command::plain(K::Remove), f.any_idle),
                 m.item("Remove with &files", Command::plain(K::RemoveWithFiles), f.any_idle),
                 m.item("&Download Now", Command::plain(K::Resume), f.can_start),
                 m.item("R&edownload", Command::plain(K::Redownload), redownload)};
    return m;
}

// Pause, Stop and Delete All Completed look at the whole program or list, whatever the tree shows;
// only Select all goes by the present view.
MainMenu downloads_menu(const WindowModel& door, const LayoutState& layout) {
    MainMenu m;
    const app::ListState& list = door.list();
    const bool running = door.anything_running();
    const bool complete = std::ranges::any_of(
        list.items(), [](const model::Item& i) { return i.status == model::DownloadStatus::Complete; });
    // The same filter the tree has chosen, so Select all is disabled in an empty category even
    // when the list holds downloads elsewhere.
    const app::ListInput input{list.items(), list.queues(), layout.view, {}, &list.live_side};
    const bool shows_any = !app::visible_download_ids(input, door.list_view()).empty();
    const bool limiter = door.settings()->speed_limit_on;
    auto& e = m.entries;
    // Both entries send StopAll and are enabled together, so they differ in caption and access
    // letter only.
    e.push_back(m.item("&Pause All", Command::plain(K::StopAll), running));
    e.push_back(m.item("&Stop All", Command::plain(K::StopAll), running));
    e.push_back(MenuEntry::separator());
    e.push_back(m.item("&Delete All Completed", Command::plain(K::DeleteCompleted), complete));
    e.push_back(MenuEntry::separator());
    e.push_back(m.item("Find (Ctrl-F)", Command::plain(K::Find)));
    e.push_back(m.item("Find Next (F3)", Command::plain(K::FindNext)));
    e.push_back(m.item("Select &all", Command::plain(K::SelectAll), shows_any));
    e.push_back(MenuEntry::separator());
    e.push_back(m.item("S&cheduler", Command::plain(K::Scheduler)));
    e.push_back(MenuEntry::submenu("Start &queue", queue_entries(m, door, true)));
    e.push_back(MenuEntry::submenu("S&top queue", queue_entries(m, door, false)));
    e.push_back(MenuEntry::separator());
    // Both switches stay enabled and the check mark shows which one holds. Turning on what is
    // already on is left to the command.
    e.push_back(MenuEntry::submenu(
        "Speed &Limiter",
        {m.item("Turn o&n", Command::plain(K::LimiterOn), true, limiter),
         m.item("Turn of&f", Command::plain(K::LimiterOff), true, !limiter), MenuEntry::separator(),
         m.item("S&ettings...", Command::plain(K::LimiterSettings))}));
    e.push_back(MenuEntry::separator());
    e.push_back(m.item("&Options", Command::plain(K::Options)));
    return m;
}

// The radio mark goes to the entry whose id equals the theme in the settings. An id that none of
// the entries has leaves them all unmarked.
std::vector<MenuEntry> theme_entries(MainMenu& m, const model::Settings& settings) {
    // The first text is the caption, the second the id kept in the settings. A pair with an empty
    // id stands for a separator, and it counts in the array's size.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kThemes{{
        {"Classic", "classic"},
        {"Native", "native"},
        {"High contrast", "high-contrast"},
        {"", ""},
        {"Metro", "metro"},
        {"Adwaita", "adwaita"},
        {"Breeze", "breeze"},
        {"Luna", "luna"},
        {"Aero", "aero"},
        {"Aqua", "aqua"},
    }};
    std::vector<MenuEntry> out;
    for (const auto& [title, name] : kThemes) {
        if (name.empty()) {
            out.push_back(MenuEntry::separator());
            continue;
        }
        out.push_back(m.radio(title, Command::theme(std::string(name)), settings.theme == name));
    }
    out.push_back(m.radio("Emerald", Command::theme("emerald"), settings.theme == "emerald"));
    // The themes folder's files and pywal's colours, by their own names, set apart from the built-in looks.
    for (const theme::ThemeListEntry& added : added_themes()) {
        // The address test holds for the first added theme only, so one separator is put before
        // the group and none when there are no added themes. It needs added_themes() to hand out
        // the same list at both calls.
        if (&added == &added_themes().front()) out.push_back(MenuEntry::separator());
        // The doubled label is a temporary string, so it is interned to give the entry a text that
        // lasts. The mark goes by id, since two files may carry the same label.
        out.push_back(m.radio(menu::intern_str(doubled_ampersands(added.label)), Command::theme(added.id),
                              settings.theme == added.id));
    }
    out.push_back(MenuEntry::separator());
    out.push_back(m.item("Add a theme file\u2026", Command::plain(K::AddThemeFile)));
    out.push_back(m.item("Open themes folder", Command::plain(K::OpenThemesFolder)));
    return out;
}

// In the interface language's own percent form ("150%" in English).
std::string_view percent_label(std::uint16_t percent) {
    // The formatter takes a fraction: 150 / 100.0 = 1.5, written with no decimals. The result is a
    // temporary, and interning it is what keeps the returned view valid.
    return menu::intern_str(i18n::format_percent(percent / 100.0, 0));
}

// The size the settings keep, which follows each change of the window's zoom.
std::vector<MenuEntry> size_entries(MainMenu& m, const model::Settings& settings) {
    // The kept size is brought to one of the menu's steps before it is compared, so a size between
    // two steps still marks an entry.
    const std::uint16_t current = nearest_zoom_step(app::snap_zoom(settings.interface_size));
    std::vector<MenuEntry> out;
    for (const std::uint16_t step : kZoomSteps) {
        out.push_back(m.radio(percent_label(step), Command::size(K::InterfaceSize, step), step == current));
    }
    return out;
}

// With no font chosen the system entry is marked. A chosen file gets an entry of its own, listed
// only while it is the choice and therefore marked each time.
std::vector<MenuEntry> font_entries(MainMenu& m, const model::Settings& settings) {
    const auto& chosen = settings.interface_font;
    std::vector<MenuEntry> out;
    out.push_back(m.radio("&System font", Command::plain(K::InterfaceFontSystem), !chosen));
    if (chosen) {
        // A path that ends in a separator has no file name; the whole path is shown then, so the
        // label isn't empty.
        const auto name = chosen->has_filename() ? chosen->filename() : *chosen;
        out.push_back(m.radio(menu::intern_str(doubled_ampersands(name.string())),
                              Command::plain(K::InterfaceFontFile), true));
    }
    out.push_back(m.item("Choose a font &file...", Command::plain(K::InterfaceFont)));
    out.push_back(MenuEntry::separator());
    // The mark follows text_size_percent(), not a field of the settings passed in. A size outside
    // these eight marks none of them.
    for (const std::uint16_t step : {75, 80, 90, 100, 110, 120, 125, 150}) {
        out.push_back(m.radio(percent_label(step), Command::size(K::InterfaceTextSize, step),
                              step == text_size_percent()));
    }
    return out;
}

// The local date of Unix seconds in the regional date order, kept left to right; empty past the calendar.
std::string local_date_text(std::uint64_t seconds) {
    constexpr std::uint64_t kLastDay = 185'480'451'503'999;
    // The limit is tested before the cast: a value beyond the signed range would otherwise turn
    // negative and be read as a date far in the past.
    if (seconds > kLastDay) return {};
    const auto local = app::date_time_cell(static_cast<std::int64_t>(seconds));
    // A time that can't be given as a local date also yields the empty text, as one past the limit
    // does.
    if (!local) return {};
    return i18n::isolate_text(i18n::kLri, model::format_date(model::regional_settings(), local->date));
}

std::string_view opengl_failure_line(app::FailureKind kind) {
    using F = app::FailureKind;
    // The default case serves the kinds without a sentence of their own, so a new kind reads as a
    // plain failure to start until it gets a case here.
    switch (kind) {
        case F::NoFirstFrame:
            return "OpenGL's first frame didn't show within 10 seconds";
        case F::EndedEarly:
            return "OpenGL's last start ended before its first frame";
        case F::TooOld:
            return "OpenGL here is too old to draw KZO";
        case F::FrozeInDriver:
            return "OpenGL froze inside the graphics driver here";
        case F::CrashedInDriver:
            return "OpenGL crashed inside its driver here";
        default:
            return "OpenGL didn't start here";
    }
}

// When the failed renderer is tried again, in the interface language; none when it may be at once.
std::optional<MenuEntry> retry_line(const app::RendererFailure& failure) {
    const std::optional<RendererRetry> retry = renderer_retry(failure, std::time(nullptr));
    if (!retry) return std::nullopt;
    using F = RendererRetry::Form;
    // This short form remains when the retry is neither at the next start nor on a date, and no
    // driver update is awaited. The patterns are whole sentences and also translation keys, so
    // changed wording needs its translations changed as well.
    std::string_view pattern = "Since {date}";
    if (retry->form == F::NextStart)
        pattern = "Since {date}: KZO tries it again at its next start";
    else if (retry->form == F::Waiting)
        pattern = retry->drivers ? "Since {date}: KZO tries it again on {retry}, or after a driver update"
                                 : "Since {date}: KZO tries it again on {retry}";
    else if (retry->drivers)
        pattern = "Since {date}: KZO tries it again after a driver update";
    // Both names are handed over each time, but only the Waiting patterns contain {retry}; for the
    // other forms it is filled with an empty text and its date isn't worked out.
    const std::string text =
        i18n::format_named(menu::tr_ctx("menu", pattern),
                           {{"date", local_date_text(retry->when)},
                            {"retry", retry->form == F::Waiting ? local_date_text(retry->retry) : ""}});
    // The text is local to this function, so the line gets an interned copy.
    return MainMenu::line(menu::intern_str(text));
}

// OpenGL, else Mesa's software renderer: the choice applies at the next start, which a line says while the
// renderer that draws is not the chosen one; when OpenGL is chosen but was passed over for a failure, the
// lines say which and when it is tried again instead, since the next start passes it over too.
std::vector<MenuEntry> draw_with_entries(MainMenu& m, const model::Settings& settings) {
    const bool software = settings.software_renderer_asked;
    std::vector<MenuEntry> out{m.radio("OpenGL", Command::draw_with(model::RendererKind::OpenGl), !software),
                               m.radio("Software (llvmpipe)", Command::plain(K::SoftwareRenderer), software)};
    const app::RendererKind drawing = drawing_kind();
    // The chosen renderer is already drawing, so the two radio entries are enough and no line is
    // added.
    if (drawing == (software ? app::RendererKind::Llvmpipe : app::RendererKind::OpenGl)) return out;
    out.push_back(MenuEntry::separator());
    // A failure is looked up only when OpenGL is chosen and llvmpipe draws. With software chosen
    // while OpenGL still draws there is none, and the plain line about the next start is shown.
    const std::optional<app::RendererFailure> failure = software || drawing != app::RendererKind::Llvmpipe
                                                            ? std::nullopt
                                                            : app::last_failure(app::RendererKind::OpenGl);
    if (!failure) {
        out.push_back(MainMenu::line("Applies the next time KZO starts"));
        return out;
    }
    out.push_back(MainMenu::line(opengl_failure_line(failure->kind)));
    // The reason stands alone when no retry line comes back, which is the case when OpenGL may be
    // tried again at once.
    if (std::optional<MenuEntry> line = retry_line(*failure)) out.push_back(std::move(*line));
    return out;
}

MainMenu view_menu(const WindowModel& door, const LayoutState& layout) {
    MainMenu m;
    // One snapshot is held for the whole build, so the helpers that take it by reference read the
    // same values and it can't go away under them.
    const std::shared_ptr<const model::Settings> settings = door.settings();
    const bool smooth = settings->smooth_text;
    auto& e = m.entries;
    // The categories are read from the layout, which has the live value during a frame; the
    // settings receive it at the frame's end. The preview pane has no such copy and is read from
    // the settings.
    e.push_back(m.item(layout.show_categories ? "Hide &categories" : "Show &categories",
                       Command::plain(K::ToggleCategories)));
    e.push_back(m.item(settings->preview_pane ? "Hide &preview pane" : "Show &preview pane",
                       Command::plain(K::TogglePreview)));
    e.push_back(arrange_menu(m, door.list_view().sort));
    e.push_back(MenuEntry::submenu("Toolbar", {}, false));
    e.push_back(MenuEntry::submenu("&Tray icon", {}, false));
    e.push_back(m.item("C&ustomize URL List...", Command::plain(K::ColumnsDialog)));
    e.push_back(
        m.item("Dark Mode support", Command::plain(K::ToggleDarkMode), true, settings->dark_mode_support));
    e.push_back(m.item("Always dark", Command::plain(K::ToggleAlwaysDark), true, settings->always_dark));
    e.push_back(MenuEntry::submenu("Theme", theme_entries(m, *settings)));
    e.push_back(MenuEntry::submenu("&Interface size", size_entries(m, *settings)));
    // The two entries carry the value they set, not a toggle, so picking the marked one again
    // changes nothing.
    e.push_back(
        MenuEntry::submenu("Te&xt", {m.radio("&Smooth", Command::flag(K::SmoothText, true), smooth),
                                     m.radio("&Classic", Command::flag(K::SmoothText, false), !smooth)}));
    e.push_back(MenuEntry::submenu("Draw with", draw_with_entries(m, *settings)));
    e.push_back(MenuEntry::submenu("&Font", font_entries(m, *settings)));
    e.push_back(MenuEntry::separator());
    e.push_back(m.item("&Language...", Command::plain(K::ChooseLanguage)));
    return m;
}

// Takes no state, so its entries are the same each time. The pages are given by name, with the
// empty name for the home page.
MainMenu help_menu() {
    MainMenu m;
    auto& e = m.entries;
    e.push_back(m.item("H&elp contents", Command::help_page("README.md")));
    e.push_back(m.item("&Tutorials", Command::help_page("README.md#tutorials")));
    e.push_back(m.item("&Scheduler and queues", Command::help_page("queues-and-scheduler.md")));
    e.push_back(m.item("&Video downloads", Command::help_page("video.md")));
    e.push_back(m.item("&Keyboard shortcuts", Command::plain(K::Shortcuts)));
    e.push_back(MenuEntry::separator());
    e.push_back(m.item("Kivo Download Manager &Home Page", Command::help_page("")));
    e.push_back(m.item("&Report a problem", Command::plain(K::ReportProblem)));
    e.push_back(MenuEntry::separator());
    e.push_back(m.item("Check for &updates...", Command::plain(K::CheckUpdates)));
    e.push_back(MenuEntry::separator());
    e.push_back(m.item("&About Kivo Download Manager", Command::plain(K::About)));
    e.push_back(m.item("Tell a &friend", Command::plain(K::TellFriend)));
    e.push_back(m.item("Support KZ&O", Command::plain(K::Support)));
    return m;
}

}  // namespace

// The table starts with None at 0, so the first command added gets 1, and 0 stays free for entries
// that do nothing. Commands are only appended, which keeps earlier indexes valid.
std::uint64_t MainMenu::add(Command command) {
    commands.push_back(std::move(command));
    return commands.size() - 1;
}

MenuEntry MainMenu::item(std::string_view label, Command command, bool enabled, bool checked) {
    return MenuEntry::item(label, add(std::move(command)), enabled, checked);
}

MenuEntry MainMenu::radio(std::string_view label, Command command, bool checked) {
    return MenuEntry::radio(label, add(std::move(command)), checked);
}

// Action 0 leads to None, so even a pick of this entry would run nothing. It needs no room in the
// table and can be made without a menu.
MenuEntry MainMenu::line(std::string_view label) {
    return MenuEntry::item(label, 0, false);
}

namespace {

// Replaces each packed action with an index into the menu's table. Run it once on a set of
// entries: a second pass would read the new indexes as packed commands.
void take_packed_commands(MainMenu& menu, std::vector<MenuEntry>& entries) {
    for (MenuEntry& e : entries) {
        // The children come first because a submenu's own entry is skipped by the next line, and
        // its commands would be missed.
        take_packed_commands(menu, e.children);
        if (e.kind != menu::EntryKind::Action && e.kind != menu::EntryKind::Radio) continue;
        // An action of 0 stays 0, and one that can't be unpacked becomes 0 too, so both end at
        // None.
        const std::optional<Command> command = e.action == 0 ? std::nullopt : action_command(e.action);
        e.action = command ? menu.add(*command) : 0;
    }
}

}  // namespace

MainMenu row_menu(const WindowModel& door, std::uint64_t download) {
    MainMenu m;
    m.entries = row_context_menu(door, true, download);
    // The entries are rewritten in place while the commands vector grows; the two are separate, so
    // the walk isn't disturbed.
    take_packed_commands(m, m.entries);
    return m;
}

// An index past the table gives None instead of reading beyond the end. The reference points into
// the table, so it holds only while the menu lives and no command is added.
const Command& MainMenu::command_of(std::uint64_t action) const {
    return action < commands.size() ? commands[action] : commands.front();
}

std::array<MenuBarCaption, kMenuTitles> menu_bar_captions(Context& ctx) {
    std::array<MenuBarCaption, kMenuTitles> out;
    // The stored slots were measured in the system font: a chosen font file is measured anew.
    bool english = text_size_percent() == 100 && !ui::fonts::chosen_font();
    // All captions are looked up before a width is chosen, since one that differs from the English
    // text rules out the stored slots for the whole row. With only Help translated, all five
    // titles are measured.
    for (std::size_t i = 0; i < kMenuTitles; ++i) {
        out[i].caption = menu::tr_ctx("menubar", kTitles[i]);
        english = english && out[i].caption == kTitles[i];
    }
    float x = 0;
    for (std::size_t i = 0; i < kMenuTitles; ++i) {
        // The text is measured without its "&" mark, and 14 leaves 7 on each side: a text 30 wide
        // gets a slot of 44 and starts 7 in.
        const float width = english
                                ? kTitleWidth[i]
                                : menu::menu_label_width(ctx, parse_access_key(out[i].caption).plain) + 14;
        out[i].x = english ? kTitleX[i] : x;
        out[i].width = width;
        out[i].text_x = out[i].x + 7;
        // Carries the end of this slot to the next, which is how measured titles follow each other
        // without gaps.
        x = out[i].x + width;
    }
    return out;
}

// The answer depends on the interface language. The window's shortcuts ask it before they take
// Alt+P for the preview pane, so a menu with that letter goes first. A caption without an access
// letter doesn't match.
bool menu_bar_takes_p() {
    return std::ranges::any_of(kTitles, [](std::string_view t) {
        return access_key_of(menu::tr_ctx("menubar", t)) == std::optional<std::string>("p");
    });
}

// The pointers don't own the downloads. The result can be shorter than the selection, so a caller
// that needs the selected count must look at the selection itself.
std::vector<const model::Item*> selected_downloads(const WindowModel& door) {
    std::vector<const model::Item*> out;
    for (const std::uint64_t id : door.list().selection.selected)
        if (const model::Item* item = door.find_item(id)) out.push_back(item);
    return out;
}

// An empty selection leaves all three false, which disables the File menu's entries that go by
// them.
SelectionFacts selection_facts(const WindowModel& door) {
    using S = model::DownloadStatus;
    SelectionFacts f;
    for (const model::Item* item : selected_downloads(door)) {
        const bool running = door.is_running(item->id);
        f.any_running = f.any_running || running;
        f.any_idle = f.any_idle || !running;
        // A finished download can be started again only when it is a gallery; other finished ones
        // have Redownload instead.
        const bool startable = item->status == S::Queued || item->status == S::Stopped ||
                               item->status == S::Error || (item->status == S::Complete && item->gallery);
        // Running is ruled out per download: one running and one stopped together set all three
        // facts, since the stopped one can start.
        f.can_start = f.can_start || (!running && startable);
    }
    return f;
}

// The hooks refer to the menu and don't copy it, so the menu must outlive their use. The callers
// keep it in a local variable across the popup call.
menu::MenuHooks main_menu_hooks(const MainMenu& menu) {
    menu::MenuHooks hooks;
    hooks.shortcut = [&menu](std::uint64_t action) { return shortcut_label(menu.command_of(action)); };
    hooks.font = [&menu](std::uint64_t action) -> std::optional<FontId> {
        // Only the System font entry gets a font of its own; for the others the empty answer
        // leaves the menu's font.
        if (menu.command_of(action).kind != K::InterfaceFontSystem) return std::nullopt;
        // Starts from the interface font and changes the family alone, so the entry shows the
        // system font even while a chosen file draws the rest.
        FontId font = ui_font();
        font.family = Family{Family::Named, "system-ui"};
        return font;
    };
    return hooks;
}

// The menu passed in must be the one that will show the entries, because their commands are put
// into its table.
std::vector<MenuEntry> queue_entries(MainMenu& menu, const WindowModel& door, bool start) {
    std::vector<MenuEntry> out = queue_menu_entries(door, start, 0, door.list().queues().size());
    take_packed_commands(menu, out);
    return out;
}

MenuEntry arrange_menu(MainMenu& menu, const std::optional<app::SortSpec>& sort) {
    // The one-argument overload makes the entry. It is wrapped in a vector because
    // take_packed_commands walks a vector, then moved out again.
    std::vector<MenuEntry> one{arrange_menu(sort)};
    take_packed_commands(menu, one);
    return std::move(one.front());
}

// The cases follow the order of kTitles. A title put in before Help needs a case of its own, or
// Help's entries would open under it.
MainMenu build_menus(const WindowModel& door, const LayoutState& layout, std::size_t index) {
    switch (index) {
        case 0:
            return tasks_menu(door);
        case 1:
            return file_menu(door);
        case 2:
            return downloads_menu(door, layout);
        case 3:
            return view_menu(door, layout);
        default:
            return help_menu();
    }
}

}  // namespace kzo::window
