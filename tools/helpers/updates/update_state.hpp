#pragma once
// `updates.json` in the tools folder: when each helper was last checked and is due again, the newest
// release seen, the version the user went back from, the last version change and the last error, and the
// switch of the automatic updates. Every change is a read-modify-write under an exclusive flock on
// <tools>/.locks/updates (waiting); readers take no lock and never fail (a missing or damaged file reads as
// the defaults; a damaged one is kept as updates.json.bad before the next change rewrites it).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "json/error.hpp"
#include "json/record.hpp"
#include "platform/files/io_error.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::tools {

struct Updated {
    std::string from;
    std::string to;
    std::int64_t at = 0;
    bool operator==(const Updated&) const = default;
};

struct ToolState {
    std::optional<std::int64_t> next;
    std::optional<std::int64_t> checked;
    std::optional<std::string> latest;
    std::optional<std::string> skip;
    std::optional<Updated> updated;
    std::optional<std::string> failed;
    std::optional<std::int64_t> healed;
    bool operator==(const ToolState&) const = default;
};

struct UpdateState {
    bool auto_updates = true;
    std::map<std::string, ToolState> tools;
};

// "yt-dlp", "ffmpeg", "gallery-dl", "node".
std::string_view state_key(ToolKind kind);

UpdateState read_update_state(const std::filesystem::path& tools);
// The file's text, or the writer's error (its message the words).
std::expected<std::string, json::Error> serialize_update_state(const UpdateState& state);
ToolState tool_state(const UpdateState& state, ToolKind kind);

// The read-modify-write under the update lock; gives the changed state (also when saving failed).
UpdateState change_update_state(const std::filesystem::path& tools,
                                const std::function<void(UpdateState&)>& change);
// Why a change of updates.json was not kept: the lock was not taken (nothing was written), the state could
// not be written as JSON, or the save failed.
struct UpdateStateFailure {
    enum class Kind : std::uint8_t { Lock, Write, Save };
    Kind kind = Kind::Save;
    std::optional<platform::IoError> io;  // Lock, Save
    std::optional<json::Error> json;      // Write
    bool operator==(const UpdateStateFailure&) const = default;
};
// The English words ("couldn't save updates.json: ..."), as the log and the messages that embed them take
// them.
std::string update_state_failure_text(const UpdateStateFailure& failure);

// The same, with why the file was not locked or saved.
std::expected<UpdateState, UpdateStateFailure> change_update_state_saved(
    const std::filesystem::path& tools, const std::function<void(UpdateState&)>& change);
UpdateState change_tool_state(const std::filesystem::path& tools, std::string_view key,
                              const std::function<void(ToolState&)>& change);

// A version change of the own copy.
UpdateState record_update(const std::filesystem::path& tools, std::string_view name, std::string from,
                          std::string to, std::int64_t at);
UpdateState record_failure(const std::filesystem::path& tools, std::string_view name, std::string error);
UpdateState record_rollback(const std::filesystem::path& tools, std::string_view name, std::string left);

}  // namespace kzo::tools

template <>
struct kzo::json::Record<kzo::tools::Updated> {
    static constexpr std::string_view name = "Updated";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::Updated>>({
        json::field<&kzo::tools::Updated::from>("from").required(),
        json::field<&kzo::tools::Updated::to>("to").required(),
        json::field<&kzo::tools::Updated::at>("at").required(),
    });
};

template <>
struct kzo::json::Record<kzo::tools::ToolState> {
    static constexpr std::string_view name = "ToolState";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::ToolState>>({
        json::field<&kzo::tools::ToolState::next>("next").omit(json::Omit::WhenAbsent),
        json::field<&kzo::tools::ToolState::checked>("checked").omit(json::Omit::WhenAbsent),
        json::field<&kzo::tools::ToolState::latest>("latest").omit(json::Omit::WhenAbsent),
        json::field<&kzo::tools::ToolState::skip>("skip").omit(json::Omit::WhenAbsent),
        json::field<&kzo::tools::ToolState::updated>("updated").omit(json::Omit::WhenAbsent),
        json::field<&kzo::tools::ToolState::failed>("failed").omit(json::Omit::WhenAbsent),
        json::field<&kzo::tools::ToolState::healed>("healed").omit(json::Omit::WhenAbsent),
    });
};

template <>
struct kzo::json::Codec<std::map<std::string, kzo::tools::ToolState>> {
    using Map = std::map<std::string, kzo::tools::ToolState>;
    static std::expected<Map, Error> read(const Value& v, const ReadOptions& options);
    static void write(const Map& map, Writer& w);
};

template <>
struct kzo::json::Record<kzo::tools::UpdateState> {
    static constexpr std::string_view name = "State";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::UpdateState>>({
        json::field<&kzo::tools::UpdateState::auto_updates>("auto"),
        json::field<&kzo::tools::UpdateState::tools>("tools"),
    });
};
