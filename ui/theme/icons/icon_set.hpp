#pragma once
// Icon sets: for one of the 54 icon ids at a design size (16, 24, 32 or 48 px), one picture in SVG or PNG
// and whether it is drawn in the caller's colour. A set is built once from a list of picture files by one
// rule, the same for the built-in sets and a theme's icon folder, and never changes afterwards; it is
// shared, so a drawing that holds it keeps it alive after the registry has replaced it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kzo::ui::theme {

struct IconIdRow {
    std::string_view id;
    std::string_view label;
};
inline constexpr std::size_t kIconIdCount = 54;
// In their fixed order: the toolbar's kinds 0 to 10 are the first eleven.
std::span<const IconIdRow, kIconIdCount> icon_ids();
bool is_icon_id(std::string_view id);

inline constexpr std::array<std::uint32_t, 4> kIconSizes = {16, 24, 32, 48};

using PictureBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
PictureBytes share_bytes(std::span<const std::uint8_t> bytes);

struct IconEntry {
    PictureBytes bytes;
    bool is_png = false;
    bool symbolic = false;  // takes the caller's colour
};

struct IconKey {
    std::string id;
    std::uint32_t size = 0;
    friend bool operator==(const IconKey&, const IconKey&) = default;
};
struct IconKeyHash {
    std::size_t operator()(const IconKey& k) const noexcept {
        return std::hash<std::string>{}(k.id) * 31 + k.size;
    }
};

struct IconSet {
    std::unordered_map<IconKey, IconEntry, IconKeyHash> entries;
    // Given by the registry when the set is registered; names the set's pictures in image addresses, so a
    // set registered again under its name shows its new pictures.
    std::uint64_t generation = 0;

    const IconEntry* find(std::string_view id, std::uint32_t size) const;
};
using IconSetPtr = std::shared_ptr<const IconSet>;

struct IconFile {
    std::string name;  // "tb-stop-symbolic.svg"
    std::uint32_t size = 0;
    PictureBytes bytes;
};

// In list order: a name needs a "." (split at the last one); a stem ending "-symbolic" (at least 9 bytes)
// is one-colour and its id is the stem without it; the id must be one of icon_ids (case matters); the
// extension, in any case, "png" or "svg". An SVG is one-colour when so named or when `recolour_svgs`; a
// PNG only when so named, and then whitened. For one (id, size) a one-colour picture is never replaced by
// a full-colour one; otherwise the later file wins.
IconSet index_icon_set(std::vector<IconFile> files, bool recolour_svgs);

// Every pixel whose largest and smallest of red, green and blue differ by less than 25 becomes white, its
// alpha kept; bytes that do not decode (or re-encode) come back unchanged.
std::vector<std::uint8_t> whiten_symbolic_png(std::span<const std::uint8_t> png);

}  // namespace kzo::ui::theme
