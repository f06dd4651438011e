#pragma once
// A remote ZIP's table of contents as the range reader lists it, apart from the reader: the link intake and
// the window's ZIP picker keep and show listings and never open an HTTP client of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extract/zip_directory.hpp"

namespace kzo::extract {

struct ZipListing {
    std::vector<ZipEntry> entries;
    std::uint64_t skipped = 0;
    std::uint64_t archive_size = 0;
    std::optional<std::string> validator;
};

}  // namespace kzo::extract
