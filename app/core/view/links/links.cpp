/*
 * Finds download links in pasted text and brings them into a standard form. `links_in_text` reads
 * .ef2 blocks first and scans the text as free text only when they yield nothing. The free scan
 * jumps between "://" and "magnet:?" markers, works out where the link around each begins and
 * ends, cleans it and stores it when `SeenLinks` does not know its key yet. Wrapped links are
 * decoded first, and their content passes through the same cleaning as a bare link.
 * `normalise_entered_link` reads a single typed address instead, and `link_key` gives the identity
 * of a parsed one.
 */
#include "app/core/view/links/links.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "engine/naming/file_name.hpp"
#include "engine/naming/mime.hpp"
#include "engine/resolve/listing.hpp"
#include "extract/volume_set.hpp"
#include "platform/secrets/seal.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

using platform::to_ascii_lower;
using platform::trim_unicode_space;

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// One pass, and what it writes is not read again: "&amp;amp;" becomes "&amp;", not "&".
std::string replace_amp(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 5, "&amp;") == 0) {
            out += '&';
            i += 5;
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool plain_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ftps" || scheme == "ftpes";
}

std::optional<std::string> clean_magnet(std::string_view candidate) {
    std::string text = replace_amp(candidate);
    std::string_view trimmed = trim_unicode_space(text);
    if (!starts_with_ignoring_case(trimmed, "magnet:?")) return std::nullopt;
    // A magnet link without a hash is dropped here, since `duplicate_key` tells magnet links apart
    // by their hash alone.
    if (!magnet_info_hash(trimmed)) return std::nullopt;
    return std::string(trimmed);
}

// Returns the parser's serialised form, not the text as written, so two spellings that serialise
// alike also count as duplicates later. An address without a host is refused.
std::optional<std::string> clean_plain(std::string_view candidate) {
    std::string text = replace_amp(candidate);
    auto url = net::Url::parse(text);
    if (!url || !plain_scheme(url->scheme()) || url->host().empty()) return std::nullopt;
    return url->serialize();
}

// A magnet or plain link, after the special-link check when asked.
std::optional<std::string> clean_candidate(std::string_view candidate, bool magnet) {
    if (magnet) return clean_magnet(candidate);
    SpecialLink special = decode_special_link(candidate);
    if (auto* decoded = std::get_if<DecodedLink>(&special)) return decoded->address;
    if (std::holds_alternative<BrokenLink>(special)) return std::nullopt;
    return clean_plain(candidate);
}

// ASCII round and square brackets are absent here because `link_end` has to count them. So are "."
// and ",", which may stand inside a link and are cut only at its end, by `trim_link`.
bool ends_link(char32_t c) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case '"':
        case '\'':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
        case 0x85:
        case 0xA0:
        case 0xAB:
        case 0xBB:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0x200B:
        case 0x2018:
        case 0x2019:
        case 0x201C:
        case 0x201D:
        case 0x2026:
        case 0x2039:
        case 0x203A:
        case 0x3001:
        case 0x3002:
        case 0xFEFF:
        case 0xFF01:
        case 0xFF08:
        case 0xFF09:
        case 0xFF0C:
        case 0xFF1A:
        case 0xFF1B:
        case 0xFF1F:
            return true;
        default:
            break;
    }
    return (c >= 0x2000 && c <= 0x200A) || (c >= 0x3008 && c <= 0x3011);
}

// Where the link that starts at `start` ends (exclusive).
std::size_t link_end(std::string_view text, std::size_t start) {
    std::size_t round = 0;
    std::size_t square = 0;
    std::size_t i = start;
    while (i < text.size()) {
        char32_t c = 0;
        std::size_t n = platform::decode_utf8(text, i, c);
        if (n == 0) {
            // A stray byte is kept: the address parser decides about it.
            ++i;
            continue;
        }
        if (ends_link(c)) break;
        if (c == '(') ++round;
        if (c == '[') ++square;
        if (c == ')') {
            if (round == 0) break;
            --round;
        }
        if (c == ']') {
            if (square == 0) break;
            --square;
        }
        i += n;
    }
    return i;
}

