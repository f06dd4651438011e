/*
 * Reads release answers through the JSON codec, and builds the download addresses and update file
 * names that are used to find a release's files.
 */
#include "tools/helpers/releases/release_records.hpp"

#include "json/codec.hpp"
#include "platform/text/percent.hpp"

namespace kzo::tools {

namespace {
template <class T>
std::expected<T, json::Error> read_release(std::string_view text) {
    return json::read_text<T>(text);
}
}  // namespace

std::expected<ApiRelease, json::Error> deserialize_api_release(std::string_view text) {
    return read_release<ApiRelease>(text);
}

std::expected<Release, json::Error> deserialize_release(std::string_view text) {
    return read_release<Release>(text);
}

std::string release_file_address(std::string_view site, std::string_view repository, std::string_view tag,
                                 std::string_view file) {
    while (!site.empty() && site.back() == '/') site.remove_suffix(1);
    // The repository goes in as it is, so a slash inside it keeps separating path parts.
    return std::string(site) + "/" + std::string(repository) + "/releases/download/" +
           platform::percent_encoded(tag) + "/" + platform::percent_encoded(file);
}

std::vector<std::string> update_asset_name(std::uint8_t package_kind, std::string_view version) {
    struct Row {
        const char* variant;
        const char* extension;
        bool two;
    };
    // The position of a row is its package kind, so a row added in the middle would change the
    // meaning of every later number.
    static constexpr Row kRows[] = {
        {"setup", ".exe", false},       {"portable", ".zip", false},         {"x64", ".zip", false},
        {"macos-x86_64", ".dmg", true}, {"linux-x86_64", ".AppImage", true}, {"linux-x86_64", ".deb", true},
        {"linux-x86_64", ".rpm", true}, {"linux-x86_64", ".tar.gz", true}};
    // A kind of 8 or more gives an empty list, not an error.
    if (package_kind >= std::size(kRows)) return {};
    const Row& row = kRows[package_kind];
    const std::string base = "KivoDownloadManager-" + std::string(version) + "-" + row.variant;
    std::vector<std::string> out{base + row.extension};
    // Kind 4 gives a name ending in "-linux-x86_64.AppImage", then one ending in
    // "-linux-x86_64-experimental.AppImage"; kinds 0 to 2 give one name.
    if (row.two) out.push_back(base + "-experimental" + row.extension);
    return out;
}

}  // namespace kzo::tools
