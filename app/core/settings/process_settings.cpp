/*
 * Environment variables take precedence over the stored zoom and theme here, and the regional
 * formats are packed into one 32-bit number. apply_regional_settings publishes that number under a
 * lock and regional_settings unpacks it, so a reader gets all the formats from one publication.
 */
#include "app/core/settings/process_settings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "model/interface_zoom.hpp"
#include "model/regional.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

std::optional<float> parse_zoom_override(std::string_view text) {
    std::string t(platform::trim_ascii_whitespace(text));
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    float value = std::strtof(t.c_str(), &end);
    // The number must use up the whole text: "1.5" passes, "1.5x" does not.
    if (end != t.c_str() + t.size()) return std::nullopt;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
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
    // A value that is not valid UTF-8 is ignored like an empty one.
    if (env && !env->empty() && platform::is_valid_utf8(*env)) return *env;
    return std::string(name);
}

std::uint32_t pack_regional(const model::Regional& regional) {
    model::Regional facts = regional.custom ? regional : model::regional_from_locale();
    std::uint32_t week = facts.week_start > 6 ? 6u : facts.week_start;
    // Custom formats with a 24-hour clock, order 2 and week start 6 give 0x06020101.
    return (regional.custom ? 1u : 0u) | (static_cast<std::uint32_t>(facts.clock24 ? 1 : 0) << 8) |
           (static_cast<std::uint32_t>(facts.order) << 16) | (week << 24);
}

namespace {
std::shared_mutex regional_lock;
// Until the first publication, zero unpacks to the non-custom, 12-hour form with order 0 and
// weekday 0.
std::uint32_t regional_value = 0;
}  // namespace

void apply_regional_settings(const model::Regional& regional) {
    std::uint32_t packed = pack_regional(regional);
    // Packing is done before the lock is taken, so readers do not wait for the locale lookup.
    std::unique_lock lock(regional_lock);
    regional_value = packed;
}

std::uint32_t published_regional() {
    std::shared_lock lock(regional_lock);
    return regional_value;
}

model::Regional regional_settings() {
    const std::uint32_t packed = published_regional();
    model::Regional r;
    r.custom = (packed & 0xff) != 0;
    r.clock24 = ((packed >> 8) & 0xff) != 0;
    const std::uint32_t order = (packed >> 16) & 0xff;
    // An order above 2 falls back to Dmy, so the cast only sees 0 to 2.
    r.order = order > 2 ? model::DateOrder::Dmy : static_cast<model::DateOrder>(order);
    r.week_start = static_cast<std::uint8_t>(std::min<std::uint32_t>((packed >> 24) & 0xff, 6));
    return r;
}

}  // namespace kzo::app
