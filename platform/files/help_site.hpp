#pragma once
// The product's help site, where its guides are read on the web.

#include <string>
#include <string_view>

namespace kzo::platform {

// Without a trailing "/".
inline constexpr std::string_view kHelpSite = "https://kivo-downloads.github.io/kivodownloadmanager";

// The web address of a guide page: "command-line.html" gives <site>/help/command-line.html.
inline std::string help_site_page(std::string_view page) {
    return std::string(kHelpSite) + "/help/" + std::string(page);
}

}  // namespace kzo::platform
