#pragma once
// The link grabber's look-ups and listings. Each frame while the grabber is open the main window's work
// takes the results that arrived (a listing's files join the grabber, a look-up's answer becomes the link's
// state, size and name) and starts new ones within the limits: 8 look-ups at once, 4 per host, 2 listings.
// The tasks run on the shared runtime and own only their inputs and one result slot, which the link holds
// too; a task whose grabber closed finishes into a slot nobody reads. Nothing here fails: a task that cannot
// start marks its link "Check failed" with the reason.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ports/app_face.hpp"
#include "app/core/view/links/link_advice.hpp"
#include "app/core/view/links/packages.hpp"
#include "engine/request/web_folder.hpp"
#include "engine/resolve/inspect.hpp"
#include "engine/resolve/listing.hpp"

namespace kzo::app {

inline constexpr std::size_t kLookupsAtOnce = 8;
inline constexpr std::size_t kLookupsPerHost = 4;
inline constexpr std::size_t kListingsAtOnce = 2;

// What a look-up found.
struct LinkAnswer {
    std::optional<std::uint64_t> size;
    std::string name;     // the file's name as the server gives it
    bool folder = false;  // a folder or page whose links are to be listed
    bool operator==(const LinkAnswer&) const = default;
};
using LinkCheckOutcome = std::variant<LinkAnswer, LinkFailure>;
struct LinkCheckSlot {
    std::mutex mutex;
    std::optional<LinkCheckOutcome> outcome;
};

// What a listing found: its files, its notes on what it could not give, and its failure.
struct ListingOutcome {
    std::vector<FoundLink> links;
    std::vector<ListingNote> notes;
    std::optional<LinkFailure> failure;
};
struct ListingSlot {
    std::mutex mutex;
    std::optional<ListingOutcome> outcome;
    bool taken = false;  // the window thread took the outcome; the listing no longer runs
};

// One task's inputs: the request a download of the address would send, the address, the slot and the repaint.
struct LinkTask {
    engine::EngineRequest request;
    net::Url address;
    Repaint repaint;
};
struct ListingTask {
    LinkTask link;
    FoundLink folder;  // the folder link's offer, whose user agent, cookies and private mark the files take
    bool has_login = false;
    engine::ListingBases bases;
};

// The task bodies.
asio::awaitable<void> check_link(LinkTask task, std::shared_ptr<LinkCheckSlot> slot);
asio::awaitable<void> list_folder(ListingTask task, std::shared_ptr<ListingSlot> slot);
asio::awaitable<void> list_hub_package(ListingTask task, engine::ListingSource source,
                                       std::shared_ptr<ListingSlot> slot);

// The pure halves, for the tests and the task bodies.
ListingOutcome folder_listing_outcome(const engine::FolderListing& listing, const FoundLink& folder);
ListingOutcome page_links_outcome(const std::string& page, const std::vector<std::string>& links,
                                  const FoundLink& folder);
ListingOutcome hub_listing_outcome(const engine::HubListing& listing, const FoundLink& folder,
                                   bool has_login);

// How the frame's work starts a task; none when it could not start (the reason).
struct GrabberStarters {
    std::function<std::optional<CheckRefusal>(const GrabberLink&, std::shared_ptr<LinkCheckSlot>)> check;
    std::function<std::optional<CheckRefusal>(const GrabberLink&, std::shared_ptr<ListingSlot>)> list;
};

// What the frame's work reads besides the state.
struct GrabberWorkInputs {
    bool check_on = true;  // settings `grabber_check`
    std::uint64_t categories_generation = 0;
    // Adds found links to the grabber (a listing's files, its notes the source); the state may be made
    // anew by it.
    std::function<void(const std::vector<FoundLink>&, const GrabberSource& source)> add_links;
};

// Takes the listings that ended (their files go to `add_links` after the state's own changes); follows a
// category change; takes the look-ups that ended; starts listings and look-ups within the limits when
// look-ups are on, so the pass an answer wakes starts the next ones. True while a look-up runs (the window
// is to come again in 250 ms).
bool grabber_frame_work(GrabberState& state, const GrabberStarters& start, const GrabberWorkInputs& in);

}  // namespace kzo::app
