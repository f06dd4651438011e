/*
 * Walks the typed text once by byte index, collecting views of the pieces between separators, then
 * strips and joins them: "*.iso, .img;zip" gives "iso img zip". The views point into the caller's
 * text, which has to stay alive until the joined string is built.
 */
#include "app/core/setup/extension_list.hpp"

#include <vector>

#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

std::string_view bare(std::string_view piece) {
    while (piece.starts_with("*.")) piece.remove_prefix(2);
    while (piece.starts_with('.')) piece.remove_prefix(1);
    return piece;
}

}  // namespace

std::string normalise_extension_list(std::string_view typed) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0, at = 0;
    const auto cut = [&](std::size_t end) {
        if (end > start) pieces.push_back(typed.substr(start, end - start));
    };
    while (at < typed.size()) {
        if (typed[at] == ',' || typed[at] == ';') {
            cut(at);
            start = ++at;
            continue;
        }
        const std::string_view rest = typed.substr(at);
        // The byte length of the white space at this point, so a blank of several bytes is skipped
        // whole.
        const std::size_t blank = rest.size() - platform::trim_unicode_space_start(rest).size();
        if (blank > 0) {
            cut(at);
            at += blank;
            start = at;
            continue;
        }
        ++at;
    }
    // The last piece has no separator after it.
    cut(at);
    std::string out;
    for (std::string_view piece : pieces) {
        const std::string_view ext = bare(piece);
        if (ext.empty()) continue;
        if (!out.empty()) out += ' ';
        out += ext;
    }
    return out;
}

}  // namespace kzo::app
