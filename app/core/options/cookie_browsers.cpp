#include "app/core/options/cookie_browsers.hpp"

#include "app/core/intake/video/lookup_texts.hpp"

namespace kzo::app {

// The video look-up's messages name the browsers from the same table.
std::string_view cookie_browser_name(std::string_view key) {
    return browser_display_name(key);
}

}  // namespace kzo::app
