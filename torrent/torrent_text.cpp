#include "torrent/torrent_text.hpp"

#include <uchardet.h>

#include <memory>

#include "i18n/charset.hpp"
#include "i18n/text_case.hpp"
#include "platform/text/text.hpp"

namespace kzo::torrent {

namespace {

constexpr std::string_view kFallbackEncoding = "windows-1252";

struct DetectorFree {
    void operator()(uchardet_t d) const { uchardet_delete(d); }
};

// The WHATWG reading of a detector's answer: Latin-1 and ASCII labels mean windows-1252.
std::string whatwg_label(std::string_view charset) {
    const std::string lower = platform::to_ascii_lower(charset);
    if (lower.empty() || lower == "ascii" || lower == "us-ascii" || lower == "iso-8859-1" ||
        lower == "latin1")
        return std::string(kFallbackEncoding);
    return lower;
}

std::string decode_with(std::string_view bytes, const std::string& encoding) {
    return i18n::decode_with_charset(bytes, encoding).value_or(platform::lossy_utf8(bytes));
}

}  // namespace

std::string guess_text_encoding(const std::vector<std::string_view>& texts) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, DetectorFree> detector(uchardet_new());
    if (!detector) return std::string(kFallbackEncoding);
    for (std::string_view text : texts)
        if (!text.empty()) uchardet_handle_data(detector.get(), text.data(), text.size());
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    return whatwg_label(charset ? charset : "");
}

std::string decode_torrent_text(std::string_view bytes, std::string_view encoding) {
    if (platform::is_valid_utf8(bytes)) return std::string(bytes);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return platform::lossy_utf8(bytes.substr(3));
    // Names are UTF-8: what follows a byte-order mark of UTF-16 is read as UTF-16 only when it is not
    // UTF-8 (a UTF-16 name of Latin letters is full of zero bytes, which no name holds).
    if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
        const std::string_view rest = bytes.substr(2);
        // The mark must leave a name with a stem: bytes that would be an extension alone ("<FF FE>.bin") or
        // nothing are no marked name, and keep their place as U+FFFD.
        if (platform::is_valid_utf8(rest) && rest.find('\0') == std::string_view::npos)
            return rest.empty() || rest.front() == '.' ? platform::lossy_utf8(bytes) : std::string(rest);
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return decode_with(bytes.substr(2), "UTF-16LE");
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return decode_with(bytes.substr(2), "UTF-16BE");
    return decode_with(bytes, std::string(encoding));
}

std::string fold_case(std::string_view text) {
    return i18n::lower_text(text);
}

}  // namespace kzo::torrent
