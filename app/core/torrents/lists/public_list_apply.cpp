/*
 * Picks the cached public trackers for an address, merges them into a torrent's bytes and words
 * the outcome for its log. A fingerprint of the source and trackers names the list's version, and
 * needs_public_list compares it with the one on the item to tell whether that version is still to
 * be applied. Nothing here writes to an item or to the disk.
 */
#include "app/core/torrents/lists/public_list_apply.hpp"

#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "torrent/session.hpp"
#include "torrent/trackers.hpp"

namespace kzo::app {

std::uint64_t public_list_fingerprint(std::string_view source, const std::vector<std::string>& trackers) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto feed = [&](std::string_view bytes) {
        for (char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ull;
        }
        // Ends each text, so that "ab", "c" and "a", "bc" do not feed the same bytes. The order of
        // the trackers counts as well.
        hash ^= 0x0A;
        hash *= 0x100000001b3ull;
    };
    feed(source);
    for (const std::string& tracker : trackers) feed(tracker);
    return hash == 0 ? 1 : hash;
}

std::optional<PublicListVersion> current_public_trackers(SharedPublicList& list, std::string_view address) {
    std::lock_guard hold(list.mutex);
    if (!list.cache) return std::nullopt;
    // Refers into the cache, so the trackers are copied into the result while the lock is still
    // held.
    const std::vector<std::string>& trackers = torrent::public_trackers_for(*list.cache, address);
    if (trackers.empty()) return std::nullopt;
    return PublicListVersion{public_list_fingerprint(list.cache->source, trackers), trackers};
}

std::optional<std::string> public_list_message(PublicListOutcome outcome) {
    if (!outcome)
        return std::string(i18n::translate("A private torrent: the public tracker list isn't added"));
    if (*outcome == 0) return std::nullopt;
    return i18n::plural_text(*outcome, "{n} tracker added from the public list",
                             "{n} trackers added from the public list");
}

std::pair<std::string, PublicListOutcome> apply_public_list(std::string bytes,
                                                            const std::vector<std::string>& trackers) {
    if (torrent::torrent_is_private(bytes)) return {std::move(bytes), std::nullopt};
    std::optional<std::string> merged = torrent::add_trackers_to_torrent(bytes, trackers);
    // No merged torrent counts as 0 added, not as none, which would be reported as a private
    // torrent.
    if (!merged) return {std::move(bytes), std::size_t{0}};
    const std::size_t before = torrent::count_trackers(bytes);
    const std::size_t after = torrent::count_trackers(*merged);
    // From 5 trackers to 8 gives 3. The comparison keeps the unsigned difference from wrapping
    // should the count not grow.
    return {std::move(*merged), after > before ? after - before : 0};
}

bool needs_public_list(std::uint64_t fingerprint, const model::Item& item, bool in_use) {
    // A torrent in use is passed over without being marked, so a later call still finds it in
    // need.
    if (!item.torrent || item.torrent->public_list == fingerprint) return false;
    return !in_use;
}

}  // namespace kzo::app
