#pragma once
// The link grabber's packages: every producer's batch of links is filed under packages (one archive set
// from one server, one referring page, one listed folder, a named package, "Various files", "Already in the
// list"), and each touched package gets its save folder and extract option. The window draws and edits this
// state; the main window's frame turns the ticked links into downloads (handover.hpp).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "app/core/view/links/links.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/resolve/listing.hpp"
#include "model/settings.hpp"

namespace kzo::app {

struct LinkUnchecked {
    bool operator==(const LinkUnchecked&) const = default;
};
struct LinkChecking {
    bool operator==(const LinkChecking&) const = default;
};
struct LinkOnline {
    bool operator==(const LinkOnline&) const = default;
};
struct LinkOffline {
    std::uint16_t status = 0;
    bool operator==(const LinkOffline&) const = default;
};
struct LinkLoginNeeded {
    bool operator==(const LinkLoginNeeded&) const = default;
};
struct LinkTryLater {
    bool operator==(const LinkTryLater&) const = default;
};
// Why the grabber itself could not start a link's look-up or listing.
enum class CheckRefusal : std::uint8_t { NoRuntimeToLookUp, NoRuntimeToList };
// A failed check as a value, worded as the row is drawn (link_advice.hpp) so it follows the language.
using LinkProblem = std::variant<engine::DownloadFailure, engine::HubError, CheckRefusal>;
struct LinkCheckFailed {
    LinkProblem problem;
    bool operator==(const LinkCheckFailed&) const = default;
};
using LinkCheck = std::variant<LinkUnchecked, LinkChecking, LinkOnline, LinkOffline, LinkLoginNeeded,
                               LinkTryLater, LinkCheckFailed>;

struct GrabberPackage {
    std::string name;
    std::string folder;  // empty: each file goes to its own category's folder
    std::string password;
    bool folder_fixed = false;
    bool extract = false;
    bool extract_chosen = false;
    bool delete_archives = false;
    bool open = true;
    bool operator==(const GrabberPackage&) const = default;
};

struct LinkCheckSlot;
struct ListingSlot;

struct GrabberLink {
    FoundLink offer;
    std::optional<std::uint64_t> size;
    net::Url address;
    std::string name;
    LinkCheck check;
    model::CategoryKind category;
    std::size_t package_index = 0;
    bool ticked = false;
    bool in_list = false;
    bool magnet = false;
    bool web_page = false;
    // The running or finished look-up, and the listing once one started (it stays, so a link is listed
    // once); each shared with its task (lookups.hpp).
    std::shared_ptr<LinkCheckSlot> lookup;
    std::shared_ptr<ListingSlot> listing;
};

// How links are grouped: one archive set on one server, one referring page, no page, already listed, a
// source's package name, a listed folder.
struct KeyVolumeSet {
    std::string host;
    std::string set_name;  // lower case
    bool operator==(const KeyVolumeSet&) const = default;
};
struct KeyFromPage {
    std::string text;
    bool operator==(const KeyFromPage&) const = default;
};
struct KeyVarious {
    bool operator==(const KeyVarious&) const = default;
};
struct KeyInList {
    bool operator==(const KeyInList&) const = default;
};
struct KeyNamed {
    std::string text;
    bool operator==(const KeyNamed&) const = default;
};
struct KeyListing {
    std::string text;
    std::vector<std::string> folders;
    bool operator==(const KeyListing&) const = default;
};
using PackageKey = std::variant<KeyVolumeSet, KeyFromPage, KeyVarious, KeyInList, KeyNamed, KeyListing>;

struct PackageKeyHash {
    std::size_t operator()(const PackageKey& key) const;
};

// What the state copies of the settings when it is made.
struct GrabberCategories {
    std::shared_ptr<const model::Settings> settings;  // never null
    std::filesystem::path default_folder;  // where the General category saves without a folder of its own
};

// What a listing could not give, kept as values: the window words it as it draws the source line.
struct ListingNote {
    enum class Kind : std::uint8_t {
        FirstFiles,       // only the folder's first `n` files were listed
        DriveFirstItems,  // Google Drive's page lists only the first `n` items of a folder
        UnsafeLeftOut,    // `n` files whose names would lead out of the folder
        NotFilesLeftOut,  // `n` Google Forms, shortcuts or Sites
        Gated,            // a gated package, and no access token to list it with
    };
    Kind kind = Kind::FirstFiles;
    std::string folder;  // the folder's or the package's name
    std::uint64_t n = 0;
    bool operator==(const ListingNote&) const = default;
};
// Where a batch of links came from: the words it came with, or what a listing of a folder left out.
struct GrabberSource {
    std::variant<std::string, std::vector<ListingNote>> what;

