#pragma once
// Download File Info over a real core as the end-to-end tests drive it: links handed in from the browser
// open the window, its step and the core's ticks run as the window loop runs them, and nginx serves files
// over TLS with a certificate no authority vouches for.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/categories/category_editor_window.hpp"
#include "app/window/dialogs/download/file_info_dialog.hpp"
#include "app/window/dialogs/download/file_info_window.hpp"
#include "app/window/dialogs/tests/core_passes.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::testing {

inline constexpr const char* kOpenssl = "/usr/bin/openssl";

// nginx serving `files` over TLS on `port` with the certificate made in `certs`.
inline std::expected<kzo::testing::NginxServer, std::string> tls_nginx(const std::filesystem::path& certs,
                                                                       const std::filesystem::path& files,
                                                                       std::uint16_t port) {
    kzo::testing::NginxOptions options;
    const std::string d = certs.string();
    options.extra_http = "server { listen 127.0.0.1:" + std::to_string(port) + " ssl; ssl_certificate " + d +
                         "/leaf.pem; ssl_certificate_key " + d + "/leaf.key; location / { root " +
                         files.string() + "; } }\n";
    auto server = kzo::testing::NginxServer::start(options);
    if (server && !kzo::testing::wait_for_port(port, std::chrono::seconds(10)))
        return std::unexpected("nginx did not listen on " + std::to_string(port));
    return server;
}

// A core whose links from the browser open Download File Info, and the windows' step over its door (with
// the category editor the window opens, when asked for).
struct FileInfoProgram {
    RealCore core{app::testing::empty_store()};
    std::optional<CoreWindowModel> door;
    WindowsState windows;
    Harness h{{.gpu = false}};
    bool category_editor = false;

    explicit FileInfoProgram(bool with_category_editor) : category_editor(with_category_editor) {
        core.set_headless(false);
        std::filesystem::create_directories(downloads());
        // Nothing starts before Start Download.
        core.change_settings([](model::Settings& s) { s.start_immediately = false; });
        door.emplace(core.door());
    }
    ~FileInfoProgram() {
        core.end_all_runs();
        door.reset();
    }
    FileInfoProgram(const FileInfoProgram&) = delete;
    FileInfoProgram& operator=(const FileInfoProgram&) = delete;

    std::filesystem::path downloads() const { return core.folder() / "Downloads"; }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            file_info_step(*door, windows, root);
            door->file_info().carry_out_file_info_retargets();
            if (category_editor) (void)category_editor_step(*door, windows, root);
        };
    }
    bool open(std::string_view id) const {
        return std::ranges::count(h.open_windows(), dialog_window_id(id)) > 0;
    }
    // Passes until `done`, the core's tick between them, as the window loop runs them.
    bool run_until(const std::function<bool()>& done) { return testing::run_until(core, h, frame(), done); }
    void hand_in(const std::string& url) {
        ipc::IpcRequest link;
        link.url = url;
        link.client = std::string(ipc::kBrowserClient);
        core.take_links(link);
    }
    // A click in `window` once it has settled (a question grows to its text in its first passes).
    void click(std::string_view window, std::string_view node) {
        h.focus_window(dialog_window_id(window), true);
        h.run(frame(), 3);
        h.run_until_idle(frame());
        h.click_node(node);
        h.run_until_idle(frame());
    }
    // The one download Start Download added, once it ended.
    const model::Item* finished() {
        if (!run_until([&] {
                return core.items().size() == 1 && !core.has_task(core.items()[0].id) &&
                       (core.items()[0].status == model::DownloadStatus::Complete ||
                        core.items()[0].status == model::DownloadStatus::Error);
            }))
            return nullptr;
        return &core.items()[0];
    }
};

}  // namespace kzo::window::testing
