/*
 * Keeps updates.json, with every change here passing through change_update_state_saved: lock,
 * read, apply the callback, serialize, save, unlock, then announce the change. The other changing
 * functions wrap it and narrow the callback down to one helper's entry. Plain reads go round the
 * lock and fall back to the defaults.
 */
#include "tools/helpers/updates/update_state.hpp"

#include <system_error>

#include "json/codec.hpp"
#include "platform/files/file_lock.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::json {

// The first bad entry rejects the whole map. Two "yt-dlp" keys, for example, are an error and not
// a case of the last one winning, so the file then counts as damaged.
std::expected<Codec<std::map<std::string, tools::ToolState>>::Map, Error>
Codec<std::map<std::string, tools::ToolState>>::read(const Value& v, const ReadOptions& options) {
    const Members* members = v.if_object();
    if (!members) return std::unexpected(invalid_type(v, "a map"));
    Map out;
    for (const Member& m : *members) {
        if (out.contains(m.key)) return std::unexpected(duplicate_field(m.key, error_position(m.value)));
        auto state = Codec<tools::ToolState>::read(m.value, options);
        if (!state) return std::unexpected(std::move(state.error()));
        out.emplace(m.key, std::move(*state));
    }
    return out;
}

void Codec<std::map<std::string, tools::ToolState>>::write(const Map& map, Writer& w) {
    w.begin_object();
    for (const auto& [key, state] : map) {
        w.key(key);
        Codec<tools::ToolState>::write(state, w);
    }
    w.end_object();
}

}  // namespace kzo::json

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kLogTarget = "kzo_tools::autoupdate";
constexpr std::size_t kMostStateBytes = 1 << 20;

std::optional<UpdateState> parse_state(std::string_view bytes) {
    auto state = json::read_text<UpdateState>(bytes);
    if (!state) return std::nullopt;
    return std::move(*state);
}

// A damaged file is kept aside before the change that rewrites it, so nothing is lost unseen.
UpdateState read_keeping_bad(const fs::path& tools) {
    const fs::path file = tools / "updates.json";
    auto bytes = platform::read_file_at_most(file, kMostStateBytes);
    if (!bytes) return UpdateState{};
    if (auto state = parse_state(*bytes)) return std::move(*state);
    std::error_code ec;
    // The caller holds the update lock, so no other writer's new file is moved away. An earlier
    // updates.json.bad is replaced, and a failed rename changes only the log text.
    fs::rename(file, tools / "updates.json.bad", ec);
    log::warn(kLogTarget, ec ? "helper updates: updates.json can't be read; it is replaced"
                             : "helper updates: updates.json can't be read; kept as updates.json.bad");
    return UpdateState{};
}
}  // namespace

// The folder name doubles as the key in updates.json, so changing it would cut a helper off from
// its saved state.
std::string_view state_key(ToolKind kind) {
    return tool_folder_name(kind);
}

UpdateState read_update_state(const fs::path& tools) {
    auto bytes = platform::read_file_at_most(tools / "updates.json", kMostStateBytes);
    if (!bytes) return UpdateState{};
    // A damaged file is left where it is, since moving it without the lock could hit a file just
    // written by another process.
    return parse_state(*bytes).value_or(UpdateState{});
}

std::expected<std::string, json::Error> serialize_update_state(const UpdateState& state) {
    return json::write_text(state, json::WriteOptions{.pretty = true});
}

std::string update_state_failure_text(const UpdateStateFailure& failure) {
    const std::string io = failure.io ? failure.io->text : std::string();
    switch (failure.kind) {
        case UpdateStateFailure::Kind::Lock:
            return "couldn't lock updates.json: " + io;
        case UpdateStateFailure::Kind::Write:
            return failure.json ? failure.json->message : std::string();
        case UpdateStateFailure::Kind::Save:
            // Save leaves the switch for the shared return below, which also gives the function a
            // result after the switch.
            break;
    }
    return "couldn't save updates.json: " + io;
}

