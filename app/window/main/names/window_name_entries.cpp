/*
 * Carries out the window names that stand for a command with an argument, and holds the helpers
 * the name tables share. Each table row pairs a name with a plain function; the caller looks the
 * name up and hands that function one NameCall with the model, the main window, the UI root and
 * the argument. Handlers run a command and leave what its window should show in the main window's
 * frame state or as a waiting request, since a later frame draws it. An argument that matches no
 * category ends quietly.
 */
#include "app/window/main/names/window_name_entries.hpp"

#include <array>

#include "app/core/view/categories.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_samples.hpp"
#include "app/window/main/categories_tree.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/names/window_names.hpp"
#include "app/window/main/samples/window_samples.hpp"
#include "app/window/main/tray/tray_frame.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/main/window_showing.hpp"
#include "model/download_info.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/menu/popup_menu.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;

// The core's own kinds: the door carries them out as the window's commands would.
void run(NameCall& c, K kind, std::optional<std::uint64_t> target = std::nullopt) {
    c.door.run(app::Command::plain(kind), target);
}

// Both menus close before the command runs, so neither the row menu nor a menu of the bar stays
// open over what it brings up.
void move_rename(NameCall& c) {
    c.window.layout.context_menu.reset();
    c.window.layout.open_menu.reset();
    run(c, K::MoveRename);
}

void scheduler(NameCall& c) {
    run(c, K::Scheduler);
    // The first queue's "Files in the queue" page, once the Scheduler window is there to show it.
    if (c.argument == "files") sample_or_wait(c, "scheduler");
}

// The command toggles, so it runs just when the setting differs from the wish: asking for
// "preview" twice leaves the pane shown. Every argument but "off", an empty one too, means shown.
void preview(NameCall& c) {
    const bool wanted = c.argument != "off";
    if (c.door.settings()->preview_pane != wanted) run(c, K::TogglePreview);
}

// Walked in the pickers' order: a built-in one by its English name in any letter case, or any one by its
// shown name in lower case.
std::optional<model::CategoryKind> matching_category(const model::Settings& s, std::string_view word) {
    const std::string lower = platform::to_ascii_lower(word);
    for (const model::CategoryKind& category : app::category_choices(s)) {
        if (category.kind != model::Category::Custom &&
            platform::to_ascii_lower(app::builtin_category_name(s, category)) == lower)
            return category;
        if (platform::to_ascii_lower(app::category_display_name(s, category)) == word) return category;
    }
    return std::nullopt;
}

void ask_category(NameCall& c, K kind, bool remove_downloads) {
    const auto category = matching_category(*c.door.settings(), c.argument);
    if (!category) return;
    // Stored before the command runs, so the ask is already in place when the command is carried
    // out. An unknown category has returned by now with nothing changed.
    c.window.frame.named.category = CategoryAsk{kind, *category, remove_downloads};
    run_window_command(c.door, c.window, app::Command::category(kind, *category));
    // The choice goes to the door's questions after the delete command, not before it.
    // "category-delete" passes false and skips this step.
    if (kind == K::DeleteCategory && remove_downloads) c.door.questions().choose_delete_category(true);
}

void category(NameCall& c) {
    ask_category(c, K::CategoryProps, false);
}
void category_delete(NameCall& c) {
    ask_category(c, K::DeleteCategory, false);
}
void category_remove(NameCall& c) {
    ask_category(c, K::DeleteCategory, true);
}

// Turns a category's shown name, in any letter case, into its folder with exactly one separator
// added when the path does not end in one. No text or no match gives nothing, and the Options ask
// then carries no folder.
std::optional<std::string> save_to_field(const WindowModel& door, std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::string wanted = platform::to_ascii_lower(text);
    const std::shared_ptr<const model::Settings> settings = door.settings();
    for (const model::CategoryKind& category : app::category_choices(*settings)) {
        if (platform::to_ascii_lower(app::category_display_name(*settings, category)) != wanted) continue;
        std::string folder = door.main_window().category_folder(category).string();
        if (!folder.ends_with(std::filesystem::path::preferred_separator))
            folder += std::filesystem::path::preferred_separator;
        return folder;
    }
    return std::nullopt;
}

