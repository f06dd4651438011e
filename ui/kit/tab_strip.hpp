#pragma once
// The tab strip of tabbed windows: a row of tabs 20 points high over a framed page. The caller keeps the
// chosen index and draws the page; the strip reports the tab the user picked.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/context.hpp"

namespace kzo::ui {

// x values relative to the strip's origin; the hit range is the chosen tab's, 2 points wider each side.
struct TabSpec {
    std::string_view caption;  // English
    float hit_left = 0, hit_right = 0, left = 0, right = 0;
};

struct TabPlace {
    float left = 0, right = 0;
    std::string shown;
    friend bool operator==(const TabPlace&, const TabPlace&) = default;
};

std::optional<std::size_t> tab_strip(Ui& ui, Vec2 origin, Rect rect, std::span<const TabSpec> tabs,
                                     std::size_t chosen);
// Translated captions laid out from left, 2 points apart, capped so that they fit before right.
std::vector<TabPlace> tab_layout(Ui& ui, std::span<const std::string> captions, float left, float right);
// The largest whole width at which the tabs, each limited to it, fit the room; infinite when none is needed.
float tab_width_cap(std::span<const float> widths, float room);

}  // namespace kzo::ui