// A helper without an entry reads as never checked, and looking it up adds none.
ToolState tool_state(const UpdateState& state, ToolKind kind) {
    auto it = state.tools.find(std::string(state_key(kind)));
    return it == state.tools.end() ? ToolState{} : it->second;
}

namespace {
// The lock is on a file of its own because updates.json can be renamed away, and a flock would go
// with the moved file.
platform::IoResult<platform::FileLock> lock_updates(const fs::path& tools) {
    if (auto made = platform::create_private_folder(tools / ".locks"); !made)
        return std::unexpected(std::move(made.error()));
    return platform::FileLock::lock(tools / ".locks" / "updates", platform::LockMode::ExclusiveWait);
}
}  // namespace

std::expected<UpdateState, UpdateStateFailure> change_update_state_saved(
    const fs::path& tools, const std::function<void(UpdateState&)>& change) {
    // Never written without the lock: another process's change in between would be lost.
    auto lock = lock_updates(tools);
    if (!lock) {
        log::warn(kLogTarget, "helper updates: couldn't lock updates.json, so it is left as it was: " +
                                  lock.error().text);
        return std::unexpected(
            UpdateStateFailure{UpdateStateFailure::Kind::Lock, std::move(lock.error()), {}});
    }
    std::optional<platform::FileLock> held(std::move(*lock));
    UpdateState state = read_keeping_bad(tools);
    // The callback must not change the same folder's state through these functions: it would wait
    // for the lock held here.
    change(state);
    std::optional<UpdateStateFailure> failure;
    if (auto text = serialize_update_state(state); !text)
        failure = UpdateStateFailure{UpdateStateFailure::Kind::Write, std::nullopt, std::move(text.error())};
    else if (auto saved = safesave::save_file(tools / "updates.json", *text); !saved)
        failure = UpdateStateFailure{UpdateStateFailure::Kind::Save, std::move(saved.error()), std::nullopt};
    // Released before the announcement and the log line, so neither keeps other processes waiting.
    // The announcement follows a failed save too, but not a failed lock.
    held.reset();
    note_helper_change();
    if (!failure) return state;
    log::warn(kLogTarget, "helper updates: " + update_state_failure_text(*failure));
    return std::unexpected(std::move(*failure));
}

UpdateState change_update_state(const fs::path& tools, const std::function<void(UpdateState&)>& change) {
    auto changed = change_update_state_saved(tools, change);
    if (changed) return std::move(*changed);
    // Not saved: what the change would have made, for the caller's view.
    UpdateState state = read_update_state(tools);
    // After a failed write or save this is the callback's second run, on a freshly read state, so
    // callbacks must bear being run twice.
    change(state);
    return state;
}

UpdateState change_tool_state(const fs::path& tools, std::string_view key,
                              const std::function<void(ToolState&)>& change) {
    // operator[] creates the entry on a helper's first change.
    return change_update_state(tools, [&](UpdateState& state) { change(state.tools[std::string(key)]); });
}

UpdateState record_update(const fs::path& tools, std::string_view name, std::string from, std::string to,
                          std::int64_t at) {
    // The strings are copied, not moved, because a second run of the callback would find them
    // empty.
    return change_tool_state(tools, name, [&](ToolState& t) { t.updated = Updated{from, to, at}; });
}

UpdateState record_failure(const fs::path& tools, std::string_view name, std::string error) {
    return change_tool_state(tools, name, [&](ToolState& t) { t.failed = error; });
}

// Both fields change in one save, so no reader finds the version marked as skipped with the undone
// update still recorded. Going back from 2025.02.01 stores that version in skip.
UpdateState record_rollback(const fs::path& tools, std::string_view name, std::string left) {
    UpdateState state = change_tool_state(tools, name, [&](ToolState& t) {
        t.skip = left;
        t.updated.reset();
    });
    log::info(kLogTarget, std::string(name) + " going back from " + left);
    return state;
}

}  // namespace kzo::tools
