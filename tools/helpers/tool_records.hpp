#pragma once
// The tools folder (<data>/tools), the version record of one copy of a helper (`current.json`,
// `staged.json`, `previous.json`), the one comparison of version texts, and the process-wide count of
// helper changes that windows watch. Nothing here talks to the network or starts a program; records live on
// disk only and every read sees the file as it is.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/error.hpp"
#include "json/record.hpp"

namespace kzo::tools {

// The helpers that have a folder of their own, passed around as one byte.
enum class ToolKind : std::uint8_t { YtDlp = 0, Ffmpeg = 1, GalleryDl = 2, JsRuntime = 3 };

// "yt-dlp", "ffmpeg", "gallery-dl", "node".
std::string_view tool_folder_name(ToolKind kind);
// The programs.json key: "yt-dlp", "ffmpeg", "gallery-dl", "js-runtime".
std::string_view tool_key(ToolKind kind);

struct Installed {
    std::string version;
    std::filesystem::path exe;
    bool operator==(const Installed&) const = default;
};

// The record as stored: the path as text.
struct InstalledText {
    std::string version;
    std::string exe;
};

// <data>/tools; none without a data folder. Does not touch the disk.
std::optional<std::filesystem::path> tools_dir();
std::filesystem::path tools_dir_of(const std::filesystem::path& data_folder);

// The record in the file when it reads and its program file exists (not a folder); else none.
std::optional<Installed> read_installed_file(const std::filesystem::path& path);
// The file and JSON only: the program file need not exist.
std::optional<Installed> read_installed_record(const std::filesystem::path& path);
std::optional<Installed> read_current(const std::filesystem::path& helper_folder);
std::optional<Installed> read_staged(const std::filesystem::path& helper_folder);

// A record whose program path or version is not UTF-8; the path as far as it reads.
struct RecordNotUnicode {
    std::string path;
    bool operator==(const RecordNotUnicode&) const = default;
};
// Why a record was not written: not UTF-8, or the JSON writer's refusal.
using RecordWriteFailure = std::variant<RecordNotUnicode, json::Error>;

// Two-space pretty JSON, "version" then "exe", no final line break. Fails for a path that is not UTF-8.
std::expected<std::string, RecordWriteFailure> serialize_installed(const Installed& record);

// Whether a is newer than b: the pieces between dots that read as unsigned 64-bit numbers (digits with at
// most one leading "+"), compared in order; a longer list wins a tie of its prefix.
bool version_newer(std::string_view a, std::string_view b);

// Bumped once after every change of a helper's records on disk, every helper job start and end.
std::uint64_t helper_changes();
void note_helper_change();

}  // namespace kzo::tools

template <>
struct kzo::json::Record<kzo::tools::InstalledText> {
    static constexpr std::string_view name = "Installed";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::InstalledText>>({
        json::field<&kzo::tools::InstalledText::version>("version").required(),
        json::field<&kzo::tools::InstalledText::exe>("exe").required(),
    });
};
