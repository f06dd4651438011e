#pragma once
// The renderers the window can draw with and a renderer's failure as the next start remembers it.

#include <cstdint>
#include <optional>
#include <string>

namespace kzo::app {

// 0 and 1 belong to another system's renderers and never occur here; 255 stands for none.
enum class RendererKind : std::uint8_t { Direct3D = 0, Warp = 1, OpenGl = 2, Llvmpipe = 3 };
inline constexpr std::uint8_t kNoRenderer = 255;

enum class FailureKind : std::uint8_t {
    NoAdapter,
    NoFirstFrame,
    EndedEarly,
    LostTwice,
    TooOld,
    FrozeInDriver,
    CrashedInDriver,
    Other,
};
inline constexpr std::uint8_t kNoFailure = 255;

struct RendererFailure {
    std::optional<std::uint64_t> drew;
    std::string reason;
    std::optional<std::string> adapter;
    std::optional<std::string> driver;
    std::optional<std::string> drivers;
    std::uint64_t when = 0;
    std::uint32_t tries = 1;
    bool login = false;
    FailureKind kind = FailureKind::Other;
    bool operator==(const RendererFailure&) const = default;
};

}  // namespace kzo::app
