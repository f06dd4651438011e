#pragma once
// The real window program under a private Xvfb with openbox: a home and data folder of its own, the test
// mode (KZO_OFFSCREEN=1) with the windows' access trees written to a dump folder, and the X tools to look at
// its windows; the list file a start finds, and what the test-mode dumps say (and where their nodes lie, for
// clicks on the real window).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_display.hpp"

namespace kzo::window::start_testing {

inline constexpr const char* kTitle = "Kivo Download Manager 1.0.1";
inline constexpr const char* kAddUrlTitle = "Enter new address to download";
inline constexpr const char* kOptionsTitle = "Kivo Download Manager Configuration";

// The list file a start finds in `data`, with these settings, downloads and queues: a returning user's, who
// answered the first start's questions (the welcome window and the extension offer stay closed).
inline void write_list(const std::filesystem::path& data, const model::Settings& settings,
                       const std::vector<model::Item>& items = {},
                       const std::vector<model::Queue>& queues = {}) {
    std::filesystem::create_directories(data);
    model::Settings returning = settings;
    returning.language_asked = true;
    returning.helpers_asked = true;
    returning.extension_never_ask = true;  // and said no more to the browser extension offer
    model::ListView view;
    view.next_id = items.size() + 1;
    view.settings = &returning;
    view.queues = &queues;
    for (const model::Item& item : items) view.items.push_back(&item);
    auto text = model::write_list_file(view);
    ASSERT_TRUE(text);
    ASSERT_TRUE(platform::write_text_file(data / "downloads.json", *text));
}

// The line of a dump that names `text` (the first one); empty when there is none.
inline std::string line_with(const std::string& dump, std::string_view text) {
    const auto at = dump.find(text);
    if (at == std::string::npos) return {};
    const auto begin = dump.rfind('\n', at);
    const auto end = dump.find('\n', at);
    return dump.substr(begin == std::string::npos ? 0 : begin + 1,
                       end == std::string::npos ? std::string::npos : end - (begin + 1));
}

// A request whose `show` names a window, as the browser host sends it.
inline void send_show(const std::filesystem::path& endpoint_file, std::string name) {
    ipc::IpcRequest request;
    request.show = std::move(name);
    ipc::ClientOptions options;
    options.endpoint_file = endpoint_file;
    auto answer = ipc::send_ipc_request(request, std::nullopt, options);
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().text);
}

// A finished download of `file` (already written), from an address on loopback that names it.
inline model::Item finished_download(std::uint64_t id, const std::filesystem::path& file) {
    model::Item item;
    item.id = id;
    item.file_name = file.filename().string();
    item.url = "http://127.0.0.1:9/";
    for (const char c : item.file_name) item.url += c == ' ' ? std::string("%20") : std::string(1, c);
    item.dest = file;
    item.size = std::filesystem::file_size(file);
    item.downloaded = *item.size;
    item.status = model::DownloadStatus::Complete;
    return item;
}

