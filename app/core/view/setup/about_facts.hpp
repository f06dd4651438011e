#pragma once
// What the About window shows and opens: the version with the build's commit, and the addresses of its four
// links (the help site's home page and contributors page in the interface language where the site has one,
// the repository, and the licences and credits file in it). Pure, read once when the window opens.

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/help_site.hpp"

namespace kzo::app {

inline constexpr std::string_view kProgramVersion = "1.0.1";
// The build's commit, its first eight hexadecimal digits ("00000000" outside a checkout).
std::string_view program_commit();
// The program's repository page, without a trailing "/".
std::string_view program_repository();

// The help site, without a trailing "/".
inline constexpr std::string_view kHelpSite = platform::kHelpSite;

// The help site's folder for an interface language code; none for English and the languages it lacks.
std::optional<std::string_view> help_site_language(std::string_view language_code);

struct AboutFacts {
    std::string version;  // "1.0.1"
    std::string commit;   // the build's first eight hexadecimal digits
    std::string home;
    std::string source;
    std::string contributors;
    std::string credits;
};
AboutFacts about_facts(std::string_view language_code);

}  // namespace kzo::app
