#pragma once
// Release notes as plain text: the notes' light markup is reduced to its text. Headings and bullet items
// start lines of their own, the plain lines of a paragraph are joined with a space, links keep only their
// text.

#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

// Each "[text](address)" replaced by its text; a "[" without a later "](" and ")" stays as it is.
std::string strip_links(std::string_view line);

std::string flatten_release_notes(std::string_view notes);

}  // namespace kzo::window
