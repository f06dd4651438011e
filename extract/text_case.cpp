/*
 * Turns a path's last component into displayable text and compares name endings byte for byte,
 * without folding case.
 */
#include "extract/text_case.hpp"

#include "platform/text/text.hpp"

namespace kzo::extract {

std::string file_name_text(const std::filesystem::path& path) {
    return lossy_utf8(path.filename().native());
}

bool ends_with(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace kzo::extract
