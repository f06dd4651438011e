#pragma once
// The rules of the extension page's browser rows, without drawing: the browsers whose registration the
// program knows (with their Firefox-family mark), the name a row is looked up under among the connected
// extensions, where a row's button leads (the Firefox add-on page, the Chromium store page, or none when the
// store id is unusable) and the button's caption. Store hosts and the store id are build settings.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::app {

struct HostBrowser {
    std::string_view name;
    bool firefox_family = false;
};
// The 14 browsers, Chromium's family after Firefox's.
std::span<const HostBrowser> host_browser_table();

// The names a row's browser connects under: "Brave" as "Brave Browser", "Chromium" as itself, Arc, Helium,
// Thorium and Vivaldi as "Chromium" or "Google Chrome", any other under its own name.
std::vector<std::string_view> connection_names(std::string_view row_name);

struct StoreSettings {
    std::string_view chrome_store_host;
    std::string_view firefox_addons_host;
    std::string_view store_extension_id;
};
// The build's own.
StoreSettings store_settings();

// "https://" and the Chromium store page of the extension; none when the id is not 32 letters a to p.
std::optional<std::string> extension_store_address(const StoreSettings& settings);
// The row's store page: the add-on page for the Firefox family, else the Chromium store's (or none).
std::optional<std::string> row_store_address(std::string_view row_name, const StoreSettings& settings);

// "Add the extension" with a store page, else "Show me how" (English; translated where shown).
std::string_view row_button_caption(bool has_store_address);
// The button's spoken text for a named row, English with "{name}".
std::string_view row_button_spoken(bool has_store_address);

}  // namespace kzo::app
