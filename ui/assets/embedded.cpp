/*
 * Finds files by exact name with a linear scan; a fixed icon address loses its prefix and the rest
 * is looked up among the app icons, without opening a file.
 */
#include "ui/assets/embedded.hpp"

namespace kzo::ui::assets {

std::optional<std::span<const std::uint8_t>> find_file(std::span<const EmbeddedFile> files,
                                                       std::string_view name) {
    for (const EmbeddedFile& f : files)
        if (f.name == name) return f.bytes;
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> named_picture(std::string_view address) {
    if (!address.starts_with(kAppIconAddress)) return std::nullopt;
    return find_file(app_icons(), address.substr(kAppIconAddress.size()));
}

}  // namespace kzo::ui::assets
