#pragma once
// What the window's Add URL asks of the core, as plain rules: which typed or pasted texts are addresses the
// program takes, what a clipboard text offers, how the address history keeps its entries (newest first, at
// most 20, never a user name or password), what the duplicate rule does with an address already listed,
// and the clipboard offer that a window takes once. Everything here runs on the owning thread except the
// clipboard reader, which stores into the latest entry under its lock; nothing waits.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/net/addresses/url.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::app {

inline constexpr std::size_t kHistoryLimit = 20;
// The `client` of the links the window's Add URL hands to the intake; their downloads say so.
inline constexpr std::string_view kAddUrlClient = "add-url";
inline constexpr std::string_view kAddUrlSource = "with Add URL";

// A typed or pasted text cleaned (normalise_entered_link) and kept when its scheme is one the program
// downloads (http, https, ftp, ftps, ftpes) or "magnet"; none otherwise.
std::optional<net::Url> accepted_entered_address(std::string_view text);

// What a clipboard text offers as the address: trimmed, a wrapped link unwrapped, parsed as it is (no
// https guess) and kept when its scheme is taken; the (unwrapped, trimmed) text, not the parsed form. A
// text with a tab or a line break inside is not one address and offers none.
std::optional<std::string> clipboard_address_text(std::string_view text);

// The history entry of a confirmed address: its serialised form without the user name and password.
std::string history_text(const net::Url& address);

// A login typed beside an address (the Use authorization boxes).
struct EnteredLogin {
    std::string login;
    std::string password;
    bool operator==(const EnteredLogin&) const = default;
};
// The address with the login as its user information (percent-encoded), replacing any it had: the
// request carries it to the server (basic authorization, the FTP login). A magnet link is left as it is.
std::string address_with_login(const net::Url& address, const EnteredLogin& login);

// The saved site login (`site_logins`) that fits the address a text cleans into; none when it is no
// address or no login fits.
std::optional<EnteredLogin> saved_login_for(std::span<const model::SiteLogin> logins, std::string_view text);

// Trimmed; an empty text changes nothing; every equal entry goes and the text goes first; 20 entries kept.
void add_to_history(std::vector<std::string>& list, std::string_view text);

// The last answered look at a finished download's file (the duplicate check's).
struct LastFileLook {
    std::filesystem::path path;
    std::uint64_t id = 0;
    bool gone = false;
};

// What the duplicate rule does with an address that may be listed already (the first download whose
// address is byte for byte the same): add it as new, look at a finished download's file first, take the
// existing one out (its files kept, or deleted) and add anew, show or resume the existing one, or ask.
enum class KnownAddressStep : std::uint8_t {
    AddNew,
    LookAtFile,
    DropThenAdd,
    DeleteThenAdd,
    ShowExisting,
    Ask
};
struct KnownAddress {
    KnownAddressStep step = KnownAddressStep::AddNew;
    std::uint64_t id = 0;  // the listed download, unless AddNew
    bool operator==(const KnownAddress&) const = default;
};
// `last_look`: the last answered look at a finished download's file; `duplicate_action` 0 ask, 1 add
// anew, 2 replace, 3 show or resume.
KnownAddress reuse_known_address(std::span<const model::Item> items, std::string_view address,
                                 std::uint8_t duplicate_action, const std::optional<LastFileLook>& last_look);
// The same for `same`, the first download with that address as the list's index finds it (none: none).
KnownAddress reuse_known_address(const model::Item* same, std::uint8_t duplicate_action,
                                 const std::optional<LastFileLook>& last_look);

// The latest clipboard entry a reader keeps: the text, or none when the clipboard held none, with a number
// that grows with every read stored.
struct ClipboardEntry {
    std::uint64_t sequence = 0;
    std::optional<std::string> text;
};
class ClipboardLatest {
  public:
    void store(std::optional<std::string> text);
    ClipboardEntry latest() const;

  private:
    mutable std::mutex mutex_;
    ClipboardEntry entry_;
};

// A window's wish for the clipboard's text: entries from `from` on count; spent once taken.
struct ClipboardOffer {
    std::uint64_t from = 0;
    std::shared_ptr<ClipboardLatest> watcher;  // none: spent
};
// An offer that waits for the next entry stored into `watcher`.
ClipboardOffer offer_next_clipboard_entry(std::shared_ptr<ClipboardLatest> watcher);

struct ClipboardNotYet {
    bool operator==(const ClipboardNotYet&) const = default;
};
struct ClipboardWithoutText {
    bool operator==(const ClipboardWithoutText&) const = default;
};
using ClipboardTake = std::variant<ClipboardNotYet, ClipboardWithoutText, std::string>;
// Not yet while spent or before an entry from `from` on; then the entry's text (or none) once.
ClipboardTake take_clipboard_text_once(ClipboardOffer& offer);

}  // namespace kzo::app
