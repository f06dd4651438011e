/*
 * Holds a font's bytes either in memory of its own or as a file mapping, and picks between the two
 * by the file's path. Both constructors end with the same pointer and length, so readers need not
 * know which storage is behind them.
 */
#include "ui/core/text/font_blob.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <utility>

#include "platform/files/fs_helpers.hpp"

namespace kzo::ui {

FontBlob::FontBlob(std::vector<std::byte> bytes) : owned_(std::move(bytes)) {
    // Taken from the member after the move, since the pointer must refer to the storage this
    // object keeps.
    data_ = owned_.data();
    size_ = owned_.size();
}

FontBlob::FontBlob(platform::MappedFile mapped) : mapped_(std::move(mapped)) {
    const auto bytes = mapped_->bytes();
    data_ = reinterpret_cast<const std::byte*>(bytes.data());
    size_ = bytes.size();
    // A face jumps between its tables: read-ahead would only bring in pages no glyph asks for.
    if (size_ > 0) ::madvise(const_cast<char*>(bytes.data()), size_, MADV_RANDOM);
}

bool font_file_mapped(const std::filesystem::path& file) {
    const auto normal = file.lexically_normal();
    if (!normal.is_absolute()) return false;
    // The first element of an absolute path is the root, so the second is compared:
    // "/usr/../home/a.ttf" normalises to "/home/a.ttf" and is read, not mapped.
    const auto first = std::next(normal.begin());
    return first != normal.end() && *first == "usr";
}

std::expected<FontBytesRef, platform::IoError> font_bytes_from_file(const std::filesystem::path& file) {
    if (font_file_mapped(file)) {
        auto mapped = platform::MappedFile::open(file);
        if (!mapped) return std::unexpected(mapped.error());
        return std::make_shared<const FontBlob>(std::move(*mapped));
    }
    auto text = platform::read_file(file);
    if (!text) return std::unexpected(text.error());
    std::vector<std::byte> bytes(text->size());
    std::transform(text->begin(), text->end(), bytes.begin(),
                   [](char c) { return static_cast<std::byte>(c); });
    return std::make_shared<const FontBlob>(std::move(bytes));
}

}  // namespace kzo::ui
