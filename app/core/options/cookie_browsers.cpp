#include "app/core/options/cookie_browsers.hpp"

#include <array>
#include <utility>

namespace kzo::app {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kNames{{
    {"chrome", "Chrome"},
    {"edge", "Edge"},
    {"firefox", "Firefox"},
    {"brave", "Brave"},
    {"opera", "Opera"},
    {"vivaldi", "Vivaldi"},
    {"chromium", "Chromium"},
    {"whale", "Whale"},
    {"safari", "Safari"},
}};

}  // namespace

std::string_view cookie_browser_name(std::string_view key) {
    for (const auto& [k, name] : kNames)
        if (k == key) return name;
    return "?";
}

}  // namespace kzo::app
