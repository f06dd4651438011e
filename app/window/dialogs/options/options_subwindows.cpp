/*
 * Draws the sub-window named by the Options state's request for one frame and acts on its answer.
 * Control enters at options_subwindows, which moves the request out of the state and switches on
 * its kind; that kind's function runs a body that edits the payload and, for the kinds that hold
 * settings, writes it into the working copy s.open.edited on Ok. None puts the request back for
 * the next frame, so whatever must outlive a frame has to sit in the payload, not in a local. The
 * account, test and pairing windows also steer work that runs beyond their own drawing.
 */
#include "app/window/dialogs/options/options_subwindows.hpp"

#include <chrono>
#include <utility>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/subwindow_bodies.hpp"
#include "app/window/dialogs/options/subwindows/account_dialog.hpp"
#include "app/window/dialogs/options/subwindows/browser_test_window.hpp"
#include "app/window/dialogs/options/subwindows/pairing_window.hpp"
#include "app/window/dialogs/options/subwindows/site_rules_dialog.hpp"
#include "app/window/dialogs/options/subwindows/small_windows.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/dialog_growth.hpp"

namespace kzo::window {

namespace {

using Kind = OptionsSubwindow::Kind;

// Connection ceilings for the exception and site-rule windows: 128 while the working copy has
// many_connections on, 32 otherwise. The same value goes to the dialog and to the function that
// takes its result, so both hold to one limit.
constexpr std::uint32_t kPlainCap = 32, kManyCap = 128;

// One frame of a sub-window; the close box counts as Cancel.
template <class Body>
SubwindowAnswer run_subwindow_named(Ui& root, WindowsState& windows, std::string_view id,
                                    std::string_view title, Vec2 size, Body&& body) {
    // The title is translated here, so callers pass the English text.
    const SecondaryWindow w{id, native_bidi_text(i18n::translate(title)), size};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return body(ui, Vec2{x, y});
        },
        [](SubwindowAnswer a) { return a != SubwindowAnswer::None; });
    // A kept window has no answer yet, so this test comes first; frame.result is read only when
    // the window ended through its body and not through the close box.
    if (frame.kept) return SubwindowAnswer::None;
    return frame.closed ? SubwindowAnswer::Cancel : frame.result;
}

// Takes the window id from the kind. options_subwindow_id indexes a table with the enum's value,
// so a new kind needs its id at the matching place in that table.
template <class Body>
SubwindowAnswer run_subwindow(Ui& root, WindowsState& windows, Kind kind, std::string_view title, Vec2 size,
                              Body&& body) {
    return run_subwindow_named(root, windows, options_subwindow_id(kind), title, size,
                               std::forward<Body>(body));
}

// The body changes only r.dns while the window is open; the working copy sees the fields in one
// step on Ok, and any other answer leaves it as it was.
SubwindowAnswer dns_window(WindowModel& door, WindowsState& windows, Ui& root, OptionsState& s,
                           OptionsSubwindow& r) {
    const SubwindowAnswer a = run_subwindow(root, windows, r.kind, "DNS settings", kDnsDialogSize,
                                            [&](Ui& ui, Vec2 o) { return dns_dialog(ui, r.dns, o, door); });
    if (a == SubwindowAnswer::Ok) app::apply_dns_fields(s.open.edited, r.dns);
    return a;
}

SubwindowAnswer login_window(WindowsState& windows, Ui& root, OptionsState& s, OptionsSubwindow& r) {
    // A login that carries a row is an existing one being edited; without a row it is a new one.
    // The title is the only thing decided here, as apply_site_login gets the whole payload, row
    // included.
    const std::string_view title = r.login.row ? "Edit login" : "New login";
    const SubwindowAnswer a =
        run_subwindow(root, windows, r.kind, title, kLoginDialogSize,
                      [&](Ui& ui, Vec2 o) { return site_login_dialog(ui, r.login, o); });
    if (a == SubwindowAnswer::Ok) app::apply_site_login(s.open.edited, r.login);
    return a;
}

SubwindowAnswer exception_window(WindowsState& windows, Ui& root, OptionsState& s, OptionsSubwindow& r) {
    // Worked out from the working copy on each frame, so a change of many_connections on the
    // Options pages counts before it has been saved.
    const std::uint32_t most = s.open.edited.many_connections ? kManyCap : kPlainCap;
    const std::string_view title = r.row ? "Edit exception" : "New exception";
    const SubwindowAnswer a =
        run_subwindow(root, windows, r.kind, title, kExceptionDialogSize,
                      [&](Ui& ui, Vec2 o) { return server_connections_dialog(ui, r.host, r.text, most, o); });
    if (a == SubwindowAnswer::Ok) app::apply_exception(s.open.edited, r.row, r.began, r.host, r.text, most);
    return a;
}

