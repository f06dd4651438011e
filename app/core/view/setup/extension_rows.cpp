/*
 * Maps a browser row's name to the names its extension connects under, the store page its button
 * opens and the button's texts. The lookups compare names exactly, so a row must use the table's
 * spelling. Store hosts and the extension id come from the build and are passed along as settings,
 * which lets a caller supply others.
 */
#include "app/core/view/setup/extension_rows.hpp"

#include <array>

#include "ipc/browser_integration.hpp"

#ifndef KZO_CHROME_STORE_HOST
#define KZO_CHROME_STORE_HOST "chromewebstore.google.com"
#endif
#ifndef KZO_FIREFOX_ADDONS_HOST
#define KZO_FIREFOX_ADDONS_HOST "addons.mozilla.org"
#endif
#ifndef KZO_STORE_EXTENSION_ID
#define KZO_STORE_EXTENSION_ID ""
#endif

namespace kzo::app {

namespace {

constexpr std::array<HostBrowser, 14> kHostBrowsers{{
    {"Mozilla Firefox", true},
    {"Zen Browser", true},
    {"LibreWolf", true},
    {"Floorp", true},
    {"Waterfox", true},
    {"Google Chrome", false},
    {"Chromium", false},
    {"Microsoft Edge", false},
    {"Brave", false},
    {"Vivaldi", false},
    {"Opera", false},
    {"Helium", false},
    {"Thorium", false},
    {"Arc", false},
}};

}  // namespace

std::span<const HostBrowser> host_browser_table() {
    return kHostBrowsers;
}

// Any one of the returned names may be the connected one. In the last case the result holds the
// caller's own view, so it is valid only while the text behind row_name lives.
std::vector<std::string_view> connection_names(std::string_view row_name) {
    // Chromium's own build names only itself among its brands; these name no brand of their own either,
    // and without brands the host knows any of them as Chrome.
    if (row_name == "Chromium") return {"Chromium"};
    for (std::string_view chromium : {"Arc", "Helium", "Thorium", "Vivaldi"})
        if (row_name == chromium) return {"Chromium", "Google Chrome"};
    if (row_name == "Brave") return {"Brave Browser"};
    return {row_name};
}

StoreSettings store_settings() {
    return {KZO_CHROME_STORE_HOST, KZO_FIREFOX_ADDONS_HOST, KZO_STORE_EXTENSION_ID};
}

std::optional<std::string> extension_store_address(const StoreSettings& settings) {
    return ipc::extension_store_link(settings.chrome_store_host, settings.store_extension_id);
}

std::optional<std::string> row_store_address(std::string_view row_name, const StoreSettings& settings) {
    // Both the mark and the name must match: "Zen Browser" gets the add-on page, while "Brave" and
    // names not in the table fall through to the Chromium store, which may give none.
    for (const HostBrowser& b : kHostBrowsers)
        if (b.firefox_family && b.name == row_name)
            return "https://" + std::string(settings.firefox_addons_host) +
                   "/firefox/addon/kivo-download-manager/";
    return extension_store_address(settings);
}

std::string_view row_button_caption(bool has_store_address) {
    return has_store_address ? "Add the extension" : "Show me how";
}

std::string_view row_button_spoken(bool has_store_address) {
    // The "{name}" mark is returned as it stands; the caller has to fill it in.
    return has_store_address ? "Add the extension to {name}" : "Show me how to add the extension to {name}";
}

}  // namespace kzo::app
