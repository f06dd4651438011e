#pragma once
// The Add URL window's body (window "add-url"): one address to download, typed, pasted, picked from the
// addresses entered before or offered from the clipboard, optionally with a login and password. The body
// edits its state and answers each frame: still open, closed (Cancel, Escape, the close box) or an accepted
// address, which it has cleaned and checked (a scheme the program downloads, or a magnet link; anything else
// shows "Invalid address" and stays). It changes nothing outside its state.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kAddUrlId = "add-url";
inline constexpr Vec2 kAddUrlWindowSize{560, 93};

struct AddUrlState {
    std::string address;
    std::string login;
    std::string password;              // shown masked
    std::vector<std::string> history;  // newest first, as the settings held it at the opening
    std::string last_address;          // the address the saved site login was last looked up for
    bool address_refused = false;      // "Invalid address" under the address, worded as it is drawn
    std::optional<app::EnteredLogin> suggested_login;  // the saved site login found for last_address
    app::ClipboardOffer clipboard;                     // the clipboard's text, offered once as the address
    bool use_authorization = false;
    bool history_open = false;
};

struct AddUrlOutcome {
    enum class Kind : std::uint8_t { Pending, Closed, Accepted } kind = Kind::Pending;
    std::string address;  // Accepted: the parsed address's text
    // Use authorization ticked: the boxes as typed, unless they still hold the saved login (which the
    // download finds for itself).
    std::optional<app::EnteredLogin> credentials;
};

// A fresh state over the history, waiting for the clipboard's next entry in `clipboard`.
AddUrlState new_add_url_state(std::vector<std::string> history, app::ClipboardOffer clipboard);

// One frame of the body at content origin (x, y) of a window `width` wide.
AddUrlOutcome add_url_dialog(Ui& ui, AddUrlState& state, float x, float y, float width);

// Before each frame: the clipboard's text, once it came, becomes the address while the box is still empty
// and the text is an address of a scheme taken; true when it did.
bool take_clipboard_offer(AddUrlState& state);

// Before each frame: when the address changed, the saved login for it is looked up; the boxes (and the
// tick) follow it while they still show what was suggested before (or nothing, unticked).
void suggest_site_login(AddUrlState& state, std::span<const model::SiteLogin> logins);

// The caption gap of a group frame whose title is a check box caption: (left, default_right) while the
// caption is not translated, else (left, left + 16 + the translated caption's width + 2).
std::pair<float, float> caption_width(Ui& ui, float left, float default_right, std::string_view source);

}  // namespace kzo::window
