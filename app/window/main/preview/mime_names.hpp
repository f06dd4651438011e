#pragma once
// The desktop's name of a file type from shared-mime-info: the type by the name's glob patterns, then the
// type's comment in the interface language (an interface code: "de", "pt-br", "zh-hans"), else its English
// one. Read once per process; none when the database is missing or knows no type.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

std::optional<std::string> mime_type_name(std::string_view file_name, std::string_view language);
// The same over a database folder of one's own (a test's).
std::optional<std::string> mime_type_name_in(const std::filesystem::path& mime_folder,
                                             std::string_view file_name, std::string_view language = "en");

}  // namespace kzo::window
