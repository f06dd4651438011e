#pragma once
// A download's properties as its properties window edits them, and the one change record its OK hands back
// (PropertiesChange), applied by apply_properties: the description, the referer, the login (kept in memory
// for the running program only, never in the list file or a log line), the debrid routing, the download's
// own connection settings, a new address (only one the program downloads: http, https, ftp, ftps, ftpes) and
// a new save folder (the file moved there under a free name). Each notable change is noted in the
// download's log; a record for a download that is gone changes nothing. Runs on the owning thread; the
// applying takes a narrow context naming what it reads and changes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/list/list_state.hpp"
#include "app/core/view/list/properties_form.hpp"
#include "engine/paths/path_tables.hpp"
#include "model/item.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {

struct ListSaving;
struct Store;
struct Tell;
class TorrentPort;

// What applying reads and changes.
struct PropertiesContext {
    ListState& list;
    std::map<std::uint64_t, ItemMemory>& memory;  // the downloads' logins, by id
    const platform::Clock& clock;
    const engine::PathTables& paths;  // a new folder's free name skips the names runs hold
    // Moves a download's file to a new path (refusals are told by the mover).
    std::function<void(std::uint64_t id, std::filesystem::path target)> move;
    // Writes the address into the resume side file of a save path, once no run writes that path.
    std::function<void(const std::filesystem::path& save_path, std::string url)> rewrite_resume;
};

PropertiesContext properties_context(const Store& store, TorrentPort& torrents, const Tell& tell,
                                     const ListSaving& saving);

// The record applied to its download, in the order its fields are listed; the list is marked changed.
void apply_properties(const PropertiesContext& ctx, PropertiesChange change);

}  // namespace kzo::app