inline bool exited_with(const kzo::testing::ServerProcess& p, int code) {
    const auto status = p.wait_status();
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// Where X shows a window's inside on the screen, and its size.
struct WindowGeometry {
    int x = -1, y = -1, width = -1, height = -1;
};

class WindowProgram : public ::testing::Test {
  protected:
    WindowProgram() : home("window-program") {}

    void SetUp() override {
        KZO_SKIP_WITHOUT_XVFB(true);
        auto d = kzo::testing::XvfbDisplay::start({.window_manager = true});
        ASSERT_TRUE(d) << d.error();
        display.emplace(std::move(*d));
        std::filesystem::create_directories(dump);
        std::filesystem::create_directories(downloads);
    }

    // The program started on a display that is not there: it ends before any window opens.
    platform::IoResult<platform::ProcessResult> run_without_a_display() const {
        platform::ProcessSpec spec;
        spec.program = kzo::testing::kProgram;
        spec.clean_environment = true;
        spec.environment = kzo::testing::env_changes(environment(false, {"DISPLAY=:4999"}));
        spec.time_limit = std::chrono::seconds(60);
        return platform::run_process(spec);
    }

    std::vector<std::string> environment(bool offscreen, const std::vector<std::string>& extra) const {
        std::vector<std::string> env = kzo::testing::environment_in(home.path());
        std::erase_if(env, [](const std::string& e) { return e.starts_with("DISPLAY="); });
        env.push_back("DISPLAY=" + display->name());
        env.push_back("KZO_DATA_DIR=" + data.string());
        if (offscreen) {
            env.push_back("KZO_OFFSCREEN=1");
            env.push_back("KZO_OFFSCREEN_AT=0,0");
            env.push_back("KZO_TEST_UI_DUMP=" + dump.string());
        }
        // What the test gives replaces what this process has.
        for (const std::string& e : extra) {
            const std::string name = e.substr(0, e.find('=') + 1);
            std::erase_if(env, [&](const std::string& have) { return have.starts_with(name); });
        }
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    // The program started as the running instance.
    std::expected<kzo::testing::ServerProcess, std::string> start(std::vector<std::string> args = {},
                                                                  std::vector<std::string> extra_env = {},
                                                                  bool offscreen = true) {
        // Without a list of the test's own, a returning user's empty one, unless the first start is tried.
        if (!fresh_first_start && !std::filesystem::exists(data / "downloads.json")) {
            write_list(data, model::default_settings());
            if (::testing::Test::HasFatalFailure()) return std::unexpected("the list could not be written");
        }
        kzo::testing::ServerSpec spec;
        spec.argv = {kzo::testing::kProgram};
        spec.argv.insert(spec.argv.end(), args.begin(), args.end());
        spec.env = environment(offscreen, extra_env);
        spec.stop_grace = std::chrono::seconds(20);
        return kzo::testing::ServerProcess::start(std::move(spec));
    }

    // A second start of the program (or the command line with "--cli" style arguments of its own program).
    platform::ProcessResult run(const std::string& program, std::vector<std::string> args) {
        platform::ProcessSpec spec;
        spec.program = program;
        spec.args = std::move(args);
        spec.clean_environment = true;
        spec.environment = kzo::testing::env_changes(environment(true, {}));
        spec.time_limit = std::chrono::seconds(60);
        auto result = platform::run_process(spec);
        EXPECT_TRUE(result) << (result ? "" : result.error().text);
        return result ? *result : platform::ProcessResult{};
    }

    // The X ids of windows titled `title` (only the mapped ones when `visible`).
    std::vector<std::string> windows_titled(const std::string& title, bool visible = false) const {
        std::vector<std::string> args = {"search"};
        if (visible) args.push_back("--onlyvisible");
        args.insert(args.end(), {"--name", "^" + title + "$"});
        auto out = display->run("xdotool", args);
        std::vector<std::string> ids;
        if (!out) return ids;
        std::size_t start = 0;
        while (start < out->size()) {
            std::size_t end = out->find('\n', start);
            if (end == std::string::npos) end = out->size();
            if (end > start) ids.push_back(out->substr(start, end - start));
            start = end + 1;
        }
        return ids;
    }

    bool wait_for_window(const std::string& title = kTitle, bool visible = false,
                         std::chrono::seconds limit = std::chrono::seconds(60)) {
        return kzo::testing::eventually([&] { return !windows_titled(title, visible).empty(); }, limit,
                                        std::chrono::milliseconds(100));
    }

    // Ctrl+N on the main window, the File menu's "Add new download": a key typed through XTEST can be lost
    // while the window manager is busy, so it is typed again until the Add URL window is there.
    bool open_add_url() {
        const std::string main_id = windows_titled(kTitle).front();
        for (int attempt = 0; attempt < 4; ++attempt) {
            (void)display->run("xdotool", {"windowactivate", "--sync", main_id});
            (void)display->run("xdotool", {"key", "--clearmodifiers", "ctrl+n"});
            if (wait_for_window(kAddUrlTitle, false, std::chrono::seconds(15))) return true;
        }
        return false;
    }

    // The endpoint of the running instance, once it serves.
    std::optional<ipc::Endpoint> endpoint() const {
        auto bytes = platform::read_file(data / "ipc.json");
        if (!bytes) return std::nullopt;
        auto e = ipc::deserialize_endpoint(*bytes);
        if (!e) return std::nullopt;
        return *e;
    }
    bool wait_for_endpoint(std::uint32_t pid) {
        return kzo::testing::eventually(
            [&] {
                auto e = endpoint();
                return e && e->pid == pid;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(50));
    }

    std::optional<WindowGeometry> window_geometry(const std::string& id) const {
        const auto out = display->run("xdotool", {"getwindowgeometry", "--shell", id});
        if (!out) return std::nullopt;
        const auto value = [&](const std::string& key) {
            const auto at = out->find(key + "=");
            return at == std::string::npos ? -1 : std::atoi(out->c_str() + at + key.size() + 1);
        };
        return WindowGeometry{value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    }
    // The window's corner on the screen.
    std::optional<std::pair<int, int>> corner_on_screen(const std::string& id) const {
        const auto g = window_geometry(id);
        if (!g) return std::nullopt;
        return std::make_pair(g->x, g->y);
    }

    // Clicks down the main window's File Name column, 4 px at a time from 60 px below its corner, until
    // `selected` says a row shows selected (asked for 400 ms after each click); where it clicked last, or
    // none when no click selected one.
    std::optional<std::pair<int, int>> click_down_the_list(const std::function<bool()>& selected) {
        const auto ids = windows_titled(kTitle);
        const auto corner = ids.empty() ? std::nullopt : corner_on_screen(ids.front());
        if (!corner) return std::nullopt;
        const int x = corner->first + 280;
        for (int dy = 60; dy < 200; dy += 4) {
            const int y = corner->second + dy;
            if (!display->run("xdotool", {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}))
                return std::nullopt;
            if (kzo::testing::eventually(selected, std::chrono::milliseconds(400)))
                return std::make_pair(x, y);
        }
        return std::nullopt;
    }

    // The access tree the test mode last wrote for the window of that name ("main", "find", ...).
    std::string access(const std::string& window = "main") const {
        return platform::read_file(dump / (window + ".access.txt")).value_or("");
    }

    // The middle of the first node whose line begins with `node` (`check-box "Size"`) in the places the
    // test mode last wrote for the window of that name ("columns" ...), in the window's own pixels.
    std::optional<std::pair<int, int>> middle_of(const std::string& window, std::string_view node) const {
        const std::string places = platform::read_file(dump / (window + ".places.txt")).value_or("");
        for (std::size_t at = 0; at < places.size();) {
            std::size_t end = places.find('\n', at);
            if (end == std::string::npos) end = places.size();
            const std::string line = places.substr(at, end - at);
            at = end + 1;
            if (!line.starts_with(node) || line.size() <= node.size() || line[node.size()] != ' ') continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (std::sscanf(line.c_str() + node.size(), "%d %d %d %d", &left, &top, &right, &bottom) == 4)
                return std::make_pair((left + right) / 2, (top + bottom) / 2);
        }
        return std::nullopt;
    }
    // A click of the first button in the middle of that node, on the X window `id` that shows the window.
    bool click_node(const std::string& window, const std::string& id, std::string_view node) {
        const auto at = middle_of(window, node);
        return at && display->run("xdotool", {"mousemove", "--window", id, std::to_string(at->first),
                                              std::to_string(at->second), "click", "1"});
    }

    std::string log_text() const {
        auto bytes = platform::read_file(data / "logs" / "kzo.log");
        return bytes ? *bytes : std::string();
    }
    bool wait_for_log(const std::string& line, std::chrono::seconds limit = std::chrono::seconds(60)) {
        return kzo::testing::eventually([&] { return log_text().find(line) != std::string::npos; }, limit,
                                        std::chrono::milliseconds(100));
    }

    // A queued download added through the command line, seen in the running instance's log.
    void add_later(const std::string& url) {
        const auto added =
            run(kzo::testing::kProgram + "-cli", {"add", url, "--later", "-o", downloads.string()});
        EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
        const std::string name = url.substr(url.rfind('/') + 1);
        EXPECT_TRUE(wait_for_log("added: ")) << log_text();
    }

    // Ends the running instance as a user would: a start with /exit.
    void exit_program(kzo::testing::ServerProcess& program) {
        EXPECT_EQ(run(kzo::testing::kProgram, {"/exit"}).exit_code, 0);
        EXPECT_TRUE(kzo::testing::eventually([&] { return !program.running(); }, std::chrono::seconds(30),
                                             std::chrono::milliseconds(50)))
            << program.log();
    }

    // Ends the copy the program started again on its own (not `first`) as any running instance is ended;
    // it became a child of this test (a subreaper) and is reaped here once it ended.
    void exit_restarted(const kzo::testing::ServerProcess& first) {
        auto e = endpoint();
        ASSERT_TRUE(e);
        EXPECT_NE(e->pid, static_cast<std::uint32_t>(first.pid()));
        EXPECT_EQ(run(kzo::testing::kProgram, {"/exit"}).exit_code, 0);
        EXPECT_TRUE(kzo::testing::eventually(
            [&] { return ::waitpid(static_cast<pid_t>(e->pid), nullptr, WNOHANG) != 0; },
            std::chrono::seconds(30)));
    }

    kzo::testing::TempDir home;
    // The start meets a data folder as a new user's first start does: no list file is written for it.
    bool fresh_first_start = false;
    std::filesystem::path data = home.path() / "data";
    std::filesystem::path dump = home.path() / "dump";
    std::filesystem::path downloads = home.path() / "incoming";
    std::optional<kzo::testing::XvfbDisplay> display;
};

}  // namespace kzo::window::start_testing