// Rows rebuilt from the working copy every frame, so a removal shows at once.
SubwindowAnswer certs_window(WindowsState& windows, Ui& root, OptionsState& s, OptionsSubwindow& r) {
    // There is no apply step after this window: the body gets the working copy's own list, so what
    // it removes is gone from that list whichever way the window is closed. Only cancelling the
    // Options window itself drops the change.
    std::vector<app::CertRow> rows = app::cert_rows(s.open.edited.allowed_certs);
    return run_subwindow(root, windows, r.kind, "Allowed certificates", kCertsDialogSize,
                         [&](Ui& ui, Vec2 o) {
                             return trusted_certs_dialog(ui, rows, r.certs, s.open.edited.allowed_certs, o);
                         });
}

// -- site rules: the list, then its editor in the same frame; while an editor is open the list stays --
void rule_editor_window(WindowsState& windows, Ui& root, SiteRulesWindow& rules) {
    // The editor must be present, as it is dereferenced unchecked; site_rules_window tests that
    // first. It is moved out for the frame and put back only if it stays open, so Cancel drops it
    // by doing nothing.
    app::SiteRuleEditor editor = std::move(*rules.editor);
    rules.editor.reset();
    const std::string_view title = editor.row ? "Edit site rule" : "New site rule";
    // The editor has no Kind of its own, as it lives inside the site-rules request, so it runs
    // under a fixed id beside the list's window.
    const SubwindowAnswer a = run_subwindow_named(
        root, windows, "opt-site-rule", title, kSiteRuleEditorSize,
        [&](Ui& ui, Vec2 o) { return site_rule_editor(ui, editor.site, editor.form, rules.cap, o); });
    // accept_site_rule is reached only on Ok, because None ends the test early. When it returns
    // false the editor goes back with the user's input and stays open; when it returns true the
    // editor is not restored and so closes.
    if (a == SubwindowAnswer::None ||
        (a == SubwindowAnswer::Ok &&
         !app::accept_site_rule(rules.rows, rules.list.selected, editor, rules.cap)))
        rules.editor = std::move(editor);
    // The list was drawn before the editor in this frame, so an accepted rule shows only in
    // another one.
    if (a != SubwindowAnswer::None) root.ctx().request_repaint();
}

SubwindowAnswer site_rules_window(WindowsState& windows, Ui& root, OptionsState& s, OptionsSubwindow& r) {
    SiteRulesWindow& rules = r.rules;
    // The cap and the default connection count are set again on every frame before the body runs,
    // so the list and its editor follow the working copy and not the values from when the window
    // was opened.
    rules.cap = s.open.edited.many_connections ? kManyCap : kPlainCap;
    rules.default_connections =
        app::site_rules_default_connections(s.open.texts.connections, s.open.edited.max_connections);
    const SubwindowAnswer a = run_subwindow(root, windows, r.kind, "Site rules", kSiteRulesDialogSize,
                                            [&](Ui& ui, Vec2 o) { return site_rules_dialog(ui, rules, o); });
    // Tested after the list has run, so an editor opened by a click in this frame is shown at
    // once. The list's own answer is thrown away here: its OK, Cancel or close box cannot end it
    // while an editor is open, nor in the frame in which the editor closes.
    if (rules.editor) {
        rule_editor_window(windows, root, rules);
        return SubwindowAnswer::None;
    }
    if (a == SubwindowAnswer::Ok) app::apply_site_rule_rows(s.open.edited, rules.rows);
    return a;
}
// -- site rules end --

