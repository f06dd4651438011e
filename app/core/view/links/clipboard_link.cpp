#include "app/core/view/links/clipboard_link.hpp"

#include <variant>

#include "app/core/view/links/links.hpp"
#include "engine/naming/mime.hpp"
#include "engine/naming/name_for.hpp"
#include "engine/net/addresses/url.hpp"
#include "ipc/capture_lists.hpp"
#include "model/item.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// One link has no white space, no control character and no byte that was not UTF-8 (the watcher's
// replacement character stands for one: the link it would give is not the one that was copied).
bool could_be_one_link(std::string_view text) {
    if (text.empty() || text.size() > kClipboardLinkLimit || !platform::is_valid_utf8(text)) return false;
    for (std::size_t i = 0; i < text.size();) {
        const platform::CodePoint cp = platform::next_code_point(text, i);
        if (is_white_space(cp.value) || cp.value < 0x20 || cp.value == 0x7F ||
            cp.value == platform::kReplacementCharacter)
            return false;
        i += cp.length;
    }
    return true;
}

}  // namespace

std::optional<std::string> clipboard_link(std::string_view text, const model::Settings& settings) {
    if (!settings.clipboard_autostart || !could_be_one_link(text)) return std::nullopt;
    std::string address(text);
    const SpecialLink special = decode_special_link(text);
    if (std::holds_alternative<BrokenLink>(special)) return std::nullopt;
    if (const auto* decoded = std::get_if<DecodedLink>(&special)) address = decoded->address;
    // A magnet link names no file: its torrent's files are chosen when it is added.
    if (model::is_magnet(address)) {
        if (!magnet_info_hash(address)) return std::nullopt;
        return address;
    }
    const std::optional<net::Url> url = net::Url::parse(address);
    if (!url || !engine::is_supported_scheme(url->scheme())) return std::nullopt;
    if (!ipc::clipboard_type_offered(settings.auto_types, engine::file_name_for(address)))
        return std::nullopt;
    return address;
}

}  // namespace kzo::app