    GrabberSource(std::string words) : what(std::move(words)) {}  // NOLINT(google-explicit-constructor)
    GrabberSource(std::string_view words)                         // NOLINT(google-explicit-constructor)
        : what(std::string(words)) {}
    GrabberSource(const char* words)  // NOLINT(google-explicit-constructor)
        : what(std::string(words)) {}
    GrabberSource(std::vector<ListingNote> notes)  // NOLINT(google-explicit-constructor)
        : what(std::move(notes)) {}
    bool empty() const;
    bool operator==(const GrabberSource&) const = default;
};

struct GrabberState {
    std::vector<GrabberPackage> packages;
    std::vector<GrabberLink> links;
    std::vector<GrabberSource> sources;  // each once, in the order they came
    GrabberCategories categories;
    std::unordered_map<PackageKey, std::size_t, PackageKeyHash> package_map;
    std::size_t current_package = 0;
    std::uint64_t categories_generation = 0;
    bool hide_pages = false;
    bool hide_page_images = true;
    bool one_folder = false;
    bool delete_default = false;
    bool editing = false;
    // The category a file name files under; none: General.
    std::function<std::optional<model::CategoryKind>(std::string_view)> category_for;
};

struct PackageTotals {
    std::optional<std::uint64_t> size;
    std::size_t shown = 0;
    std::size_t ticked = 0;
    bool operator==(const PackageTotals&) const = default;
};

// The window's answer that ends the grabber: the ticked links added, added and started, or dropped.
enum class GrabberAnswer : std::uint8_t { AddToQueue = 0, Start = 1, Discard = 4 };

// What open_link_grabber reads of the program besides the links.
struct GrabberInputs {
    const std::vector<model::Item>& items;
    std::shared_ptr<const model::Settings> settings;  // never null
    const std::filesystem::path& default_folder;
    std::uint64_t categories_generation = 0;
    std::function<std::optional<model::CategoryKind>(std::string_view)> category_for;
};

// Adds the links, making the state when there is none. Never fails.
void open_link_grabber(std::optional<GrabberState>& slot, const GrabberInputs& in,
                       const std::vector<FoundLink>& links, const GrabberSource& source);
// The batch steps alone, on a state that exists: `listed` holds the list's addresses (empty for a paste,
// which checks no list).
void add_grabber_batch(GrabberState& state, const std::unordered_set<std::string>& listed,
                       const std::vector<FoundLink>& links, const GrabberSource& source);
void fill_package_folders(GrabberState& state, const std::vector<std::size_t>& packages);
void fill_all_package_folders(GrabberState& state);
PackageKey link_package_key(const net::Url& address, std::string_view name,
                            const std::optional<std::string>& referer);
std::string magnet_display_name(const net::Url& address);
bool is_hidden_link(const GrabberLink& link, bool hide_pages, bool hide_page_images);
std::vector<PackageTotals> package_totals(const GrabberState& state);
std::string link_display_name(const GrabberLink& link);
// The source line's words, in the interface language: each source in turn, joined by ", ".
std::string grabber_source_text(const GrabberState& state);
// A listing's notes joined by ", ", in the interface language.
std::string listing_notes_text(const std::vector<ListingNote>& notes);

// The folder the category's files go to, from the state's copies.
std::filesystem::path grabber_category_folder(const GrabberCategories& categories,
                                              const model::CategoryKind& category);

}  // namespace kzo::app
