/*
 * Turns yt-dlp's JSON record of a format into a plan for fetching it, or into the reason it is
 * refused. stream_plan rules out protected formats, settles the protocol, lets fetch_of choose the
 * way to fetch and then looks for an http(s) address; the first of these steps to fail gives the
 * refusal. plans_for_formats repeats this for a list and names the part files. The JSON readers
 * treat a member of the wrong type as a missing one, and nothing here keeps state between calls.
 */
#include "tools/streams/stream_plan.hpp"

#include <algorithm>
#include <limits>

#include "engine/net/addresses/url.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/decimal.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {
namespace {

using Refused = std::unexpected<FetchRefusal>;

FetchRefusal in_pieces(std::string protocol) {
    return FetchRefusal{FetchRefusal::Kind::InPieces, std::move(protocol)};
}

// Stands in when the record has no text "protocol". The order matters: an https address with
// ".m3u8" anywhere in it, even in its query, gives "m3u8" and not "https". Addresses starting with
// "rtmps" or "rtmpe" give plain "rtmp". An address without a colon gives an empty protocol, which
// fetch_of refuses.
std::string derived_protocol(const json::Value& format) {
    const std::string url = platform::to_ascii_lower(json_str(format, "url").value_or(""));
    if (url.starts_with("rtmp")) return "rtmp";
    if (url.find(".m3u8") != std::string::npos) return "m3u8";
    if (url.find(".f4m") != std::string::npos) return "f4m";
    const std::size_t colon = url.find(':');
    return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

bool has_fragments(const json::Value& format) {
    const json::Value* fragments = format.find("fragments");
    if (!fragments || fragments->is_null()) return false;
    const json::Elements* list = fragments->if_array();
    // A value that is not a list still counts as fragments, so such a format is refused and not
    // fetched as one file; an empty list does not count.
    return !list || !list->empty();
}

bool present(const json::Value& format, std::string_view key) {
    const json::Value* value = format.find(key);
    return value && !value->is_null();
}

std::optional<std::uint64_t> decimal_side(std::string_view text) {
    return platform::plain_unsigned(platform::trim_unicode_space(text));
}

// The byte range of a fragment: none when it has none; failure spoils the whole list.
std::expected<std::optional<ByteRange>, bool> fragment_range(const json::Value& fragment) {
    // This form's end is exclusive: start 100 and end 200 give a length of 100. If the member is
    // there but lacks two whole numbers in order, the fragment fails and "range" is not tried.
    if (const json::Value* range = fragment.find("byte_range")) {
        const json::Value* start = range->find("start");
        const json::Value* end = range->find("end");
        const std::uint64_t* s = start ? start->if_u64() : nullptr;
        const std::uint64_t* e = end ? end->if_u64() : nullptr;
        if (!range->is_object() || !s || !e || *e < *s) return std::unexpected(false);
        return ByteRange{*s, *e - *s};
    }
    // The text form's end is inclusive: "100-199" also gives start 100 and length 100. A "range"
    // that is missing or not text means the whole address is fetched.
    const json::Value* range = fragment.find("range");
    if (!range || !range->is_string()) return std::nullopt;
    const std::string& text = *range->if_string();
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) return std::unexpected(false);
    const auto a = decimal_side(std::string_view(text).substr(0, dash));
    const auto b = decimal_side(std::string_view(text).substr(dash + 1));
    // The last test keeps the + 1 below from wrapping: a range from 0 to the largest 64-bit number
    // would get a length of 0.
    if (!a || !b || *b < *a || *b - *a == std::numeric_limits<std::uint64_t>::max())
        return std::unexpected(false);
    return ByteRange{*a, *b - *a + 1};
}

// "url" wins over "path", and "path" counts only when the format has a readable base address. A
// "url" that does not parse fails the fragment without a try of "path". The piece's key and
// media_sequence keep their defaults.
std::optional<Piece> read_fragment(const json::Value& fragment, const std::optional<net::Url>& base) {
    if (!fragment.is_object()) return std::nullopt;
    std::optional<net::Url> address;
    if (auto url = json_str(fragment, "url")) {
        address = net::Url::parse(*url);
    } else if (auto path = json_str(fragment, "path"); path && base) {
        address = net::Url::join(*base, *path);
    } else {
        return std::nullopt;
    }
    // Pieces are fetched over http(s) only: any other scheme fails the list.
    if (!address || (address->scheme() != "http" && address->scheme() != "https")) return std::nullopt;
    auto range = fragment_range(fragment);
    if (!range) return std::nullopt;
    Piece piece;
    piece.address = address->serialize();
    piece.range = *range;
    return piece;
}

// One unreadable fragment refuses the whole format, so a plan never holds a list with a gap. The
// refusal of an empty list keeps the rule that Pieces has a first element, which stream_address
// relies on.
std::expected<StreamFetch, FetchRefusal> dash_fetch(const json::Value& format) {
    std::optional<net::Url> base;
    if (auto text = json_str(format, "fragment_base_url")) base = net::Url::parse(*text);
    const json::Value* fragments = format.find("fragments");
    const json::Elements* list = fragments ? fragments->if_array() : nullptr;
    if (!list || list->empty()) return Refused(in_pieces("http_dash_segments"));
    fetch::Pieces pieces;
    for (const json::Value& fragment : *list) {
        auto piece = read_fragment(fragment, base);
        if (!piece) return Refused(in_pieces("http_dash_segments"));
        pieces.pieces.push_back(std::move(*piece));
    }
    return pieces;
}

// Protocol names are compared exactly, in lower case, as derived_protocol gives them. Names known
// to mean pieces that are not handled here get InPieces; the rest, among them "rtmp" and the empty
// name, get Protocol, so the two are worded differently.
std::expected<StreamFetch, FetchRefusal> fetch_of(const json::Value& format, const std::string& protocol) {
    if (protocol == "http" || protocol == "https") {
        if (has_fragments(format)) return Refused(in_pieces(protocol));
        fetch::OneFile one;
        // json_u64 gives none for 0, so a chunk size that is present is at least 1.
        if (const json::Value* options = format.find("downloader_options"))
            one.chunk_size = json_u64(*options, "http_chunk_size");
        return one;
    }
    if (protocol == "m3u8" || protocol == "m3u8_native") {
        // Refused whatever the member holds, as long as it is not null.
        if (present(format, "hls_aes")) return Refused(in_pieces(protocol));
        return fetch::MediaPlaylist{json_str(format, "extra_param_to_segment_url"),
                                    json_str(format, "extra_param_to_key_url")};
    }
    if (protocol == "http_dash_segments") return dash_fetch(format);
    if (protocol == "f4m" || protocol == "ism" || protocol == "http_dash_segments_generator")
        return Refused(in_pieces(protocol));
    return Refused(FetchRefusal{FetchRefusal::Kind::Protocol, protocol});
}

std::optional<std::string> stream_address(const json::Value& format, const StreamFetch& how) {
    std::optional<net::Url> url;
    if (auto text = json_str(format, "url")) url = net::Url::parse(*text);
    // Only a list of pieces can do without an address of its own: its first piece's address is
    // taken. This happens when "url" is missing or does not parse; one that parses but has another
    // scheme is refused below, with no second try.
    if (!url) {
        const auto* pieces = std::get_if<fetch::Pieces>(&how);
        if (!pieces) return std::nullopt;
        url = net::Url::parse(pieces->pieces.front().address);
    }
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return std::nullopt;
    return url->serialize();
}

}  // namespace

