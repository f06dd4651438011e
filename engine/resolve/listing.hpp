#pragma once
// Listing the files of a package: a Hugging Face repository, a GitHub release, a Google Drive folder.
// Each listed file becomes an address to download and a safe place below the package's folder.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/resolve/page_fetch.hpp"

namespace kzo::engine {

enum class HubKind { Model, Dataset, Space };

struct HubSource {
    std::string owner;
    std::string repo;
    std::string revision = "main";
    HubKind kind = HubKind::Model;
    std::string sub_path;  // "" for the whole repository
    bool operator==(const HubSource&) const = default;
};
struct GitHubSource {
    std::string owner;
    std::string repo;
    std::optional<std::string> tag;
    bool latest = false;  // the latest release (no tag named)
    bool operator==(const GitHubSource&) const = default;
};
struct DriveFolderSource {
    std::string folder_id;
    bool operator==(const DriveFolderSource&) const = default;
};
using ListingSource = std::variant<HubSource, GitHubSource, DriveFolderSource>;

// Where the sites are; tests point them at loopback. Each ends with "/".
struct ListingBases {
    std::string hugging_face = "https://huggingface.co/";
    std::string github_api = "https://api.github.com/";
    std::string github = "https://github.com/";
    std::string drive = "https://drive.google.com/";
    std::string google_accounts = "https://accounts.google.com/";
};

// A Hugging Face repository page (not one of the site's own pages), a GitHub repository or release, or a
// Google Drive folder; none for anything else.
std::optional<ListingSource> listing_source_of(const net::Url& url, const ListingBases& bases = {});

enum class HubSite { HuggingFace, GitHub, GoogleDrive };
// "Hugging Face", "GitHub", "Google Drive" (never translated).
std::string_view hub_site_name(HubSite site);

struct HubFile {
    std::optional<std::uint64_t> size;
    std::string address;
    std::vector<std::string> subfolders;  // from the package's top down to the file's folder
    std::string name;
    std::optional<std::string> extra;  // a Hugging Face file's large-file storage object id
    bool operator==(const HubFile&) const = default;
};

struct HubListing {
    std::string name;
    std::string page;
    std::vector<std::string> folders;
    std::vector<HubFile> files;
    std::size_t unsafe_left_out = 0;     // names that would lead out of the package's folder
    std::size_t not_files_left_out = 0;  // Drive forms, shortcuts and sites
    bool partial = false;
    bool gated = false;
    HubSite site = HubSite::HuggingFace;
};

namespace hub {
struct RateLimited {
    HubSite site = HubSite::HuggingFace;
    std::optional<std::uint64_t> wait_seconds;
    bool operator==(const RateLimited&) const = default;
};
struct NotFound {
    HubSite site = HubSite::HuggingFace;
    bool operator==(const NotFound&) const = default;
};
struct Refused {
    HubSite site = HubSite::HuggingFace;
    std::uint16_t status = 0;
    bool operator==(const Refused&) const = default;
};
struct Unreadable {
    HubSite site = HubSite::HuggingFace;
    bool operator==(const Unreadable&) const = default;
};
struct DriveSignIn {
    bool operator==(const DriveSignIn&) const = default;
};
}  // namespace hub

struct HubError {
    using Detail = std::variant<engine::DownloadFailure, hub::RateLimited, hub::NotFound, hub::Refused,
                                hub::Unreadable, hub::DriveSignIn>;
    Detail detail;

    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, HubError> && std::is_constructible_v<Detail, T>)
        HubError(T&& d)
        : detail(std::forward<T>(d)) {}  // NOLINT(google-explicit-constructor)
    template <class T>
    const T* get() const {
        return std::get_if<T>(&detail);
    }
    bool operator==(const HubError&) const = default;
};

// The English text the listing's failure is logged with.
std::string fmt_hub_error(const HubError& error);

// The wait a rate-limited answer asks for: with "x-ratelimit-remaining: 0", the "x-ratelimit-reset" time
// (seconds since 1970, as GitHub sends it, or seconds from now); else its Retry-After. None when unknown.
std::optional<std::uint64_t> hub_rate_limit(
    const net::HeaderPairs& headers,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

inline constexpr std::size_t kHubFileLimit = 10000;
inline constexpr std::size_t kDrivePageItems = 50;
// API answers are read whole; a tree of ten thousand files fits well within this.
inline constexpr std::size_t kHubAnswerLimit = 32 * 1024 * 1024;

asio::awaitable<std::expected<HubListing, HubError>> list_repository_files(ListingSource source,
                                                                           ListingBases bases,
                                                                           ListingRequest request);

// The "next" address of a Link header (RFC 8288), none without one.
std::optional<std::string> next_page_link(const net::HeaderPairs& headers);

}  // namespace kzo::engine
