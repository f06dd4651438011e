#pragma once
// Which program to run for a helper: the user's choice (programs.json), else the program's own copy
// (current.json), else the system's (PATH, then the package-manager folders; version "system"). Nothing is
// cached: every call reads the files, the environment and the disk anew.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "tools/helpers/install_error.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::tools {

inline constexpr std::string_view kOldestGalleryDl = "1.20.0";

struct ChosenRuntime {
    std::string kind;
    std::string version;
    std::string exe;
};

struct Programs {
    std::optional<InstalledText> ytdlp;
    std::optional<InstalledText> ffmpeg;
    std::optional<InstalledText> gallery_dl;
    std::optional<ChosenRuntime> js_runtime;
};

Programs read_programs(const std::filesystem::path& tools);
std::expected<void, InstallError> write_programs(const std::filesystem::path& tools,
                                                 const Programs& programs);

// The user's choice of kind 0 to 2 when its file exists.
std::optional<Installed> configured_program(const std::filesystem::path& tools, ToolKind kind);
// That choice when it can be run: a gallery-dl older than 1.20.0 is no choice.
std::optional<Installed> usable_choice(const std::filesystem::path& tools, ToolKind kind);
// The own copy's current.json, when its program exists.
std::optional<Installed> managed_program(const std::filesystem::path& tools, ToolKind kind);
// The own copy, unless the user chose a program of that kind (for kind 3, a runtime).
std::optional<Installed> installed_version(const std::filesystem::path& tools, ToolKind kind);
// The own copy, or its staged version when that one is newer.
std::optional<Installed> installed_or_staged(const std::filesystem::path& tools, ToolKind kind);

// PATH (split at ":", relative entries skipped), then search_folders(): the first executable file.
std::optional<Installed> find_on_path(std::string_view name);
// The home's program folders, then /usr/local/bin, /usr/bin and /snap/bin (these three left out in the test
// mode by KZO_TEST_HELPERS_ON_PATH_ONLY=1).
std::vector<std::filesystem::path> search_folders();

// The order above; gallery-dl passes over a choice older than 1.20.0.
std::optional<Installed> find_helper(const std::filesystem::path& tools, ToolKind kind);

// The version the program prints (its first non-empty line; ffmpeg's "ffmpeg version <token>").
std::expected<Installed, InstallError> program_version(const std::filesystem::path& exe, ToolKind kind);

// major, minor, patch of a version text ("v" prefixes dropped); none when it does not read.
std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> version_triple(std::string_view text);
bool gallery_dl_too_old(std::string_view version);

}  // namespace kzo::tools

template <>
struct kzo::json::Record<kzo::tools::ChosenRuntime> {
    static constexpr std::string_view name = "ChosenRuntime";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::ChosenRuntime>>({
        json::field<&kzo::tools::ChosenRuntime::kind>("kind").required(),
        json::field<&kzo::tools::ChosenRuntime::version>("version"),
        json::field<&kzo::tools::ChosenRuntime::exe>("exe").required(),
    });
};

template <>
struct kzo::json::Record<kzo::tools::Programs> {
    static constexpr std::string_view name = "Programs";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::Programs>>({
        json::field<&kzo::tools::Programs::ytdlp>("yt-dlp").omit(json::Omit::WhenAbsent),
        json::field<&kzo::tools::Programs::ffmpeg>("ffmpeg").omit(json::Omit::WhenAbsent),
        json::field<&kzo::tools::Programs::gallery_dl>("gallery-dl").omit(json::Omit::WhenAbsent),
        json::field<&kzo::tools::Programs::js_runtime>("js-runtime").omit(json::Omit::WhenAbsent),
    });
};