// These texts are also what fetch_refusal_text hands to the translation, so a changed word must be
// changed in the catalogue too. Keep "{protocol}" as it is: both wordings fill it by that name.
std::string_view fetch_refusal_source(FetchRefusal::Kind kind) {
    switch (kind) {
        case FetchRefusal::Kind::Live:
            return "a live stream still being recorded";
        case FetchRefusal::Kind::InPieces:
            return "a stream in pieces ({protocol})";
        case FetchRefusal::Kind::Protocol:
            return "its protocol ({protocol})";
        case FetchRefusal::Kind::Protected:
            return "a protected stream";
        case FetchRefusal::Kind::NoAddress:
            return "yt-dlp gave no address for it";
    }
    return {};
}

std::string direct_fetch_refusal(const FetchRefusal& refusal) {
    return i18n::format_named(fetch_refusal_source(refusal.kind), {{"protocol", refusal.protocol}});
}

std::string fetch_refusal_text(const FetchRefusal& refusal) {
    return i18n::format_named(i18n::translate(fetch_refusal_source(refusal.kind)),
                              {{"protocol", refusal.protocol}});
}

std::expected<StreamPlan, FetchRefusal> stream_plan(const json::Value& format, std::filesystem::path path) {
    // Only a true boolean refuses here; text or a number in "has_drm" lets the format through.
    if (const json::Value* drm = format.find("has_drm"); drm && drm->if_bool() && *drm->if_bool())
        return Refused(FetchRefusal{FetchRefusal::Kind::Protected, {}});
    // A "protocol" that is empty text is kept and then refused by fetch_of; the address is
    // consulted only when the member is missing or not text.
    const std::string protocol = json_str(format, "protocol").value_or(derived_protocol(format));
    auto how = fetch_of(format, protocol);
    if (!how) return Refused(how.error());
    auto address = stream_address(format, *how);
    if (!address) return Refused(FetchRefusal{FetchRefusal::Kind::NoAddress, {}});
    StreamPlan plan;
    plan.size = json_u64(format, "filesize");
    // Must be set before the approximate size is filled in, or a guess would pass for exact.
    // StreamLink::unlock takes a differing size as the sign of another file only when it is exact.
    plan.size_exact = plan.size.has_value();
    if (!plan.size) plan.size = json_u64(format, "filesize_approx");
    plan.available_at = json_u64(format, "available_at");
    plan.format_id = json_str(format, "format_id").value_or("0");
    plan.path = std::move(path);
    plan.address = std::move(*address);
    // header_pairs leaves out any cookie among these headers, so the Cookie header comes from the
    // "cookies" text alone. It is added after the sorted names and so stands last.
    if (const json::Value* headers = format.find("http_headers")) plan.headers = header_pairs(*headers);
    if (auto cookies = json_str(format, "cookies"))
        if (auto header = cookie_header(*cookies)) plan.headers.emplace_back("Cookie", std::move(*header));
    plan.fetch = std::move(*how);
    return plan;
}