std::string_view trim_link(std::string_view link, std::optional<char> before) {
    for (bool changed = true; changed && !link.empty();) {
        changed = false;
        while (!link.empty() && std::string_view(".,;:!?").find(link.back()) != std::string_view::npos) {
            link.remove_suffix(1);
            changed = true;
        }
        if (before && (*before == '*' || *before == '_' || *before == '~')) {
            while (!link.empty() && link.back() == *before) {
                link.remove_suffix(1);
                changed = true;
            }
        }
    }
    return link;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           platform::equal_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where the scheme of a "://" at `marker` starts.
std::size_t scheme_start(std::string_view text, std::size_t marker) {
    std::size_t start = marker;
    while (start > 0 && is_ascii_letter(text[start - 1])) --start;
    std::string_view run = text.substr(start, marker - start);
    for (std::string_view name : {"https", "http", "ftps", "ftp"}) {
        if (run.size() > name.size() && ends_with_ignoring_case(run, name)) return marker - name.size();
    }
    return start;
}

// The first "magnet:?", in any case, at or after `from`.
std::size_t find_magnet(std::string_view text, std::size_t from) {
    // Starting at `from + 6` leaves room for the six letters of "magnet", so `at - 6` cannot
    // underflow or fall before `from`.
    for (std::size_t at = from + 6; (at = text.find(":?", at)) != std::string_view::npos; ++at) {
        if (platform::equal_ignoring_ascii_case(text.substr(at - 6, 6), "magnet")) return at - 6;
    }
    return std::string_view::npos;
}

// What two links share when they are the same link: a magnet's hash, else the address without its fragment.
std::string_view duplicate_key(std::string_view link, std::string& scratch) {
    if (starts_with_ignoring_case(link, "magnet:?")) {
        // The result points into `scratch` here and into `link` below, so it lasts only until that
        // text changes. Magnet links that differ just in name or trackers get the same key.
        scratch = "magnet:" + magnet_info_hash(link).value_or("");
        return scratch;
    }
    return link.substr(0, link.find('#'));
}

// The keys of the links found so far, as indexes into the list (open addressing: a text may hold millions
// of links, and a set of strings would hold each a second time).
class SeenLinks {
  public:
    explicit SeenLinks(const FoundLinks& links) : links_(links), slots_(1024, 0) {}

    // Whether the key is new; it then stands for the list's next link.
    bool insert_next(std::string_view key) {
        // The table stays at most half full, so a probe always reaches a free slot: with 1024
        // slots and 512 keys stored, the next call doubles it first. Growing must come before the
        // new entry is placed, because `grow` reads every entry's address from the list and the
        // new link is not there yet.
        if ((count_ + 1) * 2 > slots_.size()) grow();
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = std::hash<std::string_view>{}(key)&mask;; i = (i + 1) & mask) {
            if (slots_[i] == 0) {
                // Holds the index the next added link will have, plus one. After true the caller
                // must add that link before calling again, or later slots would point at the wrong
                // addresses.
                slots_[i] = ++count_;
                return true;
            }
            if (key_of(slots_[i] - 1) == key) return false;
        }
    }

  private:
    // Needs a buffer of its own: the key being compared may lie in the caller's scratch string,
    // which must not be overwritten.
    std::string_view key_of(std::size_t index) { return duplicate_key(links_.address(index), scratch_); }

    void grow() {
        // After the swap `old` holds the former entries and `slots_` the larger, empty table. Keys
        // are not compared here, since the entries are already distinct.
        std::vector<std::size_t> old(slots_.size() * 2, 0);
        old.swap(slots_);
        std::size_t mask = slots_.size() - 1;
        for (std::size_t slot : old) {
            if (slot == 0) continue;
            std::size_t i = std::hash<std::string_view>{}(key_of(slot - 1)) & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    const FoundLinks& links_;
    std::vector<std::size_t> slots_;  // index + 1; 0 is free
    std::size_t count_ = 0;
    std::string scratch_;
};

void scan_free_text(std::string_view text, FoundLinks& out) {
    SeenLinks seen(out);
    std::string scratch;
    std::size_t p = 0;
    std::size_t next_scheme = text.find("://");
    std::size_t next_magnet = find_magnet(text, 0);
    while (p < text.size()) {
        // A marker is searched for again only once the scan has passed it, and a kind that has run
        // out stays at npos. This keeps the rest of the text from being searched anew for each
        // link.
        if (next_scheme != std::string_view::npos && next_scheme < p) next_scheme = text.find("://", p);
        if (next_magnet != std::string_view::npos && next_magnet < p) next_magnet = find_magnet(text, p);
        if (next_scheme == std::string_view::npos && next_magnet == std::string_view::npos) break;
        bool magnet = next_magnet < next_scheme;
        std::size_t marker = magnet ? next_magnet : next_scheme;
        std::size_t start = magnet ? marker : scheme_start(text, marker);
        std::size_t end = link_end(text, start);
        std::optional<char> before;
        if (start > 0) before = text[start - 1];
        std::string_view candidate = trim_link(text.substr(start, end - start), before);
        if (auto link = clean_candidate(candidate, magnet)) {
            if (seen.insert_next(duplicate_key(*link, scratch))) out.add_address(*link);
        }
        p = std::max(marker + 3, end);
    }
}

void read_block_line(FoundLink& record, std::string_view line) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string key = to_ascii_lower(platform::trim_ascii_whitespace(line.substr(0, colon)));
    std::string value(platform::trim_ascii_whitespace(line.substr(colon + 1)));
    if (key == "cookie") record.cookie = value;
    if (key == "referer") record.referer = value;
    if (key == "user-agent") record.user_agent = value;
    if (key == "filename") record.file_name = engine::name_from_path_text(value);
}

void read_ef2_blocks(std::string_view text, FoundLinks& out) {
    std::optional<FoundLink> open;
    std::size_t pos = 0;
    // With `<=` and the step to size + 1, a last line without a newline is still read, and the
    // loop then ends.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        line = platform::trim_ascii_whitespace(line);
        if (line == "<") {
            // A second "<" before the closing ">" discards the unfinished record. One still open
            // at the end of the text is dropped too.
            open.emplace();
        } else if (!open) {
            continue;
        } else if (line == ">") {
            auto url = net::Url::parse(open->address);
            if (url && plain_scheme(url->scheme())) out.add(std::move(*open));
            open.reset();
        } else if (open->address.empty()) {
            open->address = std::string(line);
        } else {
            read_block_line(*open, line);
        }
    }
}

