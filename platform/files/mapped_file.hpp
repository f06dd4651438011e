#pragma once
// A file read through a read-only mapping, for readers that pass over a large file once: the pages already
// read can be handed back, so the reader's memory stays small whatever the file's size.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/files/io_error.hpp"

namespace kzo::platform {

class MappedFile {
  public:
    // A regular file of at most `limit` bytes, opened and refused as `open_regular_file` does.
    static IoResult<MappedFile> open(const std::filesystem::path& path, std::uint64_t limit = UINT64_MAX);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {data_, size_}; }
    // The pages wholly before `offset` leave this process's memory; reading them again reads the file again.
    void release_before(std::size_t offset);
    // The same for the pages wholly inside [from, to); safe beside readers of other parts of the file.
    void release_range(std::size_t from, std::size_t to);

  private:
    MappedFile(const char* data, std::size_t size) : data_(data), size_(size) {}
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kzo::platform
