/*
 * Turns typed, pasted or copied text into addresses, adds or strips logins, and decides what
 * happens when an address is already listed. The duplicate decision can take two rounds:
 * `reuse_known_address` first asks for a look at a finished file, then is called again with the
 * answer. Clipboard offers work by sequence number: an offer notes the next number, and
 * `take_clipboard_text_once` hands out the first entry it finds at or past it.
 */
#include "app/core/view/links/entered_address.hpp"

#include <algorithm>

#include "app/core/view/links/links.hpp"
#include "engine/naming/mime.hpp"
#include "engine/net/addresses/url_parse.hpp"
#include "model/site_rules.hpp"
#include "platform/text/percent.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

bool taken_scheme(const net::Url& url) {
    return url.scheme() == "magnet" || engine::is_supported_scheme(url.scheme());
}

}  // namespace

std::optional<net::Url> accepted_entered_address(std::string_view text) {
    std::optional<net::Url> url = normalise_entered_link(text);
    if (!url || !taken_scheme(*url)) return std::nullopt;
    return url;
}

std::optional<std::string> clipboard_address_text(std::string_view text) {
    std::string address(platform::trim_unicode_space(text));
    // The address parser drops tabs and line breaks inside a text, so two copied lines would read as one
    // address of neither: a clipboard text that holds them is not offered.
    if (address.find_first_of("\t\r\n") != std::string::npos) return std::nullopt;
    const SpecialLink special = decode_special_link(address);
    if (const auto* decoded = std::get_if<DecodedLink>(&special)) address = decoded->address;
    const std::optional<net::Url> url = net::Url::parse(address);
    // Unlike a typed address, a bare "example.com/a.zip" has no scheme to parse and is not
    // offered.
    if (!url || !taken_scheme(*url)) return std::nullopt;
    return address;
}

std::string history_text(const net::Url& address) {
    const net::ParsedUrl& parts = address.parts();
    if (parts.username.empty() && !parts.password) return address.serialize();
    // The user information sits between "//" and the last "@" before the path.
    const std::string text = address.serialize();
    const std::size_t start = text.find("//");
    const std::size_t at = text.find('@', start);
    if (start == std::string::npos || at == std::string::npos) return text;
    return text.substr(0, start + 2) + text.substr(at + 1);
}

std::string address_with_login(const net::Url& address, const EnteredLogin& login) {
    // Without a host there is no place for a login, so the address is returned unchanged.
    if (!address.parts().host) return address.serialize();
    // Any old login is stripped first, so the new one replaces it instead of standing beside it.
    const std::string bare = history_text(address);
    const std::size_t start = bare.find("//") + 2;
    // Encoding keeps a ":" or "@" typed in the name or password from being read as a separator.
    return bare.substr(0, start) + platform::percent_encoded(login.login) + ":" +
           platform::percent_encoded(login.password) + "@" + bare.substr(start);
}

std::optional<EnteredLogin> saved_login_for(std::span<const model::SiteLogin> logins, std::string_view text) {
    const std::optional<net::Url> url = normalise_entered_link(text);
    if (!url || url->host().empty()) return std::nullopt;
    const std::optional<model::SiteLogin> found = model::match_site_login(logins, url->parts());
    if (!found) return std::nullopt;
    return EnteredLogin{found->user, found->password};
}

void add_to_history(std::vector<std::string>& list, std::string_view text) {
    // An own copy, so the erase below cannot disturb it even if `text` points into the list.
    const std::string entry(platform::trim_unicode_space(text));
    if (entry.empty()) return;
    std::erase(list, entry);
    list.insert(list.begin(), entry);
    // New entries go in front, so the cut removes the oldest.
    if (list.size() > kHistoryLimit) list.resize(kHistoryLimit);
}

KnownAddress reuse_known_address(std::span<const model::Item> items, std::string_view address,
                                 std::uint8_t duplicate_action,
                                 const std::optional<LastFileLook>& last_look) {
    const auto same = std::ranges::find_if(items, [&](const model::Item& i) { return i.url == address; });
    return reuse_known_address(same == items.end() ? nullptr : &*same, duplicate_action, last_look);
}

KnownAddress reuse_known_address(const model::Item* same, std::uint8_t duplicate_action,
                                 const std::optional<LastFileLook>& last_look) {
    // A listed download that has no destination yet does not count as a duplicate.
    if (!same || same->dest.empty()) return {};
    const std::uint64_t id = same->id;
    if (same->status == model::DownloadStatus::Complete) {
        const std::filesystem::path dest = same->dest;
        // A look counts only for this very download and path; an answer about another one, or
        // about a file since moved, asks for a new look.
        if (!last_look || last_look->id != id || last_look->path.native() != dest.native())
            return {KnownAddressStep::LookAtFile, id};
        // A vanished file settles the matter before `duplicate_action` is consulted; a file still
        // there falls through to it.
        if (last_look->gone) return {KnownAddressStep::DropThenAdd, id};
    }
    switch (duplicate_action) {
        case 1:
            return {KnownAddressStep::AddNew, id};
        case 2:
            return {KnownAddressStep::DeleteThenAdd, id};
        case 3:
            return {KnownAddressStep::ShowExisting, id};
        // 0 and any unknown value ask the user.
        default:
            return {KnownAddressStep::Ask, id};
    }
}

void ClipboardLatest::store(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    // The number grows even when the text is the same or missing, so a waiting offer notices every
    // read.
    ++entry_.sequence;
    entry_.text = std::move(text);
}

ClipboardEntry ClipboardLatest::latest() const {
    std::lock_guard lock(mutex_);
    return entry_;
}

ClipboardOffer offer_next_clipboard_entry(std::shared_ptr<ClipboardLatest> watcher) {
    // With the latest entry at 4 the offer waits for 5, so text copied earlier is not offered. The
    // number is read before the pointer is moved away.
    const std::uint64_t from = watcher ? watcher->latest().sequence + 1 : 0;
    return {from, std::move(watcher)};
}

ClipboardTake take_clipboard_text_once(ClipboardOffer& offer) {
    if (!offer.watcher) return ClipboardNotYet{};
    ClipboardEntry entry = offer.watcher->latest();
    if (entry.sequence < offer.from) return ClipboardNotYet{};
    // Spends the offer, even when the entry turns out to hold no text; later calls answer not yet.
    offer.watcher.reset();
    if (!entry.text) return ClipboardWithoutText{};
    return std::move(*entry.text);
}

}  // namespace kzo::app
