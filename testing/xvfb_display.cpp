#include "testing/xvfb_display.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/runtime/process.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::testing {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// What the reader threads of Xvfb's output hand over: the display number (the first line that is only
// digits on standard output, written by -displayfd) and the rest for error messages.
struct StartupLines {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::string> number;
    std::string log;
};

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

platform::ProcessSpec client_spec(const std::string& display, std::string program,
                                  std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.program = std::move(program);
    spec.args = std::move(args);
    spec.environment.push_back({"DISPLAY", display});
    spec.time_limit = milliseconds(20000);
    return spec;
}

}  // namespace

std::string xvfb_missing_reason(bool window_manager) {
    if (!find_program("Xvfb")) return "Xvfb is not installed (package xvfb)";
    if (window_manager && !find_program("openbox")) return "openbox is not installed (package openbox)";
    return {};
}

struct XvfbDisplay::State {
    std::string name;
    std::optional<TempDir> home;  // openbox's configuration and cache folders, so it never writes to ours
    std::optional<platform::Process> server;
    std::optional<platform::Process> window_manager;
};

XvfbDisplay::XvfbDisplay(std::unique_ptr<State> state) : state_(std::move(state)) {}
XvfbDisplay::XvfbDisplay(XvfbDisplay&& other) noexcept = default;

XvfbDisplay& XvfbDisplay::operator=(XvfbDisplay&& other) noexcept {
    if (this != &other) {
        stop();
        state_ = std::move(other.state_);
    }
    return *this;
}

XvfbDisplay::~XvfbDisplay() {
    stop();
}

void XvfbDisplay::stop() {
    if (!state_) return;
    // The client first: a window manager that loses its server mid-way only makes noise.
    if (state_->window_manager) {
        state_->window_manager->terminate();
        (void)state_->window_manager->wait();
        state_->window_manager.reset();
    }
    if (state_->server) {
        state_->server->terminate();
        (void)state_->server->wait();
        state_->server.reset();
    }
}

const std::string& XvfbDisplay::name() const {
    return state_->name;
}

bool XvfbDisplay::has_window_manager() const {
    return state_ && state_->window_manager.has_value();
}

