#pragma once
// Google Drive: file links go to the download endpoint; the "download anyway" form of large files is
// submitted with its hidden inputs; sign-in pages, missing access, folders and Drive's own refusals
// become the host's failures.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/addresses/url.hpp"
#include "engine/request/site_handler.hpp"
#include "engine/sites/site_addresses.hpp"

namespace kzo::engine::sites {

enum class DriveKind { File, Folder };

struct DriveId {
    std::string id;
    DriveKind kind = DriveKind::File;
    bool operator==(const DriveId&) const = default;
};

// The file or folder id of a Drive address: "/file/d/{id}/...", "open?id=", "uc?id=", "download?id=" for
// files; "/drive/folders/{id}", "/drive/u/{n}/folders/{id}", "folderview?id=" for folders.
std::optional<DriveId> drive_file_id(const net::Url& url, const SiteAddresses& addresses = {});

// Google's main web, API, video-stream and user-content domains: a video Drive's viewer plays streams
// from hosts ending with one of these.
inline constexpr std::string_view kGoogleDomainSuffixes[] = {".google.com", ".googleapis.com",
                                                             ".googlevideo.com", ".googleusercontent.com"};

// The address is on one of Drive's own hosts (drive, docs, the download host), sub-domains not included.
bool on_drive_host(const net::Url& url, const SiteAddresses& addresses = {});

std::shared_ptr<const SiteHandler> google_drive_handler(const SiteAddresses& addresses);

}  // namespace kzo::engine::sites