// -- debrid account: closing it stops a sign-in still waiting, OK appends the signed-in account --
SubwindowAnswer account_window(WindowModel& door, WindowsState& windows, Ui& root, OptionsState& s,
                               OptionsSubwindow& r) {
    // A request can arrive without these two, so the first frame builds the state. The code below
    // dereferences both slot and stop and relies on this line; later frames find them set and keep
    // the running sign-in.
    if (!r.account.slot || !r.account.stop) r.account = app::new_account_dialog_state();
    // Extra height recorded for this dialog is added to its base height; with none recorded the
    // base size stands.
    const float grown = grown_height(root.ctx(), kAccountGrowKey).value_or(0);
    const Vec2 size{kAccountDialogSize.x, kAccountDialogSize.y + grown};
    const SubwindowAnswer a =
        run_subwindow(root, windows, r.kind, "Add an account", size,
                      [&](Ui& ui, Vec2 o) { return debrid_account_dialog(ui, r.account, o, door); });
    // Leaves before the stop flag is touched, so a sign-in goes on while the window is open.
    if (a == SubwindowAnswer::None) return a;
    // Read once, so the stage that is tested and the account that is added come from the same
    // reading.
    const app::AccountSignIn now = r.account.slot->current();
    // Both conditions are needed: Ok before the sign-in has reached SignedIn adds nothing and
    // raises the stop flag, just as Cancel does.
    if (a == SubwindowAnswer::Ok && now.stage == app::AccountSignIn::Stage::SignedIn)
        app::add_signed_in_account(s.open.edited, now, r.account.service);
    else
        r.account.stop->store(true);
    return a;
}
// -- debrid account end --
// -- the small windows and the panels: their payloads, the text and the "0"/"1" switches the pages set --
SubwindowAnswer text_window(WindowsState& windows, Ui& root, OptionsState& s, OptionsSubwindow& r) {
    // Two kinds share this function, and whatever is not ArchivePasswords is handled as Addresses.
    // Both edit r.text, which returns with the request, so typed text lasts from frame to frame.
    const bool passwords = r.kind == Kind::ArchivePasswords;
    const SubwindowAnswer a = run_subwindow(
        root, windows, r.kind, passwords ? "Archive passwords" : "Addresses left to the browser",
        passwords ? kArchivePasswordsSize : kAddressesSize, [&](Ui& ui, Vec2 o) {
            return passwords ? archive_passwords_dialog(ui, r.text, o) : address_list_dialog(ui, r.text, o);
        });
    if (a != SubwindowAnswer::Ok) return a;
    if (passwords) {
        app::apply_archive_passwords(s.open.edited, r.text);
    } else {
        // Replaces the whole list instead of adding to it, so a line deleted in the window is
        // deleted from the working copy too.
        s.open.edited.excluded_addresses = app::nonblank_trimmed_lines(r.text);
    }
    return a;
}

SubwindowAnswer switches_window(WindowsState& windows, Ui& root, OptionsState& s, OptionsSubwindow& r) {
    const bool keys = r.kind == Kind::Keys;
    // Unpacks the switches from the payload's text: "10" gives first on and second off, and an
    // empty text gives both off. The size test keeps the second character from being read when the
    // text is too short.
    bool first = r.text.starts_with('1'), second = r.text.size() > 1 && r.text[1] == '1';
    const SubwindowAnswer a = run_subwindow(root, windows, r.kind, keys ? "Keys" : "Download progress dialog",
                                            keys ? kKeysSize : kProgressOptionSize, [&](Ui& ui, Vec2 o) {
                                                return keys ? click_keys_dialog(ui, first, o)
                                                            : progress_option_dialog(ui, first, second, o);
                                            });
    // Packed again on every frame, before the answer is looked at, because the two switches are
    // locals: without this a tick would be lost at the next frame. Keys writes one character, such
    // as "1"; the progress kind writes two, such as "10".
    r.text = std::string(first ? "1" : "0") + (keys ? "" : second ? "1" : "0");
    if (a != SubwindowAnswer::Ok) return a;
    if (keys) {
        s.open.edited.capture_opened = first;
    } else {
        s.open.edited.show_progress = first;
        s.open.edited.show_progress_minimized = second;
    }
    return a;
}

SubwindowAnswer panels_window(WindowsState& windows, Ui& root, OptionsState& s, OptionsSubwindow& r) {
    // A chooser set in the state takes the place of the desktop's own.
    const host::ChooserRunner chooser = s.chooser ? s.chooser : host::desktop_chooser();
    const SubwindowAnswer a =
        run_subwindow(root, windows, r.kind, "Download panels", kPanelsSize,
                      [&](Ui& ui, Vec2 o) { return video_button_dialog(ui, r.panels, o, chooser); });
    if (a == SubwindowAnswer::Ok) app::apply_panels(s.open.edited, r.panels);
    return a;
}

