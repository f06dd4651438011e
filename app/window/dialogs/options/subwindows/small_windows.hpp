#pragma once
// The bodies of the small Options sub-windows that edit one or two values: the archive passwords, the
// addresses left to the browser, the click keys, the progress window's choice, and the "Download panels"
// window with its site list's export and import. Each draws one frame at the content origin, edits the
// value it is given and answers keep open, OK or Cancel; the host applies the answer.

#include <string>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/subwindow_bodies.hpp"
#include "ui/host/file_dialogs.hpp"

namespace kzo::window {

inline constexpr Vec2 kArchivePasswordsSize{420, 230};
inline constexpr Vec2 kAddressesSize{420, 230};
inline constexpr Vec2 kKeysSize{400, 160};
inline constexpr Vec2 kProgressOptionSize{400, 196};
inline constexpr Vec2 kPanelsSize{380, 265};

// One password a line in a text area.
SubwindowAnswer archive_passwords_dialog(Ui& ui, std::string& text, Vec2 o);
// One address a line in a text area.
SubwindowAnswer address_list_dialog(Ui& ui, std::string& text, Vec2 o);
// The Alt note and "Also take files the browser would open".
SubwindowAnswer click_keys_dialog(Ui& ui, bool& take_opened, Vec2 o);
// Three choices written into the two switches at once (Cancel drops them with the payload).
SubwindowAnswer progress_option_dialog(Ui& ui, bool& show, bool& minimized, Vec2 o);
// The switch, the scale, the size, the sites; Export and Import through `chooser` with their message.
SubwindowAnswer video_button_dialog(Ui& ui, app::PanelsRequest& s, Vec2 o,
                                    const host::ChooserRunner& chooser);

}  // namespace kzo::window
