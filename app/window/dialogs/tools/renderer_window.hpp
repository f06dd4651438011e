#pragma once
// The software renderer window (id "software-renderer", 460 points wide, above other windows): the View
// menu's "Software (llvmpipe)" opens it. It looks up Mesa's software driver through the door; when the
// system has one, the next start draws with it (the choice is the core's renderer record) and the window
// says so with the driver's path, else it names the package that brings it. Nothing is downloaded here:
// the system's packages bring Mesa, so there is no offer to download and no automatic opening.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/view/desktop.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kRendererId = "software-renderer";
inline constexpr float kRendererWidth = 460;  // pt
inline constexpr float kRendererHeight = 96;  // pt, before the grown height

// The stages this system shows; the others (the download offer and its progress) have no use here.
enum class RendererOfferStage : std::uint8_t { LookingUp = 0, Installed = 3, Failed = 4 };

// What the body is given each frame; `answer` starts at 2 (no answer), the body writes 0 to close.
struct SoftwareRendererView {
    std::string_view message;
    float grown = 0;
    RendererOfferStage stage = RendererOfferStage::LookingUp;
    std::uint8_t answer = 2;
};

// The stage's message, worded as it is drawn: the looking-up text, the driver in use from the next start,
// or the package that brings one.
std::string renderer_message(RendererOfferStage stage, std::string_view detail);

// One frame of the body at the content's corner.
void software_renderer_dialog(Ui& ui, SoftwareRendererView& view, Vec2 origin);

// What the window keeps while it is open.
struct RendererWindowState {
    std::shared_ptr<ToolDoor::MesaLookup> lookup = std::make_shared<ToolDoor::MesaLookup>();
    RendererOfferStage stage = RendererOfferStage::LookingUp;
    std::string detail;  // the driver's path once installed
};

// The window's step of the main window's frame: opened by its request when closed, shown while open.
void software_renderer_window_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
