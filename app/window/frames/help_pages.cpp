/*
 * Builds the web address of a documentation page and opens pages either from the installed copy or
 * on the web. Page names are split at the first "#", since the file part selects the page and the
 * rest only a place in it. The installed route falls back to the web route, which asks for the
 * page in the active interface language.
 */
#include "app/window/frames/help_pages.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"

namespace kzo::window {

std::span<const std::string_view> help_languages() {
    return {};
}

std::optional<std::string> help_language(std::string_view language_code,
                                         std::span<const std::string_view> languages) {
    const std::string code = platform::to_ascii_lower(language_code);
    const std::string prefix = code.substr(0, code.find_first_of("-_"));
    // The whole code goes first so that a regional translation wins over the general one. "pt-BR"
    // is looked up as "pt-br", then as "pt"; a code without a separator is its own prefix.
    if (std::ranges::find(languages, std::string_view(code)) != languages.end()) return code;
    if (std::ranges::find(languages, std::string_view(prefix)) != languages.end()) return prefix;
    return std::nullopt;
}

std::string help_page_url(std::string_view page, std::string_view language_code,
                          std::span<const std::string_view> languages) {
    std::string site(app::program_repository());
    while (site.ends_with("/")) site.pop_back();
    if (page.empty()) return site;
    const std::size_t hash = page.find('#');
    // Without a "#", hash is npos and substr yields the whole page name.
    const std::string_view file = page.substr(0, hash);
    std::string out = site + "/blob/main/docs";
    if (const auto language = help_language(language_code, languages)) out += "/" + *language;
    out += "/" + std::string(file);
    if (hash != std::string_view::npos) out += "#" + std::string(page.substr(hash + 1));
    return out;
}

void open_help_page(WindowModel& door, std::string_view page) {
    door.main_window().open_web_address(help_page_url(page, i18n::active_language_code()));
}

void open_installed_help(WindowModel& door, std::string_view page) {
    const std::size_t hash = page.find('#');
    const std::filesystem::path file = platform::help_page_file(page.substr(0, hash));
    std::error_code ec;
    // The error_code overload makes a failed lookup count as no file instead of throwing, so the
    // web page opens then too.
    if (!page.empty() && std::filesystem::is_regular_file(file, ec))
        door.main_window().open_help_file(
            file, hash == std::string_view::npos ? std::string() : std::string(page.substr(hash + 1)));
    else
        open_help_page(door, page);
}

}  // namespace kzo::window
