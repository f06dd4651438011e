// How the progress window's own pages look over the fake door: the download status of a transfer that
// receives, the Speed Limiter and the options on completion, as access trees, shapes and pictures at one
// and one and a quarter pixels per point, and mirrored in Arabic.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/progress/progress_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/request/send_request.hpp"
#include "i18n/translate.hpp"
#include "testing/environment.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::FakeWindowModel;
using testing::Harness;

constexpr std::uint64_t kId = 3;
constexpr Vec2 kRoot{kProgressWidth, kProgressDetailsHeight};  // the connections shown too

// A 4 MiB file a quarter in over three connections (one receiving, one connecting, one that failed),
// at 64 KiB/s.
engine::Snapshot receiving_snapshot() {
    engine::Snapshot s;
    s.state = engine::RunState::Downloading;
    s.size = 4194304;
    s.bytes_done = 1048576;
    s.speed = 65536;
    s.resumable = engine::Tri::Yes;
    s.segments = {{0, 786432, 1398101}, {1398101, 1660245, 2796202}, {2796202, 2796202, 4194304}};
    engine::ConnectionRow receiving;
    receiving.state = net::ConnectionState::Receiving;
    receiving.bytes = 786432;
    engine::ConnectionRow connecting;
    connecting.state = net::ConnectionState::Connecting;
    connecting.index = 2;
    engine::ConnectionRow failed;
    failed.state = net::ConnectionState::Limited;
    failed.index = 1;
    failed.bytes = 262144;
    failed.limit = net::ConnectionLimit{"downloads.example.test", 2};
    s.rows = {receiving, connecting, failed};
    return s;
}

struct Looks {
    FakeWindowModel door;
    app::ProgressWindowState w;
    app::ProgressFacts facts;
    bool mirrored = false;

    Looks() {
        door.add(kId, model::DownloadStatus::Downloading, "installer-2.4.1.iso", [](model::Item& item) {
            item.url = "http://downloads.example.test/releases/installer-2.4.1.iso";
            item.size = 4194304;
            item.downloaded = 1048576;
            item.dest = "/srv/downloads/installer-2.4.1.iso";  // outside any home: shown whole
        });
        facts.live_run = true;
        facts.snapshot = receiving_snapshot();
        facts.running = 1;
        w.id = kId;
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& ui) {
            std::optional<MirrorScope> scope;
            if (mirrored) scope.emplace(0.0f, kRoot.x);
            const model::Item& item = *door.find_item(kId);
            ProgressView v{item, facts, door.progress().run_facts(kId), 65536, {}, 0};
            v.shown.done = 1048576;
            v.shown.segments = {{0, 786432.0}, {1398101, 262144.0}, {2796202, 0.0}};
            v.shown.fraction = 0.25;
            (void)progress_window(ui, door, w, v, {0, 0});
        };
    }
};

// Passes until the icons' pictures are decoded and drawn.
void settle(Harness& h, const std::function<void(Ui&)>& frame) {
    for (int i = 0; i < 4; ++i) {
        h.run_until_idle(frame);
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    h.run_until_idle(frame);
}

void check_page_looks(float ppp, bool arabic) {
    // The built-in icons, drawn in the frame that asks: the desktop's come later, from a thread.
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp, .root_size = kRoot});
    Looks l;
    l.mirrored = arabic;
    settle(h, l.frame());
    const std::string scale = ppp == 1 ? "_ppp1" : "_ppp1.25";
    constexpr std::array<const char*, 3> kPages{"Download status", "Speed Limiter", "Options on completion"};
    constexpr std::array<const char*, 3> kNames{"status", "speed", "completion"};
    for (std::size_t page = 0; page < kPages.size(); ++page) {
        const std::string name =
            std::string("dialogs/progress_page_") + kNames[page] + (arabic ? "_ar" : "") + scale;
        if (page > 0) {
            h.click_node("tab:" + std::string(i18n::translate(kPages[page])));
            settle(h, l.frame());
        }
        SCOPED_TRACE(name);
        ASSERT_EQ(l.w.tab, page) << h.access_dump();
        testing::expect_golden_text(h.access_dump(), name + "_access.txt");
        testing::expect_golden_text(h.shape_dump(), name + ".txt");
        if (h.gpu_skip_reason().empty()) testing::expect_golden(h.screenshot(), name + ".png");
    }
    KZO_SKIP_WITHOUT_GPU(h);
}

TEST(ProgressWindowLooks, EachPageLooksAtOnePixelPerPoint) {
    check_page_looks(1, false);
}
TEST(ProgressWindowLooks, EachPageLooksAtOneAndAQuarter) {
    check_page_looks(1.25f, false);
}
TEST(ProgressWindowLooks, ArabicIsMirrored) {
    check_page_looks(1, true);
}

}  // namespace
}  // namespace kzo::window
