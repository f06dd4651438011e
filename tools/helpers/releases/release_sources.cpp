/*
 * Supplies the addresses and keys for helper releases, either from built-in constants or, in an
 * offscreen test run, from a JSON file that a test hook names. The two are not merged: once the
 * hook applies, the file's record is returned whole, or an empty record when it can't be read or
 * parsed.
 */
#include "tools/helpers/releases/release_sources.hpp"

#include <cstdlib>

#include "json/codec.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "tools/helpers/builtin_keys.hpp"

namespace kzo::tools {

namespace {
constexpr std::string_view kLogTarget = "kzo_tools";
}

ReleaseSources builtin_release_sources() {
    // builds_list, maker_key and gallery_key are not set below, so they stay empty in the built-in
    // sources.
    ReleaseSources s;
    s.ytdlp_api = "https://api.github.com/repos/yt-dlp/yt-dlp/releases/latest";
    s.ytdlp_site = "https://github.com";
    s.gallery_api = "https://codeberg.org/api/v1/repos/mikf/gallery-dl/releases/latest";
    s.node_dist = "https://nodejs.org/dist/";
    s.ytdlp_key = std::string(detail::kYtdlpKey);
    for (std::string_view key : detail::kNodeKeys) s.node_keys.emplace_back(key);
    return s;
}

ReleaseSources release_sources_from_process() {
    const std::optional<std::string> hook = platform::test_hook("KZO_TEST_RELEASE_SOURCES");
    const char* file = hook ? hook->c_str() : nullptr;
    if (!file || !*file || !platform::offscreen_test_mode_now()) return builtin_release_sources();
    auto text = platform::read_file_at_most(file, 1 << 20);
    auto sources =
        text ? json::read_text<ReleaseSources>(*text) : std::unexpected(json::Error{"unreadable", {}});
    if (!sources) {
        log::warn(kLogTarget, std::string("test release sources in ") + file + " can't be read; none used");
        // Empty rather than built-in, so a test run with a broken file doesn't turn to the public
        // servers.
        return ReleaseSources{};
    }
    log::info(kLogTarget, std::string("release sources of this test run: ") + file);
    return std::move(*sources);
}

}  // namespace kzo::tools