void options(NameCall& c) {
    run(c, K::Options);
    // The argument is split a second time: "saveto:video" gives page 2 with the word "saveto" and
    // the field text "video".
    const TwoWords words = split_two_words(c.argument);
    OptionsAsk ask{options_page_for(words.first), std::string(words.first), std::string(words.second), true,
                   std::nullopt};
    ask.save_to_field = save_to_field(c.door, words.second);
    // The page travels with a request of its own; the window takes both in one frame.
    c.door.request_window(app::WindowRequest{app::WindowKind::Options, ask.page});
    // Its samples (text field, panels, page, pairing) and the raise come with the window's next frame.
    OptionsSampleAsk samples{ask.word, std::nullopt};
    // The samples are filled from the ask here, while it still holds its strings; it is moved into
    // the frame state at the end.
    if (!ask.field_text.empty()) samples.field_text = ask.field_text;
    ask_options_samples(c.root.ctx(), std::move(samples));
    c.window.frame.named.options = std::move(ask);
}

// The lambda captures nothing, which is what lets it become the plain function pointer a NameEntry
// holds.
constexpr std::array kCommandEntries{
    NameEntry{"move-rename", move_rename},
    NameEntry{"scheduler", scheduler},
    NameEntry{"preview", preview},
    NameEntry{"category", category},
    NameEntry{"category-add",
              [](NameCall& c) { run_window_command(c.door, c.window, app::Command::plain(K::AddCategory)); }},
    NameEntry{"category-delete", category_delete},
    NameEntry{"category-remove", category_remove},
    NameEntry{"options", options},
};

}  // namespace

std::span<const NameEntry> command_name_entries() {
    return kCommandEntries;
}

void open_row_menu(MainWindow& window, Ui& root, std::optional<std::uint64_t> download, Vec2 at) {
    LayoutState& s = window.layout;
    s.open_menu.reset();
    // The serial rises before the menu state and the popup's name are built from it, so both carry
    // the same new number. With the old one the keyboard start below would address another popup.
    ++s.context_menu_epoch;
    s.context_menu = ContextMenuState{
        ContextTarget{ContextTarget::Kind::ListRow, download, true, std::nullopt}, at, s.context_menu_epoch};
    start_menu_keyboard(root.ctx(), context_menu_name(s.context_menu_epoch));
    root.ctx().request_repaint();
}

bool open_named_submenu(Ui& root, std::string_view popup, std::span<const menu::MenuEntry> entries,
                        std::string_view label) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind != menu::EntryKind::Submenu || entries[i].label != label) continue;
        Context& ctx = root.ctx();
        show_keyboard_cues(ctx);
        const Id state = menu::popup_id(popup);
        // The index counts the popup's entries of every kind, not just submenus: one in fourth
        // place is stored as 3. The keyboard state takes the same index.
        ctx.memory().put(state, i);
        ctx.memory().put(state.with("kb"), menu::MenuKeyboardState{i, std::nullopt});
        ctx.request_repaint();
        return true;
    }
    return false;
}

void hide_main_to_tray(MainWindow& window, Ui& root) {
    hide_to_tray(window.frame.tray.state, TrayClock::now());
    window.frame.hidden = true;
    root.ctx().command(Context::root(), window_command(WindowCommand::Visible, false));
}

// Joins the two halves again, so "scheduler" and "files" wait as "scheduler:files". Without an
// argument no colon is added.
void keep_named_request(NameCall& call) {
    std::string name(call.name);
    if (!call.argument.empty()) name += ":" + std::string(call.argument);
    keep_window_request(call.window.frame.windows, app::named_window(std::move(name)));
}

void sample_or_wait(NameCall& call, std::string_view sample) {
    if (!run_window_sample(call.door, call.window, sample, call.argument)) keep_named_request(call);
}

}  // namespace kzo::window
