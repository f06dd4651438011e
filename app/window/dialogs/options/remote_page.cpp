/*
 * Draws the remote control's page: the switch, where to listen, the current state and the paired
 * devices. The switch, address and port only change the edited copy, while pairing and removing
 * act through the door at once, without waiting for OK. remote_page refreshes the adapters before
 * the address list needs them and reads the remote view once, so the status and the devices
 * describe the same moment. refresh_adapters stands outside the unnamed namespaces because the
 * proxy page calls it too.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_fields.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/text_row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using Clock = std::chrono::steady_clock;

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

}  // namespace

// The adapters are read again when none are known or the copy is 2 s old.
void refresh_adapters(OptionsState& s, WindowModel& door) {
    const auto now = Clock::now();
    // A copy read at 10.0 s still serves at 11.9 s and is read again at 12.0 s. An empty list is
    // never kept, so it is read on every call until an adapter turns up. The steady clock keeps
    // changes of the system's time from upsetting the age.
    if (!s.adapters.empty() && s.adapters_read && now - *s.adapters_read < std::chrono::seconds(2)) return;
    s.adapters = door.options().network_adapters();
    s.adapters_read = now;
}

namespace {

void listen_and_port(Ui& ui, OptionsState& s, Vec2 o, bool on) {
    // The address goes into the settings, but the port is edited as text in s.open.texts. Whoever
    // needs both has to start from s.open, as the pairing does with app::edited_remote_settings,
    // and not from the settings alone.
    model::Settings& e = s.open.edited;
    const Rgba8 text = colour(on ? TR::Text : TR::TextDisabled);
    (void)caption_at(ui, o.x + 21, o.y + 131, i18n::translate("Listen on:"), text);
    const std::vector<app::ListenEntry> entries = app::listen_entries(s.adapters, e.remote_listen);
    std::vector<std::string_view> items;
    for (const auto& entry : entries) items.push_back(entry.text);
    const menu::ComboResult at =
        menu::combo_box(ui, Rect{{o.x + 130, o.y + 118}, {o.x + 408, o.y + 139}}, items, {},
                        app::shown_listen_entry(entries, e.remote_listen), on, "opt-remote-at");
    if (at.changed && at.index < entries.size()) e.remote_listen = entries[at.index].value;
    (void)caption_at(ui, o.x + 21, o.y + 159, i18n::translate("Port:"), text);
    (void)spin_box(ui, mirror(Rect{{o.x + 130, o.y + 146}, {o.x + 210, o.y + 167}}), s.open.texts.remote_port,
                   1024, 65535, on, "opt-remote-port");
    // Tested after the list has stored its choice, so the warning follows in the same frame. It
    // stays visible, greyed, while the remote control is off.
    if (app::listen_address_is_public(e.remote_listen))
        (void)show_fitted_label(
            ui, o.x + 220, o.y + 159,
            i18n::translate("This address is public: computers on the internet can reach it."),
            colour(on ? TR::Error : TR::TextDisabled), o.x + 408, "opt-remote-public");
}

// The "Status" group: the state line, the address to open, the certificate's fingerprint.
void status_group(Ui& ui, OptionsState& s, Vec2 o, const std::optional<app::RemoteView>& view) {
    group_box(ui, o, {{16, 178}, {408, 274}}, "Status");
    const bool edited = app::remote_settings_edited(s.open);
    // Without a view there is no status to pass on, and the line is made from the edited flag
    // alone.
    const app::RemoteStatusLine line =
        app::remote_status_line(edited, view ? std::optional(view->status) : std::nullopt);
    (void)show_fitted_label(ui, o.x + 30, o.y + 207, line.text, colour(line.error ? TR::Error : TR::Text),
                            o.x + 400, "opt-remote-state");
    // The view's addresses come from the door, not from the edits, so none is offered while the
    // remote settings have unsaved changes. Only the first one is shown.
    if (!edited && view && !view->addresses.empty())
        (void)copyable_field_at(ui, Rect{{o.x + 30, o.y + 215}, {o.x + 394, o.y + 236}},
                                view->addresses.front());
    // Unlike the address, the fingerprint stays on show during edits. It is isolated as
    // left-to-right so that its parts keep their order in right-to-left text.
    if (view && view->fingerprint) {
        const std::string cert =
            i18n::format_named(i18n::translate("Certificate (SHA-256): {fingerprint}"),
                               {{"fingerprint", i18n::isolate_text(i18n::kLri, *view->fingerprint)}});
        (void)show_fitted_label(ui, o.x + 30, o.y + 260, cert, colour(TR::Text), o.x + 400,
                                "opt-remote-cert");
    }
}

// The paired devices with Pair and Remove; Remove acts on the row selected when the frame began.
void devices(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door, const std::optional<app::RemoteView>& view) {
    static const std::vector<model::Device> none;
    // Refers to the view's own vector without copying it, so the view has to outlive this call;
    // the caller holds it for the whole frame.
    const std::vector<model::Device>& list = view ? view->devices : none;
    // The row selected when the frame began; list.size() for none.
    const std::size_t chosen = std::min(s.devices.selected.value_or(list.size()), list.size());
    (void)caption_at(ui, o.x + 21, o.y + 296, i18n::translate("Paired devices:"), colour(TR::Text));
    s.devices.label = i18n::translate("Paired devices:");
    constexpr std::array<RowListColumn, 3> kColumns{{{"Device", 120}, {"Paired", 256}, {"Last seen", 392}}};
    // The dates follow door.settings() and not the edited copy, so an unsaved change on the
    // regional page doesn't show here.
    const TextRowListOutcome out = text_row_list(ui, o.x, Rect{{o.x + 16, o.y + 302}, {o.x + 408, o.y + 390}},
                                                 kColumns, app::device_rows(list, door.settings()->regional),
                                                 s.devices, false, "opt-remote-devices");
    const bool on = s.open.edited.remote_on;
    const Rect pair{{o.x + 16, o.y + 398}, {o.x + 146, o.y + 419}};
    if (push_button(ui, pair, i18n::translate("Pair a device..."),
                    on ? ButtonKind::Normal : ButtonKind::Disabled, false)
            .clicked() &&
        on) {
        // The pairing starts with the settings as edited, before any OK. Leaving it in s.request
        // hands it to the window, where OK, Enter and Escape do nothing while the request stands.
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::Pair;
        r.pairing = door.options().start_remote_pairing(app::edited_remote_settings(s.open));
        s.request = r;
    }
    if (!on)
        full_text_hover(ui, mirror(pair), "opt-remote-pair",
                        i18n::translate("Turn on the remote control first."));
    // The button stands first in the "or" so that it is drawn every frame; with out.deleted in
    // front, a deletion from the list would skip drawing it. A selection left over from a longer
    // list counts as none: index 2 in a list of two is not below the size.
    const bool remove =
        push_button(ui, Rect{{o.x + 154, o.y + 398}, {o.x + 244, o.y + 419}}, i18n::translate("Remove"),
                    chosen < list.size() ? ButtonKind::Normal : ButtonKind::Disabled, false)
            .clicked() ||
        out.deleted;
    // Tested again because a deletion reported by the list doesn't depend on the button being
    // enabled.
    if (remove && chosen < list.size()) {
        door.options().forget_remote_device(list[chosen].id);
        // The rows below move up after a removal. If row 1 stayed selected, a second Remove would
        // hit the device that had been in row 2.
        s.devices.selected.reset();
    }
}

}  // namespace

void remote_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    model::Settings& e = s.open.edited;
    page_header(ui, o, OutlineIcon::PageRemote, "Remote control",
                406 - text_width(ctx, ui_font_bold(), "Remote control"), 61, 406);
    refresh_adapters(s, door);
    (void)check_box(ui, o.x + 21, o.y + 92, e.remote_on,
                    "Let phones and computers on the local network control KZO");
    const bool on = e.remote_on;
    listen_and_port(ui, s, o, on);
    // Read before the groups are drawn, so a device removed in this frame is still in this copy;
    // the next frame reads a new one.
    const std::optional<app::RemoteView> view = door.options().remote_view();
    status_group(ui, s, o, view);
    devices(ui, s, o, door, view);
    (void)wrapped_text(
        ui, o.x + 21, o.y + 438,
        i18n::translate("Only paired devices see or change anything. The first time, the phone's "
                        "browser warns about KZO's own certificate: its fingerprint is the one above."),
        colour(TR::Text), o.x + 406, 13);
}

}  // namespace kzo::window
