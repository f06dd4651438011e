#pragma once
// The program update's records as the update window reads them: how this copy was installed and the names
// of its update files, a check's answer (a newer release with its files, up to date, or why not), what an
// install came to, and the job a running download and install shares with the window.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/view/setup/update_failure.hpp"
#include "tools/helpers/helper_fetch.hpp"

namespace kzo::app {

// Numbered as the problem report and the update files index them; the other numbers belong to packages
// this system does not make.
enum class InstallKind : std::uint8_t { Deb = 5, TarGz = 7, FromSource = 9 };

// "The .tar.gz", "The .deb", "Built from source".
std::string_view install_kind_label(InstallKind kind);

// The names of the update file of a kind for a version; none for a copy built from source.
std::vector<std::string> update_file_names(InstallKind kind, std::string_view version);

// The release's signed list of the files' digests, which an update needs besides its file.
inline constexpr std::string_view kChecksumList = "SHA256SUMS.txt";
inline constexpr std::string_view kChecksumSignature = "SHA256SUMS.txt.sig";

struct ReleaseAsset {
    std::string name;
    std::string url;
    bool operator==(const ReleaseAsset&) const = default;
};

struct ProgramRelease {
    std::string version;
    std::string date;
    std::string notes;
    std::string page;
    std::vector<ReleaseAsset> assets;
    bool operator==(const ProgramRelease&) const = default;
};

struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
struct CheckFailed {
    UpdateFailure failure;
    bool operator==(const CheckFailed&) const = default;
};
using UpdateCheckResult = std::variant<UpToDate, ProgramRelease, CheckFailed>;

// What an install that went through came to: a restart under way, or a .deb copy's verified package left
// for the user's package manager.
struct UpdateInstalled {
    std::optional<std::filesystem::path> package;
    bool opened = false;  // the package installer took it
    bool operator==(const UpdateInstalled&) const = default;
};
// The line the update window shows for a package handed over, in the interface language; none for a restart.
std::optional<std::string> update_installed_text(const UpdateInstalled& installed);

// Shared between the update window and the task. The flags are read without a lock.
struct UpdateJob {
    tools::HelperProgress progress;
    std::atomic<bool> installing{false};
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::optional<std::expected<UpdateInstalled, UpdateFailure>>
        outcome;  // what the install came to, or why not
    std::function<void()> wake;
};

}  // namespace kzo::app
