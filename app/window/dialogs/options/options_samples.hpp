#pragma once
// What a caller that opens Options by name asks of the window besides its page (the browser extension's
// "options:panels", "options:pair", "options:saveto:Video"): the Save-to folder field set for a category
// named in any ASCII letter case, the sub-window the page word names, the Remote page's pairing code, and
// the window brought to the front. The ask is kept until the window's next frame takes it.

#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_state.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

struct OptionsSampleAsk {
    std::string word;                       // the page word: "panels", "pair", "keys", "siterule" ...
    std::optional<std::string> field_text;  // after a second colon: the category whose folder to show
    bool operator==(const OptionsSampleAsk&) const = default;
};

// Kept for the Options window; a later ask replaces one not yet taken.
void ask_options_samples(Context& ctx, OptionsSampleAsk ask);
// Run by the Options window's step once its state exists: applies and forgets the ask.
void apply_options_samples(WindowModel& door, Context& ctx, OptionsState& s);

}  // namespace kzo::window
