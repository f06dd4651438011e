#pragma once
// The browser extension window (id "extension", "Add Kivo Download Manager to your browser", 520 points
// wide): a banner saying what the extension brings, the extension page, "Install it by hand", and "Don't ask
// again" (until an extension has connected) and "Close". Offered once per run after the first-start
// questions while the extension was never seen (held back while the user is busy), and opened by the
// name "extension". "Don't ask again" keeps it from being offered again.

#include <cstdint>
#include <memory>
#include <optional>

#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kExtensionWindowId = "extension";
inline constexpr float kExtensionWindowWidth = 520;  // pt
// The popup hold's kind of the extension window.
inline constexpr std::uint64_t kExtensionHoldKind = 8;

enum class BannerChoice : std::uint8_t { Stay = 0, NeverAsk = 1, Close = 2 };

// `click` is 2 (none) unless a button of this frame set it; read and put back at the end of the frame.
BannerChoice extension_banner(float width, app::ExtensionPageState& page, Ui& ui, float x, float y,
                              float height, std::uint8_t& click, bool& safari_requested);

// The window's content height for a page of `browsers` rows, before the banner's and the status's growth.
float extension_content_height(std::size_t browsers);

// The per-frame driver: the once-per-run offer, the request by name, the window while it is open.
void extension_window_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
