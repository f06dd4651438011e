#pragma once
// A download's properties as its properties window edits them and the one change record its OK hands back,
// with the rules the window calls on them: the address shown, whether it may be edited, and the record made
// from the form. Applying the record is the core's (app/core/intake/handoffs/properties_change.hpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/list/download_texts.hpp"
#include "app/core/view/list/live_item.hpp"
#include "engine/net/addresses/url.hpp"
#include "model/item.hpp"

namespace kzo::app {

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

// Why the download cannot be moved now (a source text, translated when shown), or none.
std::optional<std::string_view> move_blocker(const model::Item& item, bool running);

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

}  // namespace kzo::app
