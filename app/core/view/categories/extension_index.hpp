#pragma once
// The patterns of every category that takes files, parsed and lower-cased once, in the order they are
// matched: the user categories in their list order, then the built-ins that are not deleted. Built with each
// category book (category_book.hpp) and matched without allocating, so a pass over many names costs no more
// than comparing bytes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/settings.hpp"

namespace kzo::app {

struct ExtensionPattern {
    std::string text;     // lower case; without the final "*" of a wildcard
    bool prefix = false;  // ended in "*": matches extensions that start with the text
};

struct ExtensionEntry {
    model::CategoryKind category;
    std::vector<ExtensionPattern> patterns;
};

struct ExtensionIndex {
    std::vector<ExtensionEntry> entries;

    // Found from the entries when built: for each plain pattern the first entry that lists it, and every
    // wildcard with its entry, in order. A name is matched by one look-up and a walk over the wildcards.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> first_entry;
    struct Wildcard {
        std::size_t entry = 0;
        std::string prefix;
    };
    std::vector<Wildcard> wildcards;
};

ExtensionIndex build_extension_index(const std::vector<model::CustomCategory>& custom,
                                     const std::vector<model::BuiltinEdit>& builtin);
// The first entry with a pattern that matches the extension (ASCII case ignored), General when none.
model::CategoryKind match_extension(std::string_view extension, const ExtensionIndex& index);
// The types over the lists themselves (categories.hpp has them over the settings).
std::vector<std::string> default_category_types_in(const std::vector<model::CustomCategory>& custom,
                                                   const model::CategoryKind& category);
std::vector<std::string> category_types_in(const std::vector<model::CustomCategory>& custom,
                                           const std::vector<model::BuiltinEdit>& builtin,
                                           const model::CategoryKind& category);
// The extension of a file name: what follows its last "."; none without a dot.
std::optional<std::string_view> file_extension(std::string_view file_name);

}  // namespace kzo::app
