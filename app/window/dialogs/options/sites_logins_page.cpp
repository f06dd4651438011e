/*
 * Draws the options page for site logins, browser cookies for video sites, the yt-dlp config tick
 * and the trusted certificates. Changes go straight into s.open.edited, while the login editor and
 * the certificate list are only asked for, by filling s.request. An empty video_cookies means that
 * cookies are off and a browser's key means that they are on, so the cookie controls share that
 * one string instead of a separate flag. cookie_choice runs before cookie_profile and the warning,
 * which therefore follow a change in the same pass.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/option_widgets.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/browser_logos.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/text_row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kTitle = "User names and passwords for servers/sites";
// Links the profile folder's chooser to its answer; cookie_profile uses it for both.
constexpr std::string_view kProfilePick = "options-cookie-profile";
constexpr std::string_view kCookiesHover =
    "yt-dlp signs in to video sites with this browser's cookies, read from its files on this computer only. "
    "Used when the browser's extension didn't pass the page's own: a pasted address, a playlist.";

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// No row asks for an empty login, a row for that login's data. The row indexes site_logins without
// a check, so the caller must pass one inside the list; logins does so through chosen.
OptionsSubwindow login_request(const model::Settings& e, std::optional<std::size_t> row) {
    OptionsSubwindow r;
    r.kind = OptionsSubwindow::Kind::Login;
    r.login = row ? app::edit_login_state(e, *row) : app::new_login_state();
    r.row = row;
    if (row) r.host = e.site_logins[*row].site;
    return r;
}

// The logins list with New, Edit and Remove; Edit and Remove act on the row selected when the frame began.
void logins(Ui& ui, OptionsState& s, Vec2 o) {
    model::Settings& e = s.open.edited;
    // A selection left past the end of the list counts as none, which disables Edit and Remove and
    // keeps later indexing in range.
    const std::optional<std::size_t> chosen =
        s.logins.selected && *s.logins.selected < e.site_logins.size() ? s.logins.selected : std::nullopt;
    s.logins.label = i18n::translate(kTitle);
    std::array<RowListColumn, 3> columns{{{"Site/path", 262}, {"User", 332}, {"Password", 387}}};
    fit_column_headers(ui, columns);
    const TextRowListOutcome out =
        text_row_list(ui, o.x, Rect{{o.x + 21, o.y + 93}, {o.x + 404, o.y + 233}}, columns,
                      app::login_rows(e.site_logins), s.logins, false, "opt-logins");
    // The position in this list is the index given to button below: 0 for New, 1 for Edit, 2 for
    // Remove. fit_button_row may move and widen the buttons, so their places are read from its
    // result.
    const std::array<CaptionSlot, 3> slots{CaptionSlot{"New", o.x + 21, 122},
                                           CaptionSlot{"Edit", o.x + 151, 122},
                                           CaptionSlot{"Remove", o.x + 282, 122}};
    const std::vector<ButtonSlot> placed = fit_button_row(ui, slots, 8, o.x + 404, 140);
    // Testing enabled again after the click means that a disabled button cannot act, whatever
    // push_button reports.
    const auto button = [&](std::size_t i, std::string_view text, bool enabled) {
        const Rect r{{placed[i].left, o.y + 241}, {placed[i].left + placed[i].width, o.y + 262}};
        return push_button(ui, r, i18n::translate(text), enabled ? ButtonKind::Normal : ButtonKind::Disabled,
                           false)
                   .clicked() &&
               enabled;
    };
    if (button(0, "New", true)) s.request = login_request(e, std::nullopt);
    // Activating a row in the list counts as Edit and deleting it there as Remove, but both need a
    // valid chosen row.
    const bool edit = button(1, "Edit", chosen.has_value()) || (out.activated && chosen);
    const bool remove = button(2, "Remove", chosen.has_value()) || (out.deleted && chosen);
    // Remove is tested first, so a pass that reports both doesn't ask for an editor on a row that
    // has just been removed.
    if (remove) {
        (void)app::remove_site_login(e, chosen);
        // Cleared because the same index would now select the login that moved up into the gap.
        s.logins.selected.reset();
    } else if (edit) {
        s.request = login_request(e, chosen);
    }
}

// A cookie browser's logo by its key; Whale has none of its own.
IconSpec cookie_browser_logo(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, BrowserLogo>, 8> kLogos{{
        {"firefox", BrowserLogo::Firefox},
        {"chrome", BrowserLogo::Chrome},
        {"edge", BrowserLogo::Edge},
        {"brave", BrowserLogo::Brave},
        {"opera", BrowserLogo::Opera},
        {"vivaldi", BrowserLogo::Vivaldi},
        {"chromium", BrowserLogo::Chromium},
        {"safari", BrowserLogo::Safari},
    }};
    // A key must match exactly; one that isn't in the table falls through to the general logo, so
    // a browser without an entry still gets an icon.
    for (const auto& [name, logo] : kLogos)
        if (name == key) return IconSpec{IconSpec::Logo{logo}};
    return IconSpec{IconSpec::Logo{BrowserLogo::Other}};
}

// "Off" or "From browser:" with the browser's combo box; the arrow keys move between the two.
void cookie_choice(Ui& ui, OptionsState& s, Vec2 o, const std::vector<std::string>& browsers) {
    model::Settings& e = s.open.edited;
    // Taken before the clicks are handled, so the radio buttons show the state from the start of
    // the pass and a click appears on them in the next.
    const bool on = !e.video_cookies.empty();
    const std::array<Response, 2> radios{radio_button(ui, o.x + 30, o.y + 288, !on, "Off"),
                                         radio_button(ui, o.x + 30, o.y + 314, on, "From browser:")};
    for (const Response& r : radios) r.hover_text(i18n::translate(kCookiesHover));
    // 0 is "Off" and 1 "From browser:", in the order of radios. The arrow keys are read last and
    // override a click in the same pass.
    std::optional<std::size_t> picked;
    if (radios[0].clicked()) picked = 0;
    if (radios[1].clicked()) picked = 1;
    if (const auto moved = radio_group_keys(ui, radios)) picked = *moved;
    if (picked) app::choose_video_cookies(e, *picked == 1, s.open.cookie_browser, browsers);
    std::vector<std::string> names;
    std::vector<IconSpec> logos;
    for (const std::string& key : browsers) {
        names.emplace_back(app::cookie_browser_name(key));
        logos.push_back(cookie_browser_logo(key));
    }
    // Built after the loop on purpose: a vector that grows moves its strings, and views taken
    // earlier would be left dangling.
    std::vector<std::string_view> items(names.begin(), names.end());
    // The row shown comes from cookie_browser, not from video_cookies, so the combo box can still
    // name a browser while cookies are off.
    const std::size_t shown = app::shown_cookie_browser(s.open.cookie_browser, browsers);
    // The string is tested again instead of using the earlier flag, so picking "From browser:"
    // enables the combo box in the same pass.
    const menu::ComboResult choice =
        menu::combo_box(ui, Rect{{o.x + 200, o.y + 311}, {o.x + 392, o.y + 332}}, items, logos, shown,
                        !e.video_cookies.empty(), "opt-cookie-browser");
    // The bounds test also covers an empty browser list, where no index is valid.
    if (choice.changed && choice.index < browsers.size()) {
        s.open.cookie_browser = choice.index;
        // On this page a pick from the combo box sets this; the radio buttons leave it alone.
        s.cookie_browser_by_hand = true;
        e.video_cookies = browsers[choice.index];
    }
}

// The profile's caption, box and folder button, enabled while cookies come from a browser.
void cookie_profile(Ui& ui, OptionsState& s, Vec2 o) {
    model::Settings& e = s.open.edited;
    // Turning cookies off only disables the controls. The typed profile stays in the settings and
    // is there again when cookies are turned back on.
    const bool on = !e.video_cookies.empty();
    const std::string caption(i18n::translate("Profile (optional):"));
    // Right-aligns the caption to end at 194, but starts it no further left than 30. A caption 100
    // wide starts at 94; one 180 wide would start at 14 and is moved to 30.
    const float x = std::max(o.x + 30, o.x + 194 - text_width(ui.ctx(), ui_font(), caption));
    (void)caption_before(ui, x, o.y + 354, caption, colour(on ? TR::Text : TR::TextDisabled), o.x + 199,
                         o.x + 30, "cookie-profile");
    const Response box = framed_text_box(ui, mirror(Rect{{o.x + 200, o.y + 338}, {o.x + 360, o.y + 361}}),
                                         e.video_cookies_profile, on, false, BoxReading::LeftToRight);
    a11y_text(ui.ctx(), box.id, caption);
    box.hover_text(i18n::translate(
        "A profile's name or its folder. Empty: the profile used last. For a browser built on Chromium that "
        "isn't listed (Helium, Thorium...), choose Chromium and its profile's folder."));
    const std::string choose(i18n::translate("Choose the profile's folder"));
    const Response dots = push_button(ui, Rect{{o.x + 365, o.y + 339}, {o.x + 392, o.y + 360}}, "...",
                                      on ? ButtonKind::Normal : ButtonKind::Disabled, false);
    dots.hover_text(choose);
    if (dots.clicked() && on) {
        host::FileDialogRequest request = host::folder_field_request(e.video_cookies_profile);
        request.chooser.title = choose;
        (void)host::start_file_dialog(ui, kProfilePick, std::move(request),
                                      s.chooser ? s.chooser : host::desktop_chooser());
    }
    // Collected apart from the click, since the chooser's answer may come passes later.
    if (const auto folder = host::take_pick_answer(ui, kProfilePick)) {
        e.video_cookies_profile = folder->string();
        // The profile box has already been drawn with the old text, so the picked folder needs
        // another pass to appear.
        ui.ctx().request_repaint();
    }
}

void cookies_group(Ui& ui, OptionsState& s, Vec2 o) {
    group_box(ui, o, {{16, 270}, {408, 400}}, "Cookies for video sites");
    const std::vector<std::string>& browsers = s.open.cookie_browsers;
    cookie_choice(ui, s, o, browsers);
    cookie_profile(ui, s, o);
    if (app::cookie_lock_warning(s.open.edited.video_cookies)) {
        Painter p = ui.painter();
        // The mark takes the place at 30 where the plain note starts, so the warning's text begins
        // at 50.
        paint_status_mark(ui, p, o.x + 30, o.y + 368, StatusMark::Warn);
        (void)wrapped_text(ui, o.x + 50, o.y + 380,
                           i18n::translate("On Windows, Chrome, Edge and Brave may lock their cookies. "
                                           "Firefox works."),
                           colour(TR::Warning), o.x + 400, 13);
    } else {
        (void)wrapped_text(ui, o.x + 30, o.y + 380,
                           i18n::translate("Read on this computer only, and sent only to the video's site."),
                           colour(TR::TextMuted), o.x + 400, 13);
    }
}

void certificates(Ui& ui, OptionsState& s, Vec2 o) {
    const std::string label(i18n::translate("Certificates..."));
    // The button grows with its caption from 103 to 200, and the text beside it starts 8 after its
    // end. At 103 the button ends at 124 and the text starts at 132.
    const float w = std::clamp(text_width(ui.ctx(), ui_font(), label) + 24, 103.0f, 200.0f);
    if (push_button(ui, Rect{{o.x + 21, o.y + 442}, {o.x + 21 + w, o.y + 463}}, label, ButtonKind::Normal,
                    false)
            .clicked()) {
        // Only the kind is set, as this window isn't about one login. It replaces a request that
        // logins may have made earlier in the same pass.
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::AllowedCerts;
        s.request = r;
    }
    (void)caption_before(ui, o.x + 29 + w, o.y + 457,
                         i18n::translate("Sites whose certificate you chose to trust"), colour(TR::Text),
                         o.x + 409, o.x + 29 + w, "allowed-certs-about");
}

}  // namespace

void sites_logins_page(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    // Starting the title at 398 less its own width makes it end at 398, however long the
    // translation is.
    page_header(ui, o, OutlineIcon::PageLogins, kTitle, 398 - text_width(ctx, ui_font_bold(), kTitle), 58,
                398);
    logins(ui, s, o);
    cookies_group(ui, s, o);
    const Response own =
        check_box(ui, o.x + 22, o.y + 414, s.open.edited.ytdlp_config, "Use my yt-dlp config file");
    own.hover_text(i18n::translate(
        "yt-dlp also reads its own config files (on Windows %APPDATA%\\yt-dlp\\config.txt, on Linux and "
        "macOS "
        "~/.config/yt-dlp/config). Most of what KZO chooses, the folder, the name and the quality, still "
        "wins, but options there that skip or filter videos apply too."));
    certificates(ui, s, o);
}

}  // namespace kzo::window
