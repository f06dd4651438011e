#pragma once
// Whether a newer version of the program exists. The maker's feed (a release record in the code-hosting
// service's shape) answers first; when its rate limit is used up, the repository's public pages do: the
// "latest release" page's redirect names the tag, the raw CHANGELOG.md gives date and notes, and HEAD
// requests tell which of the expected files exist. Nothing is written and nothing is kept between checks.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/update/install_kind.hpp"
#include "app/core/view/setup/about_facts.hpp"
#include "app/core/view/setup/update_records.hpp"
#include "engine/request/options.hpp"
#include "json/value.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::app {

// The addresses a check asks, with KZO_UPDATE_FEED, KZO_UPDATE_WEB and KZO_UPDATE_RAW replacing them (a
// value that is valid UTF-8 is taken unchanged, an empty one too); the repository is the build's setting.
struct UpdateAddresses {
    std::string feed;
    std::string web;
    std::string raw;
    std::string repository;  // owner "/" name
};
UpdateAddresses update_addresses_from_process();

// The tag's version: blanks and leading "v"s removed, a numeric dotted core before any "-"; else the
// "the release has no version".
std::expected<std::string, CatalogueText> release_version(std::string_view tag);
// The dotted numbers before the first "-" (an unreadable part is 0) and whether there is no "-".
std::pair<std::vector<std::uint64_t>, bool> version_numbers(std::string_view text);
bool is_newer_version(std::string_view candidate, std::string_view current);
// The date and notes of the "## [version]" section.
std::optional<std::pair<std::string, std::string>> changelog_notes(std::string_view changelog,
                                                                   std::string_view version);
std::optional<ReleaseAsset> read_feed_asset(const json::Value& element);
// The result of a feed body against the running version.
UpdateCheckResult read_feed(std::string_view body, std::string_view current);
// Every byte but letters, digits and "-._~" as %XX.
std::string address_encode(std::string_view text);

struct CheckInputs {
    UpdateAddresses addresses;
    engine::DownloadOptions options;
    InstallKind kind = InstallKind::FromSource;
    std::string current{kProgramVersion};
};

// One check; runs on the caller's executor and never throws.
asio::awaitable<UpdateCheckResult> program_update_check(CheckInputs inputs);

// Where a running check leaves its result for the window: empty until it ends.
struct CheckSlot {
    std::mutex mutex;
    std::optional<UpdateCheckResult> result;
    std::function<void()> wake;  // asks the window to redraw; may be empty
};

// Starts the check on the runtime on a strand of its own; a check that ends by an exception leaves
// "Kivo Download Manager hit an internal error".
void start_update_check(platform::Runtime& runtime, CheckInputs inputs, std::shared_ptr<CheckSlot> slot);

}  // namespace kzo::app
