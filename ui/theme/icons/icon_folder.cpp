/*
 * Turns a theme's icon folder into a registered icon set. It probes fixed file names for each size
 * and id, so other files there are never opened, and passes the accepted pictures on as one list
 * to be indexed and registered. A folder that yields nothing registers nothing, which leaves an
 * earlier set of that name in place.
 */
#include "ui/theme/icons/icon_folder.hpp"

#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "ui/theme/icons/icon_registry.hpp"
#include "ui/theme/icons/png_bytes.hpp"

namespace kzo::ui::theme {
namespace {
namespace fs = std::filesystem;

PictureBytes read_small_file(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return nullptr;
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxFolderIconBytes) return nullptr;
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    // The size is checked again after reading, because the file may have grown since file_size was
    // asked.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                             std::istreambuf_iterator<char>());
    if (in.bad() || bytes->size() > kMaxFolderIconBytes) return nullptr;
    return bytes;
}

// The limit is inclusive: 1024 by 1024 passes, 1025 by 16 does not.
bool acceptable_png(const std::vector<std::uint8_t>& bytes) {
    const auto size = png_size(bytes);
    return !size || (size->first <= kMaxFolderPngSide && size->second <= kMaxFolderPngSide);
}

}  // namespace

std::vector<IconFile> read_icon_folder(const fs::path& folder) {
    std::vector<IconFile> found;
    for (std::uint32_t size : kIconSizes) {
        const fs::path dir = folder / std::to_string(size);
        for (const IconIdRow& row : icon_ids()) {
            const std::string id(row.id);
            bool symbolic_found = false;
            // The order is a rule. Symbolic names come first so the flag is set before plain ones
            // are considered, and as later files win in index_icon_set, a PNG beats an SVG of the
            // same kind.
            for (const char* suffix : {"-symbolic.svg", "-symbolic.png", ".svg", ".png"}) {
                const std::string name = id + suffix;
                const bool plain = name.find("-symbolic.") == std::string::npos;
                if (plain && symbolic_found) continue;
                auto bytes = read_small_file(dir / name);
                if (!bytes) continue;
                if (name.ends_with(".png") && !acceptable_png(*bytes)) continue;
                symbolic_found = symbolic_found || !plain;
                found.push_back({name, size, std::move(bytes)});
            }
        }
    }
    return found;
}

bool load_icon_folder(const std::string& set_name, const fs::path& folder, bool mono) {
    auto found = read_icon_folder(folder);
    if (found.empty()) return false;
    register_icon_set(set_name, index_icon_set(std::move(found), mono));
    return true;
}

}  // namespace kzo::ui::theme
