#pragma once
// New downloads entering the list: the fresh record, the checksum a request names, and the "Download
// later" path into a queue. Adding never starts anything; the caller starts or queues.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/list/event_log.hpp"
#include "app/core/view/list/live_item.hpp"
#include "ipc/request.hpp"
#include "model/item.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {

// The parts (command_parts.hpp).
struct Store;
struct SettingsDoor;

// A refusal the intake answers with: code and message.
struct RequestRefusal {
    std::string code;
    std::string message;
    bool operator==(const RequestRefusal&) const = default;
};

// What the caller gives besides the address and the destination.
struct NewDownload {
    std::string url;
    std::filesystem::path dest;
    model::CategoryKind category;
    std::string description;
    std::optional<std::uint64_t> size;
    std::optional<Login> login;
    ipc::IpcRequest request;
    SourceLabel source = SourceLabel::Browser;
};

// A fresh record: Queued, nothing downloaded, added now.
model::Item new_item(std::uint64_t id, std::string url, std::filesystem::path dest,
                     model::CategoryKind category, const platform::Clock& clock = platform::default_clock());

// None without a checksum text; the refusal for one that does not read.
std::expected<std::optional<model::Hash>, RequestRefusal> request_checksum(const ipc::IpcRequest& request);

// Appends the download with the next id and its first log line; marks the list changed. Never fails.
// `shape` finishes the record before it joins the list: the add stays an add alone, which the journal takes.
std::uint64_t add_to_list(const Store& store, const SettingsDoor& settings, NewDownload download,
                          const std::function<void(model::Item&)>& shape = {});

// Into the first queue, or, when asked and no choice is pending, into a queue choice for the user.
void queue_new_downloads(const Store& store, const std::vector<std::uint64_t>& ids, bool ask);

// Whether the folder lists at least one entry; false when it cannot be listed.
bool folder_has_entries(const std::filesystem::path& path);

}  // namespace kzo::app
