#include "app/window/dialogs/options/options_samples.hpp"

#include <chrono>
#include <filesystem>
#include <utility>

#include "app/core/view/categories.hpp"
#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "platform/text/text.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {

namespace {

using Kind = OptionsSubwindow::Kind;

constexpr std::uint32_t kPlainCap = 32, kManyCap = 128;

Id ask_key() {
    return Id::of(kOptionsId).with("sample-ask");
}

struct KeptAsk {
    std::optional<OptionsSampleAsk> ask;
    int shown_frames = 0;  // frames Options has been on screen since the ask came
};

// The Save-to page on the category shown under `text` (any ASCII case), its folder with a trailing separator.
void show_category_folder(OptionsState& s, const std::string& text) {
    const std::string wanted = platform::to_ascii_lower(text);
    const std::vector<model::CategoryKind> rows = app::category_choices(s.open.edited);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (platform::to_ascii_lower(app::category_display_name(s.open.edited, rows[i])) != wanted) continue;
        app::commit_category_folder(s.open, s.category, s.open.default_folder);
        s.category = i;
        std::string folder = app::category_folder_text(s.open.edited, i, s.open.default_folder);
        if (!folder.ends_with(std::filesystem::path::preferred_separator))
            folder += std::filesystem::path::preferred_separator;
        s.open.folder_text = std::move(folder);
        return;
    }
}

// The sub-window a page word names, as its page's button would ask for it; none for another word.
std::optional<OptionsSubwindow> subwindow_for(WindowModel& door, const OptionsState& s,
                                              std::string_view word) {
    const model::Settings& e = s.open.edited;
    OptionsSubwindow r;
    if (word == "panels") {
        r.kind = Kind::Panels;
        r.panels = app::panels_request(e);
    } else if (word == "account") {
        r.kind = Kind::Account;
        r.account = app::new_account_dialog_state();
    } else if (word == "test") {
        r.kind = Kind::Test;
        r.text = e.advanced_integration ? "1" : "0";
    } else if (word == "keys") {
        r.kind = Kind::Keys;
        r.text = e.capture_opened ? "1" : "0";
    } else if (word == "progress") {
        r.kind = Kind::Progress;
        r.text = std::string(e.show_progress ? "1" : "0") + (e.show_progress_minimized ? "1" : "0");
    } else if (word == "siterule" || word == "siterules") {
        r.kind = Kind::SiteRules;
        r.rules.rows = app::site_rule_rows(e);
        r.rules.cap = e.many_connections ? kManyCap : kPlainCap;
        r.rules.default_connections =
            app::site_rules_default_connections(s.open.texts.connections, e.max_connections);
        if (word == "siterule")
            r.rules.editor =
                r.rules.rows.empty()
                    ? app::new_site_rule_editor(r.rules.default_connections, r.rules.cap)
                    : app::edit_site_rule_editor(r.rules.rows, 0, r.rules.default_connections, r.rules.cap);
    } else if (word == "certs") {
        r.kind = Kind::AllowedCerts;
    } else if (word == "pair") {
        r.kind = Kind::Pair;
        r.pairing = door.options().start_remote_pairing(app::edited_remote_settings(s.open));
    } else {
        return std::nullopt;
    }
    return r;
}

}  // namespace

void ask_options_samples(Context& ctx, OptionsSampleAsk ask) {
    ctx.memory().put(ask_key(), KeptAsk{std::move(ask), 0});
    ctx.request_repaint();
}

void apply_options_samples(WindowModel& door, Context& ctx, OptionsState& s) {
    auto* kept = ctx.memory().get_mut<KeptAsk>(ask_key());
    if (kept == nullptr || !kept->ask) return;
    // A window just shown is still lifted over other programs' windows once it is mapped: a sub-window
    // opened before that would end up under it.
    const ViewportInfo* info = ctx.info(dialog_window_id(kOptionsId));
    kept->shown_frames = info != nullptr && info->visible ? kept->shown_frames + 1 : 0;
    if (kept->shown_frames == 0) {
        ctx.request_repaint_after(std::chrono::milliseconds(50));
        return;
    }
    if (kept->shown_frames == 1) {
        ctx.request_repaint();
        return;
    }
    const OptionsSampleAsk ask = std::move(*kept->ask);
    kept->ask.reset();
    if (ask.field_text) show_category_folder(s, *ask.field_text);
    if (std::optional<OptionsSubwindow> r = subwindow_for(door, s, ask.word)) {
        // A pairing window left open gives its code back before another takes its place.
        if (s.request && s.request->kind == Kind::Pair)
            door.options().withdraw_pairing_code(s.request->pairing);
        s.request = std::move(*r);
        // The new sub-window opens over Options: raising Options now would hide it.
        ctx.request_repaint();
        return;
    }
    WindowCommand focus;
    focus.kind = WindowCommand::Focus;
    ctx.command(dialog_window_id(kOptionsId), focus);
    ctx.request_repaint();
}

}  // namespace kzo::window
