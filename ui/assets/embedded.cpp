#include "ui/assets/embedded.hpp"

namespace kzo::ui::assets {

std::optional<std::span<const std::uint8_t>> find_file(std::span<const EmbeddedFile> files,
                                                       std::string_view name) {
    for (const EmbeddedFile& f : files)
        if (f.name == name) return f.bytes;
    return std::nullopt;
}

}  // namespace kzo::ui::assets
