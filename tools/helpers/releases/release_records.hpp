#pragma once
// Release answers of the code-hosting services: GitHub's (`ApiRelease`, its files may carry a digest) and
// Codeberg's (`Release`). Unknown keys are skipped; a missing or doubled key fails with the reader's error.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "tools/helpers/checksums.hpp"

namespace kzo::tools {

struct ApiAsset {
    std::string name;
    std::string browser_download_url;
    std::optional<std::string> digest;
};
struct ApiRelease {
    std::string tag_name;
    std::vector<ApiAsset> assets;
};
struct Asset {
    std::string name;
    std::string browser_download_url;
};
struct Release {
    std::string tag_name;
    std::vector<Asset> assets;
};

// The answer, or the reader's error (its text() the words a bad release is told with).
std::expected<ApiRelease, json::Error> deserialize_api_release(std::string_view text);
std::expected<Release, json::Error> deserialize_release(std::string_view text);

template <class A>
std::vector<ReleaseFile> release_files(const std::vector<A>& assets) {
    std::vector<ReleaseFile> out;
    for (const A& a : assets) out.push_back(ReleaseFile{a.name, a.browser_download_url});
    return out;
}

// site (trailing "/" removed) + "/" + repository + "/releases/download/" + tag + "/" + file, the last two
// percent-encoded.
std::string release_file_address(std::string_view site, std::string_view repository, std::string_view tag,
                                 std::string_view file);

// The names under which a release of the program itself offers its update file for a kind of installation
// (0 setup, 1 portable, 2 x64 zip, 3 macOS, 4 AppImage, 5 deb, 6 rpm, 7 tar.gz); the second of two is the
// "-experimental" variant.
std::vector<std::string> update_asset_name(std::uint8_t package_kind, std::string_view version);

}  // namespace kzo::tools

template <>
struct kzo::json::Record<kzo::tools::ApiAsset> {
    static constexpr std::string_view name = "ApiAsset";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::ApiAsset>>({
        json::field<&kzo::tools::ApiAsset::name>("name").required(),
        json::field<&kzo::tools::ApiAsset::browser_download_url>("browser_download_url").required(),
        json::field<&kzo::tools::ApiAsset::digest>("digest"),
    });
};
template <>
struct kzo::json::Record<kzo::tools::ApiRelease> {
    static constexpr std::string_view name = "ApiRelease";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::ApiRelease>>({
        json::field<&kzo::tools::ApiRelease::tag_name>("tag_name").required(),
        json::field<&kzo::tools::ApiRelease::assets>("assets").required(),
    });
};
template <>
struct kzo::json::Record<kzo::tools::Asset> {
    static constexpr std::string_view name = "Asset";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::Asset>>({
        json::field<&kzo::tools::Asset::name>("name").required(),
        json::field<&kzo::tools::Asset::browser_download_url>("browser_download_url").required(),
    });
};
template <>
struct kzo::json::Record<kzo::tools::Release> {
    static constexpr std::string_view name = "Release";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::Release>>({
        json::field<&kzo::tools::Release::tag_name>("tag_name").required(),
        json::field<&kzo::tools::Release::assets>("assets").required(),
    });
};