// The test's lines for this frame (the first waits up to 100 ms for them), then the window at their height;
// "Set it up" starts the host set-up, whose end makes the lines old.
SubwindowAnswer test_window(WindowModel& door, WindowsState& windows, Ui& root, OptionsSubwindow& r) {
    // Made on the first frame only and then kept in the payload, so later frames go on with the
    // same test instead of starting another.
    if (!r.test)
        r.test =
            std::make_shared<app::BrowserTestRequest>(door.options().browser_test_request(r.text == "1"));
    // Taken before the window runs, since the window's height is worked out from these lines.
    const app::BrowserTestView view = app::browser_test_frame(*r.test);
    const float height = app::browser_test_height(view, grown_height(root.ctx(), "opt-test-how").value_or(0));
    bool set_up = false;
    const SubwindowAnswer a = run_subwindow(
        root, windows, r.kind, "Test browser integration", {kBrowserTestWidth, height}, [&](Ui& ui, Vec2 o) {
            return browser_test_dialog(ui, view, height, r.test->setup_offered, set_up, o, door);
        });
    // The body only sets the flag; the set-up starts after the window has been drawn. start_setup
    // may be empty, so it is tested before the call.
    if (set_up && r.test->start_setup) {
        r.test->start_setup();
        // A set-up that ends at once is seen by the next frame's check.
        root.ctx().request_repaint();
    }
    return a;
}

// -- pairing: drawn while the core has a remote control, repainted every half second for the count-down
// and the pairing; any answer, or no remote control any more, withdraws the code --
SubwindowAnswer pairing_window(WindowModel& door, WindowsState& windows, Ui& root, OptionsSubwindow& r) {
    const std::optional<app::PairingWindowView> view = door.options().pairing_view();
    // Stands when there is no view: nothing is drawn, the code is withdrawn below and the caller
    // drops the request.
    SubwindowAnswer a = SubwindowAnswer::Cancel;
    if (view) {
        // Passed as a callback, so a new code is asked for only when the body calls it and not on
        // each repaint.
        const NewPairingCode new_code = [&door] { return door.options().new_pairing_code(); };
        a = run_subwindow(root, windows, r.kind, "Pair a device", kPairingSize,
                          [&](Ui& ui, Vec2 o) { return pairing_dialog(ui, *view, r.pairing, o, new_code); });
    }
    if (a == SubwindowAnswer::None) {
        root.ctx().request_repaint_after(std::chrono::milliseconds(500));
    } else {
        door.options().withdraw_pairing_code(r.pairing);
    }
    return a;
}
// -- pairing end --

}  // namespace

void options_subwindows(WindowModel& door, WindowsState& windows, Ui& root, OptionsState& s) {
    // Emptied before any window runs, so from here on the local copy is the only one. It must be
    // moved back to stay open; otherwise its payload ends with this function.
    std::optional<OptionsSubwindow> taken = std::exchange(s.request, std::nullopt);
    if (!taken) return;
    // A kind that matches no case keeps this value and is dropped, which frees the Options
    // window's OK, Enter and Escape.
    SubwindowAnswer answer = SubwindowAnswer::Cancel;
    switch (taken->kind) {
        case Kind::Dns:
            answer = dns_window(door, windows, root, s, *taken);
            break;
        case Kind::Login:
            answer = login_window(windows, root, s, *taken);
            break;
        case Kind::Exception:
            answer = exception_window(windows, root, s, *taken);
            break;
        case Kind::AllowedCerts:
            answer = certs_window(windows, root, s, *taken);
            break;
        case Kind::SiteRules:
            answer = site_rules_window(windows, root, s, *taken);
            break;
        case Kind::Account:
            answer = account_window(door, windows, root, s, *taken);
            break;
        case Kind::ArchivePasswords:
        case Kind::Addresses:
            answer = text_window(windows, root, s, *taken);
            break;
        case Kind::Keys:
        case Kind::Progress:
            answer = switches_window(windows, root, s, *taken);
            break;
        case Kind::Panels:
            answer = panels_window(windows, root, s, *taken);
            break;
        case Kind::Test:
            answer = test_window(door, windows, root, *taken);
            break;
        case Kind::Pair:
            answer = pairing_window(door, windows, root, *taken);
            break;
    }
    if (answer == SubwindowAnswer::None) {
        // The payload goes back as the body left it, and s.request being set again is what makes
        // options_window hold back its own answer.
        s.request = std::move(taken);
        return;
    }
    // The Options window was drawn earlier in this frame, with the old working copy and its
    // buttons waiting, so another frame has to show the result.
    root.ctx().request_repaint();
}

}  // namespace kzo::window
