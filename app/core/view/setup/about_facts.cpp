/*
 * Builds the About window's version, commit and link texts from build-time values and the
 * interface language, which only changes the folder used for the help site's two pages.
 */
#include "app/core/view/setup/about_facts.hpp"

#include <algorithm>
#include <array>

#ifndef KZO_COMMIT
#define KZO_COMMIT "00000000"
#endif
#ifndef KZO_REPOSITORY_URL
#define KZO_REPOSITORY_URL "https://github.com/kivo-downloads/kivodownloadmanager"
#endif

namespace kzo::app {

std::string_view program_commit() {
    return KZO_COMMIT;
}

std::string_view program_repository() {
    return KZO_REPOSITORY_URL;
}

std::optional<std::string_view> help_site_language(std::string_view code) {
    static constexpr std::array<std::string_view, 16> kSite{"es", "pt-br",   "pt", "fr", "de", "ru",
                                                            "ar", "zh-hans", "ja", "ko", "tr", "it",
                                                            "id", "vi",      "hi", "fa"};
    // The match is exact, case included. The returned view points into the static table, so it
    // outlives the call.
    const auto* found = std::ranges::find(kSite, code);
    if (found == kSite.end()) return std::nullopt;
    return *found;
}

AboutFacts about_facts(std::string_view code) {
    AboutFacts out;
    out.version = std::string(kProgramVersion);
    out.commit = std::string(program_commit());
    const std::optional<std::string_view> lang = help_site_language(code);
    // "de" puts "/de" after the site's address, giving "/de/" and "/de/contributors.html"; a code
    // without a folder leads to the same pages at the root.
    const std::string site = std::string(kHelpSite) + (lang ? "/" + std::string(*lang) : std::string());
    const std::string repository(program_repository());
    out.home = site + "/";
    out.source = repository;
    out.contributors = site + "/contributors.html";
    out.credits = repository + "/blob/main/ATTRIBUTION.md";
    return out;
}

}  // namespace kzo::app