namespace {

// Xvfb on the first free display number, its output handed to `lines`.
platform::IoResult<platform::Process> start_xvfb(const XvfbOptions& options,
                                                 std::shared_ptr<StartupLines> lines) {
    platform::ProcessSpec spec;
    spec.program = "Xvfb";
    // -displayfd 1: Xvfb takes the first free number and writes it on standard output once it accepts
    // clients. -noreset keeps resources (Xft.dpi) when the last client goes. -ardelay: a key a test presses
    // is never repeated by the server, however long a loaded machine holds xdotool between press and release.
    spec.args = {"-displayfd",
                 "1",
                 "-screen",
                 "0",
                 std::to_string(options.width) + "x" + std::to_string(options.height) + "x24",
                 "-nolisten",
                 "tcp",
                 "-noreset",
                 "-ardelay",
                 "30000"};
    platform::ProcessLines on_lines;
    on_lines.on_stdout_line = [lines](std::string_view line) {
        std::lock_guard lock(lines->mutex);
        if (!lines->number && all_digits(line)) {
            lines->number = std::string(line);
            lines->cv.notify_all();
        } else {
            lines->log.append(line).append("\n");
        }
    };
    on_lines.on_stderr_line = [lines](std::string_view line) {
        std::lock_guard lock(lines->mutex);
        lines->log.append(line).append("\n");
    };
    return platform::Process::start(spec, on_lines);
}

// The display's name (":7") once Xvfb names its number.
std::expected<std::string, std::string> wait_for_display_name(StartupLines& lines, platform::Process& server,
                                                              steady_clock::time_point until) {
    std::unique_lock lock(lines.mutex);
    while (!lines.number) {
        if (steady_clock::now() >= until)
            return std::unexpected("Xvfb named no display in time:\n" + lines.log);
        lines.cv.wait_for(lock, milliseconds(50));
        if (!lines.number && server.wait_for(milliseconds(0))) {
            return std::unexpected("Xvfb ended before it named a display:\n" + lines.log);
        }
    }
    return ":" + *lines.number;
}

// openbox on the display, its configuration and cache folders under `home`.
platform::IoResult<platform::Process> start_openbox(const std::string& display,
                                                    const std::filesystem::path& home) {
    platform::ProcessSpec wm;
    wm.program = "openbox";
    wm.args = {"--sm-disable"};
    wm.environment = {{"DISPLAY", display},
                      {"HOME", home.string()},
                      {"XDG_CONFIG_HOME", (home / "config").string()},
                      {"XDG_CACHE_HOME", (home / "cache").string()},
                      {"XDG_DATA_HOME", (home / "data").string()}};
    wm.stdout_mode = platform::OutputMode::Discard;
    wm.stderr_mode = platform::OutputMode::Discard;
    return platform::Process::start(wm);
}

// Polls `done` until it holds; an error when openbox ends or the limit passes first.
template <class Done>
std::expected<void, std::string> wait_while_openbox_runs(platform::Process& wm, Done&& done,
                                                         steady_clock::time_point limit) {
    for (;;) {
        if (done()) return {};
        if (wm.wait_for(milliseconds(0))) {
            return std::unexpected(std::string("openbox ended before it managed the display"));
        }
        if (steady_clock::now() >= limit) {
            return std::unexpected(std::string("openbox did not manage the display in time"));
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
}

// It names itself on the root window early, before it has read its fonts and theme; a window mapped in
// between is never managed (with a cold font cache that lasts seconds). So it is ready only once it has
// managed a probe window of ours.
std::expected<void, std::string> wait_until_openbox_manages(const XvfbDisplay& display, platform::Process& wm,
                                                            steady_clock::time_point until,
                                                            std::chrono::milliseconds start_limit) {
    auto named = wait_while_openbox_runs(
        wm,
        [&] {
            auto out = display.run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            return out && out->find("window id") != std::string::npos;
        },
        until);
    if (!named) return std::unexpected(named.error());

    const std::string probe_name = "kzo-wm-probe";
    // Without a font cache openbox scans every font first: a minute on some machines.
    const auto manage_until =
        steady_clock::now() + std::max<steady_clock::duration>(start_limit, std::chrono::minutes(2));
    auto probe_windows = [&] { return display.run("xdotool", {"search", "--classname", probe_name}); };
    auto probe_managed = [&] {
        auto ids = probe_windows();
        if (!ids) return false;
        std::istringstream in(*ids);
        for (std::string id; in >> id;) {
            auto wm_state = display.run("xprop", {"-id", id, "WM_STATE"});
            if (wm_state && wm_state->find("Normal") != std::string::npos) return true;
        }
        return false;
    };
    // A probe mapped while openbox was still starting is never managed either, so an unanswered probe
    // gives way to a new one.
    for (;;) {
        auto probe =
            platform::Process::start(client_spec(display.name(), "xmessage", {"-name", probe_name, "probe"}));
        if (!probe) return std::unexpected("cannot start xmessage: " + probe.error().text);
        const auto attempt_until = std::min(manage_until, steady_clock::now() + std::chrono::seconds(3));
        auto managed = wait_while_openbox_runs(wm, probe_managed, attempt_until);
        probe->kill();
        (void)probe->wait();
        // Gone again before the next probe, or before a test looks for its own windows.
        auto gone = wait_while_openbox_runs(
            wm, [&] { return !probe_windows(); }, manage_until);
        if (!gone) return std::unexpected(gone.error());
        if (managed) return {};
        if (steady_clock::now() >= manage_until) return std::unexpected(managed.error());
    }
}

}  // namespace

std::expected<XvfbDisplay, std::string> XvfbDisplay::start(XvfbOptions options) {
    if (std::string why = xvfb_missing_reason(options.window_manager); !why.empty())
        return std::unexpected(why);
    auto state = std::make_unique<State>();
    auto lines = std::make_shared<StartupLines>();
    auto server = start_xvfb(options, lines);
    if (!server) return std::unexpected("cannot start Xvfb: " + server.error().text);
    state->server.emplace(std::move(*server));

    const auto until = steady_clock::now() + options.start_limit;
    auto name = wait_for_display_name(*lines, *state->server, until);
    if (!name) return std::unexpected(name.error());
    state->name = std::move(*name);
    XvfbDisplay display(std::move(state));
    if (!options.window_manager) return display;

    display.state_->home.emplace("openbox");
    auto started = start_openbox(display.name(), display.state_->home->path());
    if (!started) return std::unexpected("cannot start openbox: " + started.error().text);
    display.state_->window_manager.emplace(std::move(*started));
    auto managing =
        wait_until_openbox_manages(display, *display.state_->window_manager, until, options.start_limit);
    if (!managing) return std::unexpected(managing.error());
    return display;
}

std::expected<std::string, std::string> XvfbDisplay::run(std::string_view program,
                                                         std::vector<std::string> args,
                                                         std::optional<std::string> input) const {
    auto spec = client_spec(name(), std::string(program), std::move(args));
    spec.stdin_data = std::move(input);
    auto result = platform::run_process(spec);
    if (!result) return std::unexpected("cannot run " + std::string(program) + ": " + result.error().text);
    if (!result->succeeded()) {
        std::string why = std::string(program) + (result->timed_out ? " timed out" : " failed");
        if (result->exit_code) why += " with status " + std::to_string(*result->exit_code);
        return std::unexpected(why + ": " + result->err);
    }
    return std::move(result->out);
}

XvfbDisplay::ProcessDisplay::ProcessDisplay(const std::string& name) {
    if (const char* old = std::getenv("DISPLAY")) previous_ = old;
    ::setenv("DISPLAY", name.c_str(), 1);
}

XvfbDisplay::ProcessDisplay::~ProcessDisplay() {
    if (previous_) {
        ::setenv("DISPLAY", previous_->c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
}

}  // namespace kzo::testing
