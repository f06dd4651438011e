#pragma once
// The welcome window's body (id "setup"): up to three steps, always in this order and each only when the
// first start still needs it: the interface language, the helpers video downloads need, and the browser
// extension. Each frame paints the banner with the step's headline, the strip of numbered steps, the step's
// page and Back, Next (Finish on the last step) and Close, and tells whether the window stays, was finished
// or was closed. Slow work never runs here: the pages start threads and tasks and read their answers later.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/language_window.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/setup_services.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kSetupId = "setup";
inline constexpr std::string_view kSetupBannerKey = "setup-banner";
inline constexpr std::string_view kSetupPageKey = "setup-page";
inline constexpr float kSetupWidth = 520;       // pt
inline constexpr float kSetupPageHeight = 350;  // pt, before the page's growth

enum class SetupStep : std::uint8_t { LanguageStep = 0, VideoHelpersStep = 1, BrowserExtensionStep = 2 };
enum class SetupOutcome : std::uint8_t { Open = 0, Finished = 1, Closed = 2 };

// What the browser extension's page took in a frame: its rows and the lines of its status.
struct ExtensionStepPage {
    std::size_t browsers = 1;
    std::size_t status_lines = 1;
};
// The extension page painted at (x, top), its owner keeping its state.
using ExtensionStepBody = std::function<ExtensionStepPage(Ui& ui, float x, float top)>;

struct SetupState {
    // A language the user chose that the opener has not applied yet; the inner none is the system's.
    std::optional<std::optional<std::string>> language_to_apply;
    std::optional<HelpersStepState> helpers_step;  // exactly with a video helpers step
    ExtensionStepBody extension_page;              // exactly with a browser extension step
    std::vector<SetupStep> step_kinds;             // never empty, each kind at most once
    std::size_t current_step = 0;
    std::optional<LanguagePickerState> picker;  // with a language step
    std::optional<std::string> last_reported_language;
    bool language_fonts = false;  // the opener's: the language step is on screen
};

// The strip's name of a step, English.
std::string_view setup_step_name(SetupStep step);

// One frame at the content's corner (x, y); `page_height` is 350 plus the growth the window granted.
SetupOutcome setup_wizard(SetupState& state, Ui& ui, WindowModel& door, float x, float y, float page_height);

// Where the strip's labels stand: each label's shown text and width, the gap between a label and the next
// circle.
struct StripLayout {
    std::vector<std::string> labels;
    std::vector<float> widths;
    std::vector<bool> cut;
    float gap = 16;
};
// `names` translated; the label of step `current` is measured in the bold interface font.
StripLayout lay_out_strip(Context& ctx, const std::vector<std::string>& names, std::size_t current);

}  // namespace kzo::window
