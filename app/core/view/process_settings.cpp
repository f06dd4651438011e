/*
 * Lets environment variables override the stored zoom and theme, and packs the regional settings
 * into one integer. A usable override wins, while a missing or malformed one falls back to the
 * stored value. The zoom override is read once per process, the theme override on each call.
 */
#include "app/core/view/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

#include "model/interface_zoom.hpp"
#include "model/regional.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

std::optional<float> parse_zoom_override(std::string_view text) {
    // The copy gives strtof the terminating null that a string_view does not promise.
    std::string t(platform::trim_ascii_whitespace(text));
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    float value = std::strtof(t.c_str(), &end);
    // The whole text must be a number: "1.5x" stops before the "x" and is refused.
    if (end != t.c_str() + t.size()) return std::nullopt;
    // Negated this way so that NaN, which strtof accepts as "nan", fails too.
    if (!(value >= 0.5f && value <= 4.0f)) return std::nullopt;
    return value;
}

std::optional<float> zoom_override() {
    static const std::optional<float> value = [] {
        auto text = platform::env_var("KZO_ZOOM");
        return text ? parse_zoom_override(*text) : std::nullopt;
    }();
    return value;
}

float snap_zoom(std::uint16_t percent, std::optional<float> override_factor) {
    return override_factor ? *override_factor : model::interface_zoom_step(percent);
}

float snap_zoom(std::uint16_t percent) {
    return snap_zoom(percent, zoom_override());
}

std::string theme_name_override(std::string_view name) {
    auto env = platform::env_var("KZO_THEME");
    if (env && !env->empty() && platform::is_valid_utf8(*env)) return *env;
    return std::string(name);
}

std::uint32_t pack_regional(const model::Regional& regional) {
    const model::Regional facts = effective_regional(regional);
    const std::uint32_t week = std::min<std::uint32_t>(facts.week_start, 6);
    // One byte per field, lowest first: custom, 24-hour clock, order, week start. Custom, 24-hour,
    // order value 2 and week start 1 give 0x01020101.
    return (facts.custom ? 1u : 0u) | (static_cast<std::uint32_t>(facts.clock24 ? 1 : 0) << 8) |
           (static_cast<std::uint32_t>(facts.order) << 16) | (week << 24);
}

}  // namespace kzo::app
