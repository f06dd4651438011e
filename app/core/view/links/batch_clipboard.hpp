#pragma once
// What "Add batch download from clipboard" does with the clipboard's text: one address holding a "*", or
// one whose file name holds a short number, opens the Batch download window on that pattern; several links
// go to the link grabber as one package; no text or no link is a notice. Pure rules: the window reads the
// clipboard and carries the answer out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/view/links/links.hpp"

namespace kzo::app {

// The Batch download window's opening values (numbers, never letters).
struct ClipboardPattern {
    std::string address;
    std::string from, to, size;
    bool operator==(const ClipboardPattern&) const = default;
};
// The links for the link grabber, all in the package "Clipboard".
struct ClipboardLinks {
    std::vector<FoundLink> links;
};
// The notice's text, its catalogue source (its title is the command's name).
struct ClipboardNothing {
    std::string_view text;
};
using ClipboardBatch = std::variant<ClipboardPattern, ClipboardLinks, ClipboardNothing>;

// The answer for the clipboard's text (none: the clipboard held no text).
ClipboardBatch batch_from_clipboard(const std::optional<std::string>& text);

// The pattern an address makes from the last run of 1 to 6 digits in its file name (escapes skipped); none
// when it has no such run or is no supported address.
std::optional<ClipboardPattern> numbered_pattern(std::string_view address);

}  // namespace kzo::app
