#pragma once
// A lost graphics device: the reset of a robust OpenGL context. The first loss only restarts the program
// with the same renderer; a second within 600 seconds also records "lost-twice" for the renderer that
// ran, so the new copy takes the next one. The restart starts the program again with "/updated", detached
// and without KZO_RENDERER, runs the last steps before exit once, and ends at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/desktop/renderer_failures.hpp"
#include "platform/runtime/process.hpp"

namespace kzo::app {

inline constexpr std::uint64_t kLostAgainWithin = 600;  // seconds

// The time in a lost-device file; none when it is missing or does not read as a decimal number.
std::optional<std::uint64_t> read_lost_time(const std::filesystem::path& path);

// Records the loss at `now` in `data` (none: nothing is read or written); true when it was the second
// within the window and the renderer's failure was recorded.
bool note_context_lost(const std::optional<std::filesystem::path>& data, RendererKind running,
                       std::uint64_t now, std::string_view reason);

// The start of the new copy: the program with "/updated" and our environment without KZO_RENDERER; a copy
// started to draw with another renderer carries it in KZO_RESTARTED_FOR ("opengl" or "llvmpipe").
platform::ProcessSpec relaunch_command(const std::filesystem::path& program,
                                       std::optional<RendererKind> draw_with = std::nullopt);

// The renderer this copy was started again to draw with, read once and taken out of the environment so
// that a program this copy starts does not inherit it.
std::optional<RendererKind> restarted_for();

// The window saw its context reset: note it, start again, end. Does not return.
[[noreturn]] void handle_context_lost(RendererKind running, std::string_view reason);
[[noreturn]] void relaunch_with_renderer(std::string_view reason);
// A start with `next` instead of the renderer that failed: once per failure, so a copy that was itself
// started again for a renderer does not start again but ends, saying why. Does not return.
[[noreturn]] void switch_renderer(std::string_view reason, RendererKind next);

// The crash monitor's "closing" message and the log flush, set by the program's start.
void set_exit_hooks(std::function<void()> tell_crash_monitor, std::function<void()> flush_logs);
// Runs the hooks once per process, whichever path comes first.
void prepare_exit();

// Ends another process at once (SIGKILL); nothing when it cannot.
void terminate_process(int pid);

}  // namespace kzo::app