// With output "film.mp4" and default "mp4", format 137 of type mp4 is saved as "film.f137.mp4" and
// format 251 of type webm as "film.f251.webm". A refusal leaves the plans made before it in the
// result, so a caller must look at the refusal before taking the list as complete.
FormatPlans plans_for_formats(const std::vector<json::Value>& formats, const std::filesystem::path& output,
                              std::string_view default_extension) {
    FormatPlans result;
    const std::string name = platform::lossy_utf8(output.filename().string());
    for (const json::Value& format : formats) {
        const std::string id = json_str(format, "format_id").value_or("0");
        const std::string ext = json_str(format, "ext").value_or(std::string(default_extension));
        const auto [stem, ending] = split_extension(name);
        // Only an ending that is the default or the format's own is cut off. "Vol. 2" keeps its "
        // 2", since that is no known extension, and becomes "Vol. 2.mp4", then "Vol. 2.f137.mp4".
        const bool known = ending && (ending->substr(1) == default_extension || ending->substr(1) == ext);
        const std::string candidate = (known ? stem : name) + "." + ext;
        const auto [cstem, cending] = split_extension(candidate);
        // The id goes before the extension when the last dot starts it. An extension with a dot
        // inside, such as "tar.gz", does not match the cut ending "gz", so the id goes at the end:
        // "a.tar.gz.f137".
        const std::string part =
            cending && cending->substr(1) == ext ? cstem + ".f" + id + *cending : candidate + ".f" + id;
        auto plan = stream_plan(format, output.parent_path() / part);
        if (!plan) {
            result.refusal = plan.error();
            break;
        }
        result.plans.push_back(std::move(*plan));
    }
    return result;
}

