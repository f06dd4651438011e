#pragma once
// Where helper releases come from and the keys that sign them, by role. Built-in constants; tests point
// them at a release server of their own through KZO_TEST_RELEASE_SOURCES (a JSON file of these keys), which
// is read only in an offscreen test run (KZO_OFFSCREEN=1) and logged when used.

#include <string>
#include <vector>

#include "json/record.hpp"

namespace kzo::tools {

struct ReleaseSources {
    std::string ytdlp_api;    // the GitHub API's latest release of yt-dlp/yt-dlp
    std::string ytdlp_site;   // the GitHub site (scheme and host)
    std::string gallery_api;  // the Codeberg API's latest release of gallery-dl
    std::string node_dist;    // the Node.js dist/ folder, ending in "/"
    std::string builds_list;  // the maker's signed list of checked builds; empty: none in this build
    std::string maker_key;
    std::string ytdlp_key;
    std::string gallery_key;  // empty: not in this build, gallery-dl installs fail closed
    std::vector<std::string> node_keys;
};

ReleaseSources builtin_release_sources();
// The built-in sources, or the test run's.
ReleaseSources release_sources_from_process();

}  // namespace kzo::tools

template <>
struct kzo::json::Record<kzo::tools::ReleaseSources> {
    static constexpr std::string_view name = "ReleaseSources";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::ReleaseSources>>({
        json::field<&kzo::tools::ReleaseSources::ytdlp_api>("ytdlp_api"),
        json::field<&kzo::tools::ReleaseSources::ytdlp_site>("ytdlp_site"),
        json::field<&kzo::tools::ReleaseSources::gallery_api>("gallery_api"),
        json::field<&kzo::tools::ReleaseSources::node_dist>("node_dist"),
        json::field<&kzo::tools::ReleaseSources::builds_list>("builds_list"),
        json::field<&kzo::tools::ReleaseSources::maker_key>("maker_key"),
        json::field<&kzo::tools::ReleaseSources::ytdlp_key>("ytdlp_key"),
        json::field<&kzo::tools::ReleaseSources::gallery_key>("gallery_key"),
        json::field<&kzo::tools::ReleaseSources::node_keys>("node_keys"),
    });
    static constexpr bool allow_array = false;
};
