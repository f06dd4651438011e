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

#include "app/core/view/list/download_texts.hpp"
#include "app/core/view/list/list_state.hpp"
#include "app/core/view/list/live_item.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/paths/path_tables.hpp"
#include "model/item.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {

struct ListSaving;
struct Store;
struct Tell;
class TorrentPort;

// How the change leaves the debrid routing.
enum class DirectChoice : std::uint8_t { ThroughDebrid = 0, Directly = 1, Unchanged = 2 };

struct PropertiesChange {
    std::string description;             // as typed
    std::optional<std::string> referer;  // trimmed; none when empty
    std::optional<Login> sign_in;        // none removes the download's login
    std::optional<net::Url> address;
    std::optional<std::filesystem::path> folder;
    std::optional<model::OwnRequest> request;  // none: unchanged
    std::uint64_t id = 0;
    DirectChoice direct = DirectChoice::Unchanged;
    bool operator==(const PropertiesChange&) const = default;
};

// What a properties window edits, as the user left it.
struct PropertiesForm {
    std::string address;
    std::string description;
    std::string referer;
    std::string login;
    std::string password;
    model::OwnRequest request;
    std::optional<std::filesystem::path> folder;
    std::uint64_t id = 0;
    bool address_derived = false;  // the address shown follows the run, not the stored one (a video's)
    bool direct = false;
    bool operator==(const PropertiesForm&) const = default;
};

// The address a download's window shows: for a video, the address its run fetches now, else its file
// address when it has one; else the download's address.
std::string shown_address(const model::Item& item, const RunFacts& run = {});
// The form of a download as its window opens, with the login the program holds for it and the Referer its
// run shows (else its own).
PropertiesForm properties_form_of(const model::Item& item, const std::optional<Login>& login,
                                  const RunFacts& run = {});
// Each frame before drawing: a form that follows the run, or a running video's, takes the address shown
// now; one equal to the download's own stops following and keeps the text as it is.
void follow_live_address(PropertiesForm& form, const model::Item& item, const RunFacts& run);

// Whether the address row may be edited: not complete, not running, not being moved, not derived, no torrent.
bool address_editable(const model::Item& item, bool running, bool derived);
// OK's address check: a read-only row always passes; else the trimmed text must read as an address of a
// scheme the program downloads.
bool address_acceptable(std::string_view text, bool editable);

// The record of an accepted window; `running` says whether the download runs now.
PropertiesChange properties_change_from(PropertiesForm form, const model::Item& item, bool running);

// A record that changes only the download's address (the window-by-name sample's).
PropertiesChange address_only_change(const model::Item& item, const std::optional<Login>& login,
                                     net::Url address);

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
