/*
 * Answers whether a file is missing and makes paths absolute, taking file-system errors as error
 * codes instead of exceptions.
 */
#include "app/core/intake/panel_files.hpp"

#include <system_error>

namespace kzo::app {

bool file_unavailable(std::optional<bool> cached, const std::filesystem::path& file) {
    if (cached) return !*cached;
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // An error counts as unavailable too, not only a missing file.
    return ec || !std::filesystem::exists(status);
}

std::filesystem::path absolute_or_given(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path out = std::filesystem::absolute(file, ec);
    return ec ? file : out;
}

}  // namespace kzo::app
