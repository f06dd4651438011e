#pragma once
// The form in which the path tables store and compare paths.

#include <filesystem>

namespace kzo::engine {

// Absolute, then lexically normal. Compared exactly: two names that differ in case are two files here.
std::filesystem::path table_path(const std::filesystem::path& path);

}  // namespace kzo::engine
