#pragma once
// A font's bytes as FreeType and the font checks read them: a copy of its own, or a system font file mapped
// read-only. A mapped face costs only the pages of the tables it reads, and they are the page cache's clean
// pages, shared with every other program using the font; a 19 MB collection drawn in one script stays a few
// hundred KB. Immutable once made; shared between threads through `FontBytesRef`.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/files/io_error.hpp"
#include "platform/files/mapped_file.hpp"

namespace kzo::ui {

class FontBlob {
  public:
    explicit FontBlob(std::vector<std::byte> bytes);
    explicit FontBlob(platform::MappedFile mapped);
    FontBlob(const FontBlob&) = delete;
    FontBlob& operator=(const FontBlob&) = delete;

    const std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::byte* begin() const { return data_; }
    const std::byte* end() const { return data_ + size_; }
    bool mapped() const { return mapped_.has_value(); }

  private:
    std::vector<std::byte> owned_;
    std::optional<platform::MappedFile> mapped_;
    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

using FontBytesRef = std::shared_ptr<const FontBlob>;

// Whether a file is mapped rather than read: one under /usr belongs to the package manager, which replaces a
// file by renaming a new one over it, so a mapping keeps the old file whole. Any other file (one the user
// chose or installed, a test's) may be rewritten in place, which would pull pages from under a mapping.
bool font_file_mapped(const std::filesystem::path& file);

// The file's bytes, mapped or read by that rule.
std::expected<FontBytesRef, platform::IoError> font_bytes_from_file(const std::filesystem::path& file);

}  // namespace kzo::ui
