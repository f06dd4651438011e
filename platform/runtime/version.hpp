/*
 * Holds the version and the product name as compile-time string constants.
 */
#pragma once

namespace kzo {
inline constexpr const char* kVersion = "1.0.1";
inline constexpr const char* kProductName = "Kivo Download Manager";
}  // namespace kzo
