#pragma once
// application/x-www-form-urlencoded, as the URL Standard writes and reads it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::ipc {

// Letters, digits and "*-._" stay, a space becomes "+", every other byte "%XX" (capital hex).
std::string form_encode(std::string_view text);
// name=value pairs joined by "&", each side encoded.
std::string form_encoded(const std::vector<std::pair<std::string, std::string>>& fields);
// "+" becomes a space and "%XX" its byte; a "%" without two hex digits stays.
std::string form_decode(std::string_view text);

// One piece of a query split at "&", its key and value decoded; `raw` is the piece as it stands.
struct FormPair {
    std::string key;
    std::string value;
    std::string_view raw;
};
// Empty pieces are dropped; a piece without "=" has an empty value.
std::vector<FormPair> form_pairs(std::string_view query);

}  // namespace kzo::ipc
