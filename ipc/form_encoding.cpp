/*
 * Turns name and value pairs into query text and back. Encoding comes before joining and splitting
 * before decoding, so an escaped "&" or "=" inside a value does not act as a separator.
 */
#include "ipc/form_encoding.hpp"

#include <algorithm>

#include "platform/text/percent.hpp"
#include "platform/text/text.hpp"

namespace kzo::ipc {

std::string form_encode(std::string_view text) {
    // Spaces are kept by the encoder only to become "+".
    std::string out = platform::percent_encoded(text, "-._* ");
    // A plus in the text is already "%2B" by now, so "a b+c" becomes "a+b%2Bc".
    std::replace(out.begin(), out.end(), ' ', '+');
    return out;
}

std::string form_encoded(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += form_encode(name);
        out += '=';
        out += form_encode(value);
    }
    return out;
}

std::string form_decode(std::string_view text) {
    std::string spaced(text);
    // Done before the percent step, or a "%2B" would decode to "+" and then turn into a space.
    for (char& c : spaced)
        if (c == '+') c = ' ';
    return platform::percent_decoded(spaced);
}

// `raw` points into the caller's text, which must outlive the result. Only the first "=" splits a
// piece: "a=b=c" gives "a" and "b=c".
std::vector<FormPair> form_pairs(std::string_view query) {
    std::vector<FormPair> out;
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t end = query.find('&', start);
        const std::string_view piece =
            query.substr(start, end == std::string_view::npos ? query.npos : end - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            out.push_back({form_decode(piece.substr(0, eq)),
                           eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1)),
                           piece});
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace kzo::ipc
