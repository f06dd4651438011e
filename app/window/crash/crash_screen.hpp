#pragma once
// The crash window's content, drawn in the crash monitor without the program's core: what happened, a box
// for what the user was doing, the whole report, a status line over the report worker's progress (or the
// two links that ask it to look for a known issue or fetch symbols), the dump's check box and five buttons:
// Send on GitHub (or open the known issue), Copy report, Open folder, (End and) restart, Close. Nothing is
// sent by the program: Send opens the filled-in form in the browser.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "crash/monitor/report_screen.hpp"
#include "crash/monitor/report_worker.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr float kCrashWidth = 620;   // pt
inline constexpr float kCrashHeight = 540;  // pt

// What the screen does outside itself; the window fills them with the desktop's, tests with recorders.
struct CrashScreenActions {
    std::function<bool(std::uint32_t pid)> running;
    std::function<void(Context& ctx, std::string text)> copy;
    std::function<void(const std::string& address)> open_address;
    std::function<void(const std::filesystem::path& file)> show_in_folder;
    // Ends the program first when `end` is set, then starts it again.
    std::function<void(std::uint32_t pid, bool end)> restart;
};

struct CrashScreenState {
    std::uint32_t pid = 0;
    crash::ScreenEvent event = crash::ScreenEvent::Ended;
    std::string what;
    std::optional<std::string> notice;
    std::shared_ptr<crash::ReportWork> work;
    bool attach_dump = false;
    bool recovered = false;
    std::string repository;  // the repository's page, the form's base
    CrashScreenActions actions;
};

enum class CrashOutcome : std::uint8_t { KeepOpen, Close };

// One frame of the content at `origin`, 620 x 540 points.
CrashOutcome crash_dialog(CrashScreenState& state, Ui& ui, Vec2 origin);

// The whole native window: the dialog host with the screen as its body; true when the window is to close.
bool crash_report_frame(CrashScreenState& state, Ui& root);

}  // namespace kzo::window
