/*
 * Matches the settings key against a fixed table by exact comparison and returns a view of a
 * string literal, so the result stays valid for the whole run.
 */
#include "app/core/view/options/cookie_browsers.hpp"

#include <array>
#include <utility>

namespace kzo::app {

std::string_view cookie_browser_name(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kNames = {{
        {"firefox", "Firefox"},
        {"chrome", "Chrome"},
        {"edge", "Edge"},
        {"brave", "Brave"},
        {"opera", "Opera"},
        {"vivaldi", "Vivaldi"},
        {"chromium", "Chromium"},
        {"whale", "Whale"},
        {"safari", "Safari"},
    }};
    for (const auto& [known, name] : kNames)
        if (known == key) return name;
    return "?";
}

}  // namespace kzo::app
