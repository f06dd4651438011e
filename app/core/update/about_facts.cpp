/*
 * Gathers the version, commit and links for an about view, taking the commit and repository from
 * the report facts and the site's language folder from the interface language code.
 */
#include "app/core/update/about_facts.hpp"

#include <algorithm>
#include <array>

#include "app/core/update/release_check.hpp"
#include "app/core/update/report.hpp"

namespace kzo::app {

// The match is exact and case-sensitive, so "pt-BR" is not found.
std::optional<std::string_view> help_site_language(std::string_view code) {
    static constexpr std::array<std::string_view, 16> kSite{"es", "pt-br",   "pt", "fr", "de", "ru",
                                                            "ar", "zh-hans", "ja", "ko", "tr", "it",
                                                            "id", "vi",      "hi", "fa"};
    const auto* found = std::ranges::find(kSite, code);
    if (found == kSite.end()) return std::nullopt;
    // Points at the static table, not at the caller's code, so it outlives the argument.
    return *found;
}

AboutFacts about_facts(std::string_view code) {
    const ReportFacts report = report_facts();
    AboutFacts out;
    out.version = std::string(kProgramVersion);
    // The report's version reads "1.0.1 (abcdef12)".
    const std::size_t open = report.version.find('(');
    // For the version above, open is 6 and close 15, so 8 characters are taken from position 7.
    // Without a "(" both are npos and the commit stays empty.
    const std::size_t close = report.version.find(')', open);
    if (open != std::string::npos && close != std::string::npos)
        out.commit = report.version.substr(open + 1, close - open - 1);
    const std::optional<std::string_view> lang = help_site_language(code);
    // "de" gives a site ending in "/de"; a language without its own pages gets the root, with no
    // language part.
    const std::string site = std::string(kHelpSite) + (lang ? "/" + std::string(*lang) : std::string());
    out.home = site + "/";
    out.source = report.repository;
    out.contributors = site + "/contributors.html";
    out.credits = report.repository + "/blob/main/ATTRIBUTION.md";
    return out;
}

}  // namespace kzo::app