struct SpecialScheme {
    std::string_view name;
    std::string_view lead;
    std::string_view trail;
};
constexpr std::array<SpecialScheme, 3> kSpecialSchemes{{
    {"flashget", "[FLASHGET]", "[FLASHGET]"},
    {"thunder", "AA", "ZZ"},
    {"qqdl", "", ""},
}};

std::optional<std::string> decode_payload(std::string_view payload, const SpecialScheme& scheme) {
    auto bytes = decode_base64_lenient(payload);
    if (!bytes || !platform::is_valid_utf8(*bytes)) return std::nullopt;
    std::string_view inner = *bytes;
    // The length test keeps lead and trail from overlapping: "[FLASHGET]" alone starts and ends as
    // required, but its 10 characters fall short of the 20 needed, and the subtraction below would
    // wrap around.
    if (inner.size() < scheme.lead.size() + scheme.trail.size() || !inner.starts_with(scheme.lead) ||
        !inner.ends_with(scheme.trail))
        return std::nullopt;
    inner = inner.substr(scheme.lead.size(), inner.size() - scheme.lead.size() - scheme.trail.size());
    inner = trim_unicode_space(inner);
    if (starts_with_ignoring_case(inner, "magnet:?")) return clean_magnet(inner);
    return clean_plain(inner);
}

}  // namespace

std::optional<std::string> decode_base64_lenient(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    return platform::base64_decode_unpadded(text, false);
}

SpecialLink decode_special_link(std::string_view text) {
    text = trim_unicode_space(text);
    std::size_t marker = text.find("://");
    if (marker == std::string_view::npos) return NotSpecial{};
    std::string scheme = to_ascii_lower(text.substr(0, marker));
    const SpecialScheme* found = nullptr;
    for (const SpecialScheme& s : kSpecialSchemes)
        if (s.name == scheme) found = &s;
    if (!found) return NotSpecial{};
    std::string_view payload = text.substr(marker + 3);
    payload = trim_unicode_space(payload.substr(0, payload.find('&')));
    if (auto link = decode_payload(payload, *found)) return DecodedLink{std::move(*link)};
    // "/" is itself a Base64 character, so the payload is tried whole first and the slash is
    // dropped only when that fails.
    if (payload.ends_with('/')) {
        payload.remove_suffix(1);
        if (auto link = decode_payload(payload, *found)) return DecodedLink{std::move(*link)};
    }
    return BrokenLink{};
}

