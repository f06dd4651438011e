#include "app/core/view/list/text_order.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "app/core/view/list/list_view.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {
namespace {

// Sixteen bytes of a text from some depth, big-endian: integer order is byte order.
struct TextKey {
    std::array<std::uint64_t, 2> head{};
    std::uint32_t position = 0;
    std::uint32_t left = 0;  // the text's length from that depth
};

std::uint64_t big_endian(const char* bytes) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, bytes, 8);
    return std::endian::native == std::endian::little ? std::byteswap(bits) : bits;
}

// How many bytes every text begins with (a list's folders all start the same).
std::size_t shared_start(const LoweredColumn& keys) {
    if (keys.ends.empty()) return 0;
    const std::string_view first = keys.at(0);
    std::size_t shared = first.size();
    for (std::size_t p = 1; p < keys.ends.size() && shared > 0; ++p) {
        const std::string_view text = keys.at(p);
        const std::size_t most = std::min(shared, text.size());
        std::size_t same = 0;
        while (same < most && text[same] == first[same]) ++same;
        shared = same;
    }
    return shared;
}

void pack(TextKey& key, std::string_view text, std::size_t depth) {
    const std::string_view rest = depth < text.size() ? text.substr(depth) : std::string_view{};
    // Copied whole and read big-endian: a byte at a time was a third of the keys' making.
    std::array<char, 16> head{};
    if (!rest.empty()) std::memcpy(head.data(), rest.data(), std::min(rest.size(), head.size()));
    key.head = {big_endian(head.data()), big_endian(head.data() + 8)};
    key.left = static_cast<std::uint32_t>(std::min<std::size_t>(rest.size(), UINT32_MAX));
}

// -1, 0 or 1 as the texts compare at this depth; 0 also for two texts whose sixteen bytes agree and go on,
// which the next depth tells apart. A text that is the start of a longer one comes first. Word by word: most
// comparisons end in the first eight bytes, and the array's own comparison calls memcmp.
int compare_at_depth(const TextKey& a, const TextKey& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0] ? -1 : 1;
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1] ? -1 : 1;
    if (a.left > 16 && b.left > 16) return 0;
    return a.left == b.left ? 0 : (a.left < b.left ? -1 : 1);
}

// Sorted sixteen bytes at a time: the keys that agree on theirs and go on (one folder's downloads, one
// word's names) are sorted again on their next sixteen, so no comparison reads whole texts.
void sort_keys(std::vector<TextKey>& packed, const LoweredColumn& keys, std::size_t skip, bool ascending) {
    struct Range {
        std::size_t begin, end, depth;
    };
    const int sign = ascending ? 1 : -1;
    const auto before = [sign](const TextKey& a, const TextKey& b) {
        const int c = sign * compare_at_depth(a, b);
        return c < 0 || (c == 0 && a.position < b.position);
    };
    std::vector<Range> todo{{0, packed.size(), skip}};
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        const auto first = packed.begin() + static_cast<std::ptrdiff_t>(r.begin);
        if (r.depth != skip)
            for (auto it = first; it != packed.begin() + static_cast<std::ptrdiff_t>(r.end); ++it)
                pack(*it, keys.at(it->position), r.depth);
        std::sort(first, packed.begin() + static_cast<std::ptrdiff_t>(r.end), before);
        for (std::size_t i = r.begin; i < r.end;) {
            std::size_t j = i + 1;
            while (j < r.end && packed[i].left > 16 && compare_at_depth(packed[i], packed[j]) == 0) ++j;
            if (j - i > 1) todo.push_back({i, j, r.depth + 16});
            i = j;
        }
    }
}

}  // namespace

std::optional<std::string_view> sort_text(const model::Item& item, std::size_t column, std::string& scratch) {
    switch (column) {
        case kFileNameColumn:
            return item.file_name;
        case kDescriptionColumn:
            return item.description;
        case kSaveToColumn:
            scratch = platform::lossy_utf8(item.dest.native());
            return scratch;
        default:
            return std::nullopt;
    }
}

bool sorts_by_text(std::size_t column) {
    return column == kFileNameColumn || column == kDescriptionColumn || column == kSaveToColumn;
}

LoweredColumn text_sort_keys(std::span<const model::Item> items, std::size_t column) {
    std::string scratch;
    return lowered_column(items.size(),
                          [&](std::size_t p, std::string& out) {
                              if (const auto text = sort_text(items[p], column, scratch)) out += *text;
                          })
        .value_or(LoweredColumn{});
}

std::vector<std::uint32_t> text_order(const LoweredColumn& keys, bool ascending) {
    const std::size_t skip = shared_start(keys);
    std::vector<TextKey> packed(keys.ends.size());
    for (std::size_t p = 0; p < packed.size(); ++p) {
        packed[p].position = static_cast<std::uint32_t>(p);
        pack(packed[p], keys.at(p), skip);
    }
    sort_keys(packed, keys, skip, ascending);
    std::vector<std::uint32_t> order;
    order.reserve(packed.size());
    for (const TextKey& key : packed) order.push_back(key.position);
    return order;
}

std::vector<std::uint32_t> turned_order(std::span<const std::uint32_t> order, const LoweredColumn& keys) {
    std::vector<std::uint32_t> turned(order.rbegin(), order.rend());
    // A run of equal texts came out in reverse list order: put it back.
    for (std::size_t i = 0; i < turned.size();) {
        std::size_t j = i + 1;
        while (j < turned.size() && keys.at(turned[j]) == keys.at(turned[i])) ++j;
        std::reverse(turned.begin() + static_cast<std::ptrdiff_t>(i),
                     turned.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    return turned;
}

}  // namespace kzo::app
