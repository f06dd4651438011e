#include "extract/text_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/text.hpp"

namespace kzo::extract {

std::string lower_text(std::string_view text) {
    std::string valid = lossy_utf8(text);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string file_name_text(const std::filesystem::path& path) {
    return lossy_utf8(path.filename().native());
}

bool ends_with(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace kzo::extract