namespace {

// A scheme by the URL standard's scheme state: a letter, then letters, digits, "+", "-" or ".", then ":".
bool starts_with_scheme(std::string_view text) {
    if (text.empty() || !is_ascii_letter(text[0])) return false;
    // A character outside the set settles it before any colon: "a.org/x:y" stops at the "/" and
    // has no scheme.
    for (char c : text.substr(1)) {
        if (c == ':') return true;
        if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

bool holds_white_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t n = platform::decode_utf8(text, i, c);
        if (n == 0) {
            ++i;
            continue;
        }
        if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
            (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
            c == 0x3000)
            return true;
        i += n;
    }
    return false;
}

// A host holding a control, direction or invisible format character would show as another name than
// the one it is (an override turns "exa<RLO>mple.org" around on screen): no such address is taken.
std::optional<net::Url> shown_as_written(std::optional<net::Url> url) {
    if (!url) return url;
    const std::string& host = url->host();
    for (std::size_t i = 0; i < host.size();) {
        char32_t c = 0;
        const std::size_t n = platform::decode_utf8(host, i, c);
        if (n == 0) return std::nullopt;
        if (c < 0x20 || c == 0x7F || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF)
            return std::nullopt;
        i += n;
    }
    return url;
}

}  // namespace

std::optional<net::Url> normalise_entered_link(std::string_view text) {
    std::string address(trim_unicode_space(text));
    const SpecialLink special = decode_special_link(address);
    if (const auto* decoded = std::get_if<DecodedLink>(&special)) address = decoded->address;
    if (auto url = net::Url::parse(address)) return shown_as_written(std::move(url));
    // Only a text without a scheme is read as a host: "example.com/file" is what people type.
    if (starts_with_scheme(address) || holds_white_space(address)) return std::nullopt;
    // Only the part before the first "/" has to look like a host: "folder/file.txt" has no dot
    // there and gives none.
    const std::string_view head = std::string_view(address).substr(0, address.find('/'));
    if (head.find('.') == std::string_view::npos) return std::nullopt;
    // Dots alone ("..", "...") name no host.
    const auto named = [](char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || (c & 0x80) != 0; };
    if (std::ranges::none_of(head, named)) return std::nullopt;
    return shown_as_written(net::Url::parse("https://" + address));
}

std::optional<std::string> magnet_info_hash(std::string_view text) {
    if (!starts_with_ignoring_case(text, "magnet:?")) return std::nullopt;
    // Skips the 8 characters of "magnet:?". The first parameter with a non-empty hash wins, so
    // "magnet:?dn=x&xt=urn:btih:ABC" gives "abc". The hash's length and characters are not
    // checked.
    std::string_view params = text.substr(8);
    while (true) {
        std::size_t amp = params.find('&');
        std::string_view param = params.substr(0, amp);
        for (std::string_view prefix : {"xt=urn:btih:", "xt=urn:btmh:"}) {
            if (starts_with_ignoring_case(param, prefix) && param.size() > prefix.size())
                return to_ascii_lower(param.substr(prefix.size()));
        }
        if (amp == std::string_view::npos) return std::nullopt;
        params = params.substr(amp + 1);
    }
}

std::string link_key(const net::Url& address) {
    std::string text = address.serialize();
    if (address.scheme() == "magnet") {
        // This key is for comparing, not for opening: a "btmh" hash is written after "btih" as
        // well.
        if (auto hash = magnet_info_hash(text)) return "magnet:?xt=urn:btih:" + *hash;
    }
    std::size_t hash = text.find('#');
    return hash == std::string::npos ? text : text.substr(0, hash);
}

std::string_view FoundLinks::address(std::size_t index) const {
    if (!records_.empty()) return records_[index].address;
    // `ends_` holds where each address stops in the buffer: for lengths 14 and 20 it is {14, 34},
    // so index 1 starts at 14 and is 20 long. The index must be below `size()`.
    std::size_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(addresses_).substr(start, ends_[index] - start);
}

FoundLink FoundLinks::operator[](std::size_t index) const {
    if (!records_.empty()) return records_[index];
    FoundLink link;
    link.address = std::string(address(index));
    return link;
}

FoundLinks links_in_text(std::string_view text) {
    // The byte order mark has to go first, or a "<" on the first line would not be recognised as
    // opening a block.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    FoundLinks out;
    read_ef2_blocks(text, out);
    // One accepted block is enough to leave out links standing outside the blocks. It also keeps
    // the list to a single kind of storage.
    if (!out.empty()) return out;
    scan_free_text(text, out);
    return out;
}

bool is_folder_link(const net::Url& address) {
    if (engine::is_ftp_scheme(address.scheme()) && address.path().ends_with('/')) return true;
    return engine::listing_source_of(address).has_value();
}

}  // namespace kzo::app
