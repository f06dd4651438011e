#pragma once
// The Options window's OK: the edited copy and the typed numbers become a finished record, only the keys the
// user changed reach the live settings (a key changed elsewhere meanwhile keeps its live value), and the few
// changes that act outside the record are applied at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/settings.hpp"

namespace kzo::app {

struct AppCore;

// The number fields the option pages let the user type, as typed.
struct OptionsTexts {
    std::string connections;       // max_connections
    std::string limit_mb;          // limits_mb
    std::string capture_min_kb;    // capture_min_kb
    std::string limit_hours;       // limits_hours
    std::string remote_port;       // remote_port
    std::string test_archives_gb;  // test_archives_gb
    std::string grabber_depth;     // grabber_depth
};

// An optional "+" and decimal digits only, at most `most`; anything else (a "-" included) is none.
std::optional<std::uint64_t> read_unsigned(std::string_view text, std::uint64_t most);

// The edited copy with the typed numbers read into it; a field that does not read falls back as each key's
// rule says (`snapshot` is the copy taken when the window opened).
model::Settings settings_from_options(const model::Settings& edited, const model::Settings& snapshot,
                                      const OptionsTexts& texts);

// Replaces the live settings with `merged` and applies what acts outside the record: categories, the startup
// entry, regional formats, the origin mark, the remote control, Click'n'Load, the proxy script, the speed
// limits; the list is marked for saving.
void apply_confirmed_settings(AppCore& core, model::Settings merged);

// The next start's renderer (llvmpipe when `software`): the markers of earlier attempts go, so a renderer
// that failed before is tried again, and the choice is kept in the settings.
void set_next_start_renderer(AppCore& core, model::RendererKind kind, bool software);

// The whole OK: build, merge over the live settings, apply.
void confirm_options(AppCore& core, const model::Settings& snapshot, const model::Settings& edited,
                     const OptionsTexts& texts);

}  // namespace kzo::app
