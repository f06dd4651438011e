#pragma once
// A list download as the program holds it: the lasting record and the facts kept only in memory (what
// brought it, its login, whether it runs, its part file). Copies of it go to work off the owning thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/view/links/waiting_link.hpp"
#include "ipc/request.hpp"
#include "model/item.hpp"

namespace kzo::app {

// A part file recorded for a download, and whether it holds data.
struct PartFileMark {
    std::filesystem::path path;
    bool has_data = false;
    bool operator==(const PartFileMark&) const = default;
};

// What the program holds of a list download only while it runs, beside the stored record.
struct ItemMemory {
    std::optional<ipc::IpcRequest> request;  // what brought it
    std::optional<Login> login;
    bool running = false;
    std::uint64_t live_bytes = 0;  // the run's byte count, read while the item is Downloading
    std::optional<PartFileMark> kept_part;
    bool in_use = false;  // it holds its file
    bool operator==(const ItemMemory&) const = default;
};

struct LiveItem {
    model::Item item;
    ItemMemory memory;
    bool operator==(const LiveItem&) const = default;
};

}  // namespace kzo::app
