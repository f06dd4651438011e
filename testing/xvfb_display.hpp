#pragma once
// A private X display for window tests: Xvfb on a free display number (it picks one itself and reports it
// through -displayfd), optionally openbox on it as the window manager, and X clients (xdotool, xprop, xrdb,
// xwininfo) run against it. Stopping it, or the object going, ends both servers.
//
// Tests skip with a reason when Xvfb or openbox is missing:
//   KZO_SKIP_WITHOUT_XVFB(true);  // true: a window manager is needed too

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/installed.hpp"

namespace kzo::testing {

struct XvfbOptions {
    int width = 1280;
    int height = 800;
    // openbox on the display, started and found ready (it names itself on the root window) before start()
    // returns.
    bool window_manager = true;
    std::chrono::milliseconds start_limit{15000};
};

// Why a display cannot be had here ("Xvfb is not installed ..."); empty when it can.
std::string xvfb_missing_reason(bool window_manager);

class XvfbDisplay {
  public:
    static std::expected<XvfbDisplay, std::string> start(XvfbOptions options = {});

    XvfbDisplay(XvfbDisplay&& other) noexcept;
    XvfbDisplay& operator=(XvfbDisplay&& other) noexcept;
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    ~XvfbDisplay();

    // The window manager first, then the server. Safe to call again.
    void stop();

    // ":7"
    const std::string& name() const;
    bool has_window_manager() const;

    // Runs an X client on this display, found on PATH, with `input` on its standard input; its standard
    // output, or what went wrong (with its standard error) when it could not run or did not exit with 0.
    std::expected<std::string, std::string> run(std::string_view program, std::vector<std::string> args,
                                                std::optional<std::string> input = {}) const;

    // Points DISPLAY of this process at the display until the guard goes (libraries such as GLFW read no
    // other setting), then puts back what was there.
    class ProcessDisplay {
      public:
        explicit ProcessDisplay(const std::string& name);
        ProcessDisplay(const ProcessDisplay&) = delete;
        ProcessDisplay& operator=(const ProcessDisplay&) = delete;
        ~ProcessDisplay();

      private:
        std::optional<std::string> previous_;
    };
    ProcessDisplay use_in_process() const { return ProcessDisplay(name()); }

  private:
    struct State;
    explicit XvfbDisplay(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kzo::testing

// Skips the test with the reason unless Xvfb (and, when `with_window_manager`, openbox) can be run.
#define KZO_SKIP_WITHOUT_XVFB(with_window_manager)                                                    \
    if (const std::string kzo_xvfb_reason = ::kzo::testing::xvfb_missing_reason(with_window_manager); \
        kzo_xvfb_reason.empty()) {                                                                    \
    } else                                                                                            \
        KZO_SKIP_MISSING() << kzo_xvfb_reason
