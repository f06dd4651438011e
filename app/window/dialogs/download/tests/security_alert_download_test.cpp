// Security Alert end to end over a real core and a loopback nginx whose certificate no authority vouches
// for: a download the user starts is refused and asked about; Continue once downloads it while the next
// download asks again; Always for this site stores the certificate, so a restarted program asks nothing;
// another certificate on the same host and port is asked about again. A download the user did not start
// (a link from outside) fails without a question.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/cert_window.hpp"
#include "app/window/dialogs/download/tests/file_info_program.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/test_certificates.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using testing::kOpenssl;
using testing::tls_nginx;

struct Program {
    testing::RealCore& core;
    std::optional<CoreWindowModel> door;
    WindowsState windows;
    testing::Harness h{{.gpu = false}};

    // Over `core` as (re)started from a list.
    explicit Program(testing::RealCore& started) : core(started) {
        // Links are added at once here: the question comes from the download, not from its File Info window.
        core.change_settings([](model::Settings& s) { s.show_start_dialog = false; });
        door.emplace(core.door());
    }
    ~Program() {
        core.end_all_runs();
        door.reset();
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { cert_question_step(door->file_info(), windows, root); };
    }
    bool asking() const {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, dialog_window_id("cert-warning")) != open.end();
    }
    // Ticks and frames until the download ended or the question is shown.
    void settle(std::uint64_t id) {
        ASSERT_TRUE(app::testing::eventually(
            [&] {
                core.run_tick();
                h.run(frame());
                const model::Item* item = core.find(id);
                return asking() || item == nullptr ||
                       (!core.has_task(id) && (item->status == model::DownloadStatus::Complete ||
                                               item->status == model::DownloadStatus::Error));
            },
            60s, 20ms));
        h.run_until_idle(frame());
    }
    std::uint64_t add(const std::string& url) {
        door->file_info().add_entered_address(url, std::nullopt);
        if (core.items().empty()) {
            ADD_FAILURE() << url << " was not added";
            return 0;
        }
        const std::uint64_t id = core.items().back().id;
        settle(id);
        return id;
    }
    void start(std::uint64_t id) {
        door->run(app::Command::plain(app::CommandKind::Resume), id);
        settle(id);
    }
    void answer(std::string_view button, std::uint64_t id) {
        h.focus_window(dialog_window_id("cert-warning"), true);
        h.run_until_idle(frame());
        h.click_node("button:" + std::string(button));
        h.run_until_idle(frame());
        settle(id);
    }
    model::DownloadStatus status(std::uint64_t id) const { return core.find(id)->status; }
};

TEST(SecurityAlertDownload, ContinueOnceAlwaysARestartAndAnotherCertificate) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING(kOpenssl, "openssl");
    kzo::testing::TempDir certs{"tls-first"}, other_certs{"tls-second"}, files{"tls-files"};
    ASSERT_TRUE(kzo::testing::make_test_certificates(certs.path(), "IP:127.0.0.1"));
    ASSERT_TRUE(kzo::testing::make_test_certificates(other_certs.path(), "IP:127.0.0.1"));
    const std::string bytes = kzo::testing::random_bytes(300 * 1024 + 7, 5);
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"})
        ASSERT_TRUE(platform::write_text_file(files.path() / name, bytes));
    const std::uint16_t port = kzo::testing::free_loopback_port();
    auto nginx = tls_nginx(certs.path(), files.path(), port);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string base = "https://127.0.0.1:" + std::to_string(port) + "/";

    testing::RealCore core{app::testing::empty_store()};
    std::filesystem::create_directories(core.folder() / "Downloads");
    model::LoadedList saved = app::testing::empty_store();
    {
        Program p(core);
        const std::uint64_t a = p.add(base + "a.bin");
        EXPECT_FALSE(p.asking()) << "a link from outside fails without a question";
        EXPECT_EQ(p.status(a), model::DownloadStatus::Error);

        p.start(a);
        ASSERT_TRUE(p.asking()) << "the user's start is asked about";
        const std::string dump = p.h.access_dump(dialog_window_id("cert-warning"));
        EXPECT_NE(dump.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << dump;
        p.answer("Continue once", a);
        ASSERT_EQ(p.status(a), model::DownloadStatus::Complete);
        const auto got = platform::read_file(p.core.find(a)->dest);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == bytes);
        EXPECT_TRUE(p.core.settings()->allowed_certs.empty()) << "once is not for the site";

        const std::uint64_t b = p.add(base + "b.bin");
        p.start(b);
        ASSERT_TRUE(p.asking()) << "the next download asks again";
        p.answer("Always for this site", b);
        ASSERT_EQ(p.status(b), model::DownloadStatus::Complete);
        ASSERT_EQ(p.core.settings()->allowed_certs.size(), 1u);
        EXPECT_EQ(p.core.settings()->allowed_certs[0].host, "127.0.0.1");
        EXPECT_EQ(p.core.settings()->allowed_certs[0].port, port);
        saved.settings = *p.core.settings();
    }
    {
        // The program started again with the settings it saved.
        core.restart(saved);
        Program p(core);
        const std::uint64_t c = p.add(base + "c.bin");
        EXPECT_FALSE(p.asking());
        EXPECT_EQ(p.status(c), model::DownloadStatus::Complete) << "the stored certificate lets it through";

        nginx->stop();
        auto replaced = tls_nginx(other_certs.path(), files.path(), port);
        ASSERT_TRUE(replaced) << replaced.error();
        const std::uint64_t d = p.add(base + "d.bin");
        EXPECT_EQ(p.status(d), model::DownloadStatus::Error);
        p.start(d);
        EXPECT_TRUE(p.asking()) << "another certificate on the same host and port is asked about";
        p.answer("Cancel", d);
        EXPECT_EQ(p.status(d), model::DownloadStatus::Error);
        EXPECT_FALSE(p.asking());
    }
}

// A pass that draws only another window (its own animation) leaves the question as it was: nothing is
// answered for the user, the certificate is not let through.
TEST(SecurityAlertDownload, AnotherWindowsPassAnswersNothing) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING(kOpenssl, "openssl");
    kzo::testing::TempDir certs{"tls-pass"}, files{"tls-pass-files"};
    ASSERT_TRUE(kzo::testing::make_test_certificates(certs.path(), "IP:127.0.0.1"));
    ASSERT_TRUE(platform::write_text_file(files.path() / "a.bin", kzo::testing::random_bytes(64 * 1024, 3)));
    const std::uint16_t port = kzo::testing::free_loopback_port();
    auto nginx = tls_nginx(certs.path(), files.path(), port);
    ASSERT_TRUE(nginx) << nginx.error();

    testing::RealCore core{app::testing::empty_store()};
    std::filesystem::create_directories(core.folder() / "Downloads");
    Program p(core);
    const std::uint64_t a = p.add("https://127.0.0.1:" + std::to_string(port) + "/a.bin");
    p.start(a);
    ASSERT_TRUE(p.asking());
    for (int i = 0; i < 3; ++i) {
        p.h.ctx().request_repaint_of(Context::root(), 20ms);
        p.h.advance(20ms);
        p.core.run_tick();
    }
    EXPECT_TRUE(p.asking()) << "the question stays open";
    EXPECT_EQ(p.status(a), model::DownloadStatus::Error);
    EXPECT_TRUE(p.core.settings()->allowed_certs.empty());
    p.answer("Cancel", a);
    EXPECT_FALSE(p.asking());
}

}  // namespace
}  // namespace kzo::window
