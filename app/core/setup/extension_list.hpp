#pragma once
// The file types a category takes, typed by the user as they like ("*.iso, .img;zip"), put into the one form
// the category keeps: bare extensions in their order, case kept, single spaces between them. Nothing fails:
// a text with no extension in it gives an empty text.

#include <string>
#include <string_view>

namespace kzo::app {

// Split at Unicode white space, "," and ";"; each piece loses its leading "*." (repeatedly), then its
// leading "."; empty pieces are dropped.
std::string normalise_extension_list(std::string_view typed);

}  // namespace kzo::app
