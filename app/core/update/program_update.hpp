#pragma once
// Fetching an accepted update: the release's signed SHA256SUMS.txt is checked against the maker's key
// before the update file is downloaded (with resume) and compared with its signed digest; only then is it
// handed to the install step, on a blocking thread.

#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/update/apply_update.hpp"
#include "app/core/update/install_kind.hpp"
#include "app/core/update/release_check.hpp"
#include "app/core/view/setup/update_records.hpp"
#include "engine/request/options.hpp"
#include "platform/desktop/desktop_open.hpp"
#include "tools/helpers/helper_fetch.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::app {

struct UpdateFetch {
    engine::DownloadOptions options;
    std::vector<ReleaseAsset> assets;
    std::string file_name;
    InstallKind kind = InstallKind::FromSource;
    std::string maker_key;                                // the armoured key the list must be signed with
    std::optional<std::filesystem::path> updates_folder;  // none: no data folder
    std::optional<std::filesystem::path> program;         // the running program's file
    platform::DesktopOpenOptions opener;                  // what hands a .deb to the package installer
};

// <data folder>/updates
std::optional<std::filesystem::path> updates_folder();

// Fills the job's outcome once.
asio::awaitable<void> download_program_update(platform::Runtime& runtime, UpdateFetch fetch,
                                              std::shared_ptr<UpdateJob> job);
// Starts it on a strand of the runtime.
void start_program_update(platform::Runtime& runtime, UpdateFetch fetch, std::shared_ptr<UpdateJob> job);

}  // namespace kzo::app
