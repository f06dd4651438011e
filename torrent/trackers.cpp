/*
 * Decides which tracker addresses may be contacted and rewrites torrents and magnet links to
 * match. The judgement runs one way: tracker_allowed checks the scheme, host_allowed the host's
 * form, and is_public_address a literal IP against one table of IPv4 ranges that
 * refused_address_ranges also turns into first/last pairs. The stripping functions walk a bencoded
 * dictionary or a magnet query, drop what that judgement refuses and copy kept values as raw
 * bytes, so the info dictionary is not re-encoded. Adding trackers goes through a privacy test and
 * the same judgement before the merge. Nothing is shared between calls; failure is reported
 * through empty optionals or an Unknown error.
 */
#include "torrent/trackers.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/torrent_info.hpp>

#include "engine/net/addresses/url.hpp"
#include "engine/net/addresses/url_parse.hpp"
#include "ipc/form_encoding.hpp"
#include "platform/text/text.hpp"
#include "torrent/bencode_scan.hpp"
#include "torrent/names.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_text.hpp"

namespace kzo::torrent {

namespace {

// Counted in bytes after trimming; a longer address is skipped, and the others in the same call
// still count.
constexpr std::size_t kMaxAddedTracker = 512;
// Never resolved: only asked of the desktop's proxy settings.
constexpr std::array<std::string_view, 2> kPlaceholderTrackers = {
    "http://tracker.placeholder.invalid/announce", "https://tracker.placeholder.invalid/announce"};
// Matched as a whole host or as its last labels, so both "lan" and "printer.lan" are local.
constexpr std::array<std::string_view, 6> kLocalNames = {"localhost", "local",    "localdomain",
                                                         "home.arpa", "internal", "lan"};

// A network in prefix form. Only the first two octets are stored and the others count as zero, so
// a range whose third octet is not zero cannot be written here.
struct V4Range {
    std::uint8_t first, second;
    int bits;
};
// Read by both v4_public and refused_address_ranges, so an entry added here changes the yes/no
// test and the exported list together.
constexpr V4Range kRefused[] = {{0, 0, 8},      {10, 0, 8},    {100, 64, 10},  {127, 0, 8},
                                {169, 254, 16}, {172, 16, 12}, {192, 168, 16}, {198, 18, 15},
                                {224, 0, 4},    {240, 0, 4},   {192, 0, 24}};

// Expects four octets in network order. The IPv6 code passes a pointer to the last four bytes of
// its address, so no length is checked here.
bool v4_public(const std::uint8_t* b) {
    using Range = V4Range;
    const std::uint32_t value =
        (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    for (const Range& r : kRefused) {
        const std::uint32_t start = (std::uint32_t{r.first} << 24) | (std::uint32_t{r.second} << 16);
        const std::uint32_t mask = r.bits == 0 ? 0 : ~std::uint32_t{0} << (32 - r.bits);
        if ((value & mask) == (start & mask)) return false;
    }
    return true;
}

// Reads decimal only: leading zeros are accepted and do not mean octal, so "010" is 10. A single
// leading plus is skipped where the caller allows it.
std::optional<std::uint8_t> decimal_octet(std::string_view part, bool plus_allowed) {
    if (plus_allowed && !part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so a long run of digits stops early and the value cannot
        // overflow.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<IpAddress> dotted_v4(std::string_view text, bool plus_allowed) {
    IpAddress ip;
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // The fourth part takes the whole remainder. In "1.2.3.4.5" that is "4.5", which
        // decimal_octet refuses at the dot, so extra parts need no check of their own.
        const std::size_t end = i < 3 ? text.find('.', start) : text.size();
        if (end == std::string_view::npos) return std::nullopt;
        auto octet = decimal_octet(text.substr(start, end - start), plus_allowed);
        if (!octet) return std::nullopt;
        ip.bytes[static_cast<std::size_t>(i)] = *octet;
        start = end + 1;
    }
    return ip;
}

std::optional<IpAddress> plain_v6(std::string_view text) {
    IpAddress ip;
    ip.v6 = true;
    // inet_pton needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    if (::inet_pton(AF_INET6, copy.c_str(), ip.bytes.data()) != 1) return std::nullopt;
    return ip;
}

bool is_label_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Tells whether a label reads as a number, decimal or hexadecimal. It expects lower case and
// characters already passed by is_label_char; a bare "0x" counts as numeric.
bool numeric_label(std::string_view label) {
    if (!label.empty() &&
        std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    if (!label.starts_with("0x")) return false;
    return std::all_of(label.begin() + 2, label.end(), [](char c) { return std::isxdigit(c) != 0; });
}

// The character before the suffix must be a dot: "nas.lan" is local, "nas.mylan" is not.
bool is_local_name(std::string_view host) {
    for (std::string_view name : kLocalNames)
        if (host == name ||
            (host.size() > name.size() && host.ends_with(name) && host[host.size() - name.size() - 1] == '.'))
            return true;
    return false;
}

// Takes the host by value because it is lower-cased and shortened in place; the label and suffix
// tests below rely on lower case.
bool host_allowed(std::string host) {
    host = platform::to_ascii_lower(host);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        auto ip = plain_v6(std::string_view(host).substr(1, host.size() - 2));
        return ip && is_public_address(*ip);
    }
    while (!host.empty() && host.back() == '.') host.pop_back();
    // A host made only of dots ends up empty here. Trailing dots had to go first, or "localhost."
    // would end in an empty label and not match the local names.
    if (host.empty()) return false;
    // These are views into host, so host must not change from here on.
    std::vector<std::string_view> labels;
    for (std::size_t start = 0;;) {
        const std::size_t end = host.find('.', start);
        labels.push_back(
            std::string_view(host).substr(start, end == std::string::npos ? host.npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (std::string_view label : labels)
        if (label.empty() || !std::all_of(label.begin(), label.end(), is_label_char)) return false;
    // Must come before the numeric-label test, which would otherwise refuse every dotted IPv4
    // address, public ones included.
    if (auto ip = dotted_v4(host, false)) return is_public_address(*ip);
    // Refuses number forms that some resolvers read as IPv4 addresses: "127.1" is not four octets,
    // but its last label is "1".
    if (numeric_label(labels.back())) return false;
    // A single label such as "tracker" is a name that only a local network would resolve.
    if (labels.size() < 2) return false;
    return !is_local_name(host);
}

// Gives the proxy's host in lower case and without IPv6 brackets, or an empty string when the text
// has no usable host; add_exempt ignores the empty one.
std::string exempt_host_of(std::string_view proxy) {
    auto url = net::parse_url(proxy);
    if (!url || !url->host || url->host->empty()) return {};
    std::string host = platform::to_ascii_lower(*url->host);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

void add_exempt(TrackerPolicy& policy, std::string host) {
    if (host.empty()) return;
    // The HTTP and HTTPS lookups can name the same proxy, so a host is stored once.
    if (std::find(policy.exempt_hosts.begin(), policy.exempt_hosts.end(), host) == policy.exempt_hosts.end())
        policy.exempt_hosts.push_back(std::move(host));
}

std::vector<std::string> allowed_of(const std::vector<std::string_view>& tier, bool flag) {
    std::vector<std::string> kept;
    for (std::string_view address : tier)
        if (platform::is_valid_utf8(address) && tracker_allowed(address, flag)) kept.emplace_back(address);
    return kept;
}

// Tiers left without an address are dropped, so an empty result means that no address passed. The
// order of tiers and of addresses within them stays.
std::vector<std::vector<std::string>> filtered_tiers(const TrackerTiers& tiers, bool flag) {
    std::vector<std::vector<std::string>> out;
    for (const auto& tier : tiers)
        if (auto kept = allowed_of(tier, flag); !kept.empty()) out.push_back(std::move(kept));
    return out;
}

// The first of duplicate keys wins. The pointer is into the given vector and lasts only while that
// vector is unchanged.
const BencodeEntry* first_entry(const std::vector<BencodeEntry>& entries, std::string_view key) {
    for (const BencodeEntry& entry : entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

bool is_base32(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7');
}

// The "xt" piece as it stays: a base32 hash in upper case after an exactly written prefix.
std::string kept_xt_piece(std::string_view raw, std::string_view value) {
    constexpr std::string_view kPrefix = "urn:btih:";
    // Only the 32-character base32 form is rewritten; a 40-digit hex hash has another length and
    // stays as it was.
    if (value.size() != kPrefix.size() + 32 ||
        !platform::equal_ignoring_ascii_case(value.substr(0, kPrefix.size()), kPrefix))
        return std::string(raw);
    const std::string_view hash = value.substr(kPrefix.size());
    if (!std::all_of(hash.begin(), hash.end(), is_base32)) return std::string(raw);
    // A piece already in the wanted form keeps its raw spelling, percent-escapes included.
    // Otherwise "URN:BTIH:" followed by lower-case letters becomes "xt=urn:btih:" followed by
    // upper-case ones.
    const bool as_written = value.starts_with(kPrefix) && std::none_of(hash.begin(), hash.end(), [](char c) {
                                return c >= 'a' && c <= 'z';
                            });
    if (as_written) return std::string(raw);
    return "xt=urn:btih:" + platform::to_ascii_upper(hash);
}

// Guarantees a query on success, so callers may dereference query() without a check.
std::optional<net::Url> magnet_url(std::string_view magnet) {
    auto url = net::Url::parse(magnet);
    if (!url || !url->query()) return std::nullopt;
    return url;
}

}  // namespace

bool is_public_address(const IpAddress& address) {
    const auto& b = address.bytes;
    if (!address.v6) return v4_public(b.data());
    const bool first_96_zero = std::all_of(b.begin(), b.begin() + 12, [](std::uint8_t x) { return x == 0; });
    if (first_96_zero) {
        const bool last_zero = b[12] == 0 && b[13] == 0 && b[14] == 0;
        if (last_zero && (b[15] == 0 || b[15] == 1)) return false;
        return v4_public(b.data() + 12);
    }
    static constexpr std::uint8_t kNat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // NAT64 and IPv4-mapped addresses lead to an IPv4 host, so the embedded address decides.
    if (std::equal(b.begin(), b.begin() + 12, kNat64) || std::equal(b.begin(), b.begin() + 12, kMapped))
        return v4_public(b.data() + 12);
    // Multicast ff00::/8, then unique local fc00::/7, then link-local fe80::/10; the masks keep
    // just the prefix bits.
    if (b[0] == 0xff) return false;
    if ((b[0] & 0xfe) == 0xfc) return false;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;
    return true;
}

// Gives the refusals of is_public_address as inclusive first/last pairs. A new IPv6 rule must be
// added in both functions, since only the IPv4 table is shared.
std::vector<std::pair<IpAddress, IpAddress>> refused_address_ranges() {
    std::vector<std::pair<IpAddress, IpAddress>> out;
    auto v4 = [](const V4Range& r, std::uint8_t* first, std::uint8_t* last) {
        const std::uint32_t start = (std::uint32_t{r.first} << 24) | (std::uint32_t{r.second} << 16);
        const std::uint32_t end = start | (r.bits == 32 ? 0 : ~std::uint32_t{0} >> r.bits);
        for (int i = 0; i < 4; ++i) {
            first[i] = static_cast<std::uint8_t>(start >> (24 - 8 * i));
            last[i] = static_cast<std::uint8_t>(end >> (24 - 8 * i));
        }
    };
    // IPv4 itself, then inside the IPv6 forms that carry an IPv4 address.
    static constexpr std::uint8_t kPrefixes[3][12] = {
        {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (const V4Range& r : kRefused) {
        IpAddress first, last;
        v4(r, first.bytes.data(), last.bytes.data());
        out.emplace_back(first, last);
        for (const auto& prefix : kPrefixes) {
            IpAddress f6{true, {}}, l6{true, {}};
            std::copy(prefix, prefix + 12, f6.bytes.begin());
            std::copy(prefix, prefix + 12, l6.bytes.begin());
            v4(r, f6.bytes.data() + 12, l6.bytes.data() + 12);
            out.emplace_back(f6, l6);
        }
    }
    auto v6 = [&](std::uint8_t b0, std::uint8_t b1, std::uint8_t mask0, std::uint8_t mask1) {
        IpAddress f{true, {}}, l{true, {}};
        f.bytes[0] = b0;
        f.bytes[1] = b1;
        l.bytes.fill(0xff);
        // The inverted mask sets the free bits, and the cast drops what integer promotion added.
        // For link-local the second byte is 0x80 | 0x3f = 0xbf, so the range ends at febf:ffff and
        // onwards.
        l.bytes[0] = static_cast<std::uint8_t>(b0 | ~mask0);
        l.bytes[1] = static_cast<std::uint8_t>(b1 | ~mask1);
        out.emplace_back(f, l);
    };
    v6(0xff, 0x00, 0xff, 0x00);  // multicast
    v6(0xfc, 0x00, 0xfe, 0x00);  // unique local
    v6(0xfe, 0x80, 0xff, 0xc0);  // link-local
    IpAddress any{true, {}}, loop{true, {}};
    loop.bytes[15] = 1;
    out.emplace_back(any, loop);
    return out;
}

// A colon selects IPv6, which is expected without brackets; anything else must be four decimal
// octets, each allowed a leading plus.
std::optional<IpAddress> parse_ip_text(std::string_view text) {
    text = platform::trim_unicode_space(text);
    if (text.find(':') != std::string_view::npos) return plain_v6(text);
    return dotted_v4(text, true);
}

bool tracker_allowed(std::string_view address, bool udp_trackers_refused) {
    auto url = net::parse_url(platform::trim_unicode_space(address));
    if (!url) return false;
    if (url->scheme != "http" && url->scheme != "https" && (url->scheme != "udp" || udp_trackers_refused))
        return false;
    if (!url->host || url->host->empty()) return false;
    return host_allowed(*url->host);
}

// UDP is refused as soon as a proxy URL is given, even one that yields no host; a system proxy
// adds exempt hosts but leaves UDP allowed.
TrackerPolicy build_tracker_policy(const std::optional<std::string>& proxy_url,
                                   SystemProxyLookup system_proxy) {
    TrackerPolicy policy;
    if (proxy_url) add_exempt(policy, exempt_host_of(*proxy_url));
    if (system_proxy)
        for (std::string_view placeholder : kPlaceholderTrackers)
            if (auto proxy = system_proxy(placeholder)) add_exempt(policy, exempt_host_of(*proxy));
    policy.udp_trackers_refused = proxy_url.has_value();
    return policy;
}

// Copies entries in their original order and changes only the two tracker keys. Gives nothing when
// the bytes do not read as a dictionary.
std::optional<std::string> strip_refused_trackers(std::string_view bytes, bool flag) {
    auto entries = read_top_dictionary(bytes);
    if (!entries) return std::nullopt;
    std::optional<TrackerTiers> tiers;
    if (const BencodeEntry* list = first_entry(*entries, "announce-list"))
        tiers = read_announce_list(list->raw_value);
    // When a list has tiers but none survives, "announce" is dropped too, even if its own address
    // would pass. An empty or unreadable list does not have this effect.
    const bool all_tiers_refused = tiers && !tiers->empty() && filtered_tiers(*tiers, flag).empty();
    std::string out = "d";
    for (const BencodeEntry& entry : *entries) {
        if (entry.key == "announce") {
            auto value = read_byte_string(entry.raw_value);
            if (!value || !platform::is_valid_utf8(*value) || !tracker_allowed(*value, flag) ||
                all_tiers_refused)
                continue;
        } else if (entry.key == "announce-list") {
            if (!tiers) continue;
            auto kept = filtered_tiers(*tiers, flag);
            if (kept.empty()) continue;
            write_byte_string(out, entry.key);
            write_tiers(out, kept);
            continue;
        }
        write_byte_string(out, entry.key);
        out += entry.raw_value;
    }
    out += 'e';
    return out;
}

// Doubt counts as private: unreadable bytes, an unreadable info dictionary or none at all give
// true, which keeps add_trackers_to_torrent from touching the torrent.
bool torrent_is_private(std::string_view bytes) {
    auto entries = read_dictionary_entries(bytes);
    if (!entries) return true;
    bool has_info = false;
    for (const BencodeEntry& entry : *entries) {
        if (entry.key != "info") continue;
        has_info = true;
        auto info = read_dictionary_entries(entry.raw_value);
        if (!info) return true;
        // Only the exact integer 0 means public; i1e, i2e or a string in this field makes the
        // torrent private.
        for (const BencodeEntry& field : *info)
            if (field.key == "private" && field.raw_value != "i0e") return true;
    }
    return !has_info;
}

// An empty result covers both failure and nothing to change, so a caller holding a value knows the
// bytes differ.
std::optional<std::string> add_trackers_to_torrent(std::string_view bytes,
                                                   const std::vector<std::string>& addresses) {
    if (torrent_is_private(bytes)) return std::nullopt;
    std::vector<std::string> candidates;
    for (const std::string& address : addresses) {
        std::string_view trimmed = platform::trim_unicode_space(address);
        // The false lets UDP addresses through, whatever the tracker policy says.
        if (trimmed.size() <= kMaxAddedTracker && tracker_allowed(trimmed, false))
            candidates.emplace_back(trimmed);
    }
    if (candidates.empty()) return std::nullopt;
    auto merged = merge_torrent_trackers(bytes, candidates);
    if (!merged || *merged == bytes) return std::nullopt;
    return merged;
}

// Merges without testing privacy or whether an address is allowed; add_trackers_to_torrent does
// both first, and a direct caller must do so itself.
std::optional<std::string> merge_torrent_trackers(std::string_view bytes,
                                                  const std::vector<std::string>& addresses) {
    auto entries = read_top_dictionary(bytes);
    if (!entries) return std::nullopt;
    const std::vector<std::string> existing = torrent_trackers(bytes);
    std::vector<std::string> added;
    for (const std::string& address : addresses) {
        std::string trimmed(platform::trim_unicode_space(address));
        if (trimmed.empty() || std::find(existing.begin(), existing.end(), trimmed) != existing.end() ||
            std::find(added.begin(), added.end(), trimmed) != added.end())
            continue;
        added.push_back(std::move(trimmed));
    }
    if (added.empty()) return std::string(bytes);
    std::vector<std::vector<std::string>> tiers;
    if (const BencodeEntry* list = first_entry(*entries, "announce-list")) {
        auto read = read_announce_list(list->raw_value);
        // An unreadable list stops the merge rather than being replaced, which would lose its
        // trackers.
        if (!read) return std::nullopt;
        for (const auto& tier : *read) tiers.emplace_back(tier.begin(), tier.end());
    }
    // Clients that read "announce-list" ignore "announce", so the old tracker must move into the
    // new list. With A in "announce" and B added, the tiers become [[A], [B]].
    if (tiers.empty())
        for (const std::string& tracker : existing) tiers.push_back({tracker});
    for (const std::string& tracker : added) tiers.push_back({tracker});
    std::string list_value, announce_value;
    write_tiers(list_value, tiers);
    std::vector<BencodeEntry> written;
    for (const BencodeEntry& entry : *entries)
        if (entry.key != "announce-list") written.push_back(entry);
    written.push_back({"announce-list", list_value});
    if (!first_entry(*entries, "announce")) {
        write_byte_string(announce_value, added.front());
        written.push_back({"announce", announce_value});
    }
    // Bencoding requires sorted keys, and the new entries were appended at the end. "announce"
    // sorts before "announce-list" as its prefix.
    std::stable_sort(written.begin(), written.end(),
                     [](const BencodeEntry& a, const BencodeEntry& b) { return a.key < b.key; });
    std::string out = "d";
    for (const BencodeEntry& entry : written) {
        write_byte_string(out, entry.key);
        out += entry.raw_value;
    }
    out += 'e';
    return out;
}

std::optional<std::string> as_magnet_link(std::string_view text) {
    text = platform::trim_unicode_space(text);
    if (text.size() < 8 || !platform::equal_ignoring_ascii_case(text.substr(0, 8), "magnet:?"))
        return std::nullopt;
    return std::string(text);
}

// Keeps only "tr", "xt" and "dn", written exactly so; other parameters are dropped, as are keys
// such as "TR" or "tr.1". Text without a query comes back unchanged.
std::string strip_refused_magnet_trackers(std::string_view magnet, bool flag) {
    auto url = magnet_url(magnet);
    if (!url) return std::string(magnet);
    const std::string query = *url->query();
    std::vector<std::string> kept;
    for (const ipc::FormPair& pair : ipc::form_pairs(query)) {
        if (pair.key == "tr") {
            if (tracker_allowed(pair.value, flag)) kept.emplace_back(pair.raw);
        } else if (pair.key == "xt") {
            kept.push_back(kept_xt_piece(pair.raw, pair.value));
        } else if (pair.key == "dn") {
            kept.emplace_back(pair.raw);
        }
    }
    const std::string text = url->serialize();
    // Cutting at the question mark also removes any fragment. The mark is there, because
    // magnet_url accepts only links with a query.
    std::string out = text.substr(0, text.find('?'));
    out += '?';
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '&';
        out += kept[i];
    }
    return out;
}

// Lists trackers in link order without duplicates and does not filter them. Unlike the stripping
// above, it takes the key in either case.
std::vector<std::string> magnet_trackers(std::string_view magnet) {
    auto url = magnet_url(magnet);
    if (!url) return {};
    std::vector<std::string> out;
    for (const ipc::FormPair& pair : ipc::form_pairs(*url->query())) {
        if (!platform::equal_ignoring_ascii_case(pair.key, "tr")) continue;
        std::string value(platform::trim_unicode_space(pair.value));
        if (value.empty() || std::find(out.begin(), out.end(), value) != out.end()) continue;
        out.push_back(std::move(value));
    }
    return out;
}

TorrentResult<TorrentRef> parse_torrent_ref(std::string_view text) {
    // Length alone decides: 40 characters are read as a hash even if all are decimal digits, and a
    // bad one is an error, not retried as an id.
    if (text.size() == 40) {
        InfoHashRef ref;
        for (std::size_t i = 0; i < 20; ++i) {
            const int high = platform::hex_digit_value(text[2 * i]);
            const int low = platform::hex_digit_value(text[2 * i + 1]);
            if (high < 0 || low < 0) return std::unexpected(Unknown{});
            ref.hash[i] = static_cast<std::uint8_t>(high * 16 + low);
        }
        return ref;
    }
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::unexpected(Unknown{});
    std::uint64_t id = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::unexpected(Unknown{});
        // Both steps are checked because either can pass 64 bits: for 18446744073709551616 the
        // multiplication still fits and adding the last 6 overflows.
        if (__builtin_mul_overflow(id, 10u, &id) ||
            __builtin_add_overflow(id, static_cast<unsigned>(c - '0'), &id))
            return std::unexpected(Unknown{});
    }
    return SessionIdRef{id};
}

// The name is decoded with the encoding that validation settled on, so it needs the whole torrent
// to be valid, not just its name field.
std::optional<std::string> torrent_display_name(std::string_view bytes) {
    auto info = decode_metainfo(bytes);
    if (!info) return std::nullopt;
    auto checked = validate_torrent_info(std::move(*info));
    if (!checked) return std::nullopt;
    auto name = checked->info.chosen_name();
    if (!name) return std::nullopt;
    std::string text = decode_torrent_text(*name, checked->encoding);
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> magnet_link_of(std::string_view torrent_bytes) {
    lt::error_code ec;
    // The from_span tag makes libtorrent parse the buffer as torrent data, and passing ec makes it
    // report bad input there instead of throwing.
    const lt::torrent_info info(
        lt::span<const char>(torrent_bytes.data(), static_cast<std::ptrdiff_t>(torrent_bytes.size())), ec,
        lt::from_span);
    if (ec) return std::nullopt;
    return lt::make_magnet_uri(info);
}

}  // namespace kzo::torrent