std::optional<std::string> json_str(const json::Value& value, std::string_view key) {
    const json::Value* member = value.is_object() ? value.find(key) : nullptr;
    if (!member || !member->is_string()) return std::nullopt;
    return *member->if_string();
}

// Zero counts as unknown, so a "filesize" of 0 falls through to the approximate size. Fractions
// are cut: 1500.7 gives 1500, and 0.5 gives none.
std::optional<std::uint64_t> json_u64(const json::Value& value, std::string_view key) {
    const json::Value* member = value.is_object() ? value.find(key) : nullptr;
    if (!member) return std::nullopt;
    if (const std::uint64_t* n = member->if_u64()) return *n ? std::optional(*n) : std::nullopt;
    const double* d = member->if_double();
    // Written as a negated comparison so that NaN, which fails every ordering test, gives none as
    // well.
    if (!d || !(*d >= 1.0)) return std::nullopt;
    // The number is 2 to the 64th. Converting a double that large to a 64-bit integer is
    // undefined, so it is capped first.
    if (*d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(*d);
}

HeaderList header_pairs(const json::Value& object) {
    HeaderList pairs;
    const json::Members* members = object.if_object();
    if (!members) return pairs;
    for (const json::Member& m : *members) {
        // "cookie" is matched in any letter case, but repeated names only when spelled alike:
        // "Accept" and "accept" both stay.
        if (!m.value.is_string() || platform::equal_ignoring_ascii_case(m.key, "cookie")) continue;
        // A repeated name keeps its last value, as a sorted object does.
        std::erase_if(pairs, [&](const auto& pair) { return pair.first == m.key; });
        pairs.emplace_back(m.key, *m.value.if_string());
    }
    std::ranges::stable_sort(pairs, {}, &std::pair<std::string, std::string>::first);
    return pairs;
}

// "a=1; Domain=x; Secure; b=2" gives "a=1; b=2". Parts without "=" go, and so do parts whose name
// is in the attribute list, in any letter case. The kept parts stay in order with their values
// unchanged.
std::optional<std::string> cookie_header(std::string_view text) {
    static constexpr std::string_view attributes[] = {"domain",   "path",    "expires",  "max-age", "secure",
                                                      "httponly", "version", "samesite", "comment"};
    std::string header;
    while (true) {
        const std::size_t semicolon = text.find(';');
        const std::string_view part = platform::trim_unicode_space(text.substr(0, semicolon));
        const std::size_t equals = part.find('=');
        if (!part.empty() && equals != std::string_view::npos) {
            const std::string name =
                platform::to_ascii_lower(platform::trim_unicode_space(part.substr(0, equals)));
            if (std::ranges::find(attributes, name) == std::end(attributes)) {
                if (!header.empty()) header += "; ";
                header += part;
            }
        }
        // Must come before the cut below: npos + 1 wraps to 0, so nothing would be removed and the
        // loop would never end.
        if (semicolon == std::string_view::npos) break;
        text.remove_prefix(semicolon + 1);
    }
    if (header.empty()) return std::nullopt;
    return header;
}

std::pair<std::string, std::optional<std::string>> split_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {std::string(name), std::nullopt};
    const std::string_view before = name.substr(0, dot);
    // A name with nothing but dots before its last dot has no extension: ".mp4" and "..a" come
    // back whole. "film." is cut into "film" and ".".
    if (std::ranges::all_of(before, [](char c) { return c == '.'; }))
        return {std::string(name), std::nullopt};
    return {std::string(before), std::string(name.substr(dot))};
}

}  // namespace kzo::tools
