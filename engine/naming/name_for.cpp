/*
 * Picks a download's file name from the best source at hand: the Content-Disposition name, then
 * the last part of the address path, then a fixed fallback. Both public overloads hand a small
 * callable to one template, so the address is read only when the server's name gives nothing. The
 * chosen name is split, its extension and stem are adjusted from the hints, and the joined result
 * is made safe once more.
 */
#include "engine/naming/name_for.hpp"

#include "engine/naming/file_name.hpp"
#include "engine/naming/mime.hpp"
#include "engine/net/addresses/url_parse.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

// The last part of the path, percent-decoded and made safe; empty when there is none.
std::string path_name(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Decoding comes after the split, so an encoded slash stays part of the name: a%2Fb.txt gives
    // a_b.txt, not b.txt.
    return safe_name_keeping_extension_or_empty(platform::percent_decoded(last));
}

// `address_name` is asked only when no Content-Disposition name serves.
template <class AddressName>
std::string name_for(const NamingHints* hints, bool type_extension, AddressName address_name) {
    std::string name;
    bool from_disposition = false;
    if (hints && hints->disposition_name) {
        name = safe_name_keeping_extension_or_empty(*hints->disposition_name);
        from_disposition = !name.empty();
    }
    if (name.empty()) name = address_name();
    if (name.empty()) name = kFallbackName;

    NameParts parts = split_extension(name);
    // A page extension is replaced, not added to: get.php with video/webm becomes get.webm, while
    // clip.mkv keeps its own.
    if (type_extension && hints && hints->mime && (parts.ext.empty() || is_page_extension(name))) {
        if (auto ext = extension_for_mime(*hints->mime)) parts.ext = "." + *ext;
    }
    if (!from_disposition && hints && hints->video_title) {
        std::string title = safe_file_name_or_empty(*hints->video_title);
        if (!title.empty()) parts.stem = std::move(title);
    }
    // A long title or address part gives up its end rather than the extension.
    std::uint64_t ext_units = utf16_length(parts.ext);
    // The stem gets what the extension leaves; this check keeps the unsigned subtractions from
    // wrapping or leaving no room.
    if (ext_units < kMaxNameUnits && parts.ext.size() < kMaxNameBytes) {
        std::string_view stem = trim_name_end(
            cut_to_limits(parts.stem, kMaxNameUnits - ext_units, kMaxNameBytes - parts.ext.size()));
        if (!stem.empty()) parts.stem = std::string(stem);
    }
    return safe_file_name(parts.stem + parts.ext);
}

}  // namespace

std::string file_name_for(std::string_view address, const NamingHints* hints, bool type_extension) {
    return name_for(hints, type_extension, [&] {
        auto url = net::parse_url(address);
        return url ? path_name(url->path) : std::string();
    });
}

std::string file_name_for(const net::Url& address, const NamingHints* hints, bool type_extension) {
    return name_for(hints, type_extension, [&] { return path_name(address.path()); });
}

}  // namespace kzo::engine
