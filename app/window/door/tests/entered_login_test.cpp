// A login typed beside an Add URL address, handed through the door to the real core, on each way the
// address can go: a download added at once keeps it beside the address in memory, a File Info window
// likewise, while a torrent file, a listing for the link grabber and a gallery page take none. No address
// the windows show, nor the list file written at the exit, holds the password.

#include <gtest/gtest.h>

#include "app/core/tests/core_fixture.hpp"
#include "app/core/view/links/entered_address.hpp"
#include "app/core/view/video/gallery_page.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"

namespace kzo::window {
namespace {

using app::EnteredLogin;
using app::Login;
using app::WaitingLink;

constexpr std::string_view kPassword = "s3cret-pw";

bool holds_password(std::string_view text) {
    return text.find(kPassword) != std::string_view::npos;
}

enum class Lands : std::uint8_t { ListItem, FileInfo, Nothing, Grabber };

TEST(EnteredLogin, NoRouteShowsOrStoresTheTypedPassword) {
    struct Case {
        const char* name;
        std::string address;
        bool start_dialog;
        Lands lands;
    } cases[] = {
        {"a file added at once", "http://127.0.0.1:9/pack.zip", false, Lands::ListItem},
        {"a file in its File Info window", "http://127.0.0.1:9/pack.zip", true, Lands::FileInfo},
        {"a torrent file on the web", "http://127.0.0.1:9/show.torrent", true, Lands::Nothing},
        {"a repository for the link grabber", "https://github.com/owner/project", true, Lands::Grabber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::RealCore core{app::testing::empty_store()};
        core.set_headless(false);
        core.change_settings([&](model::Settings& s) {
            s.show_start_dialog = c.start_dialog;
            s.only_add_to_queue = true;  // nothing connects
        });
        auto door = core.door();
        door.file_info().add_entered_address(c.address, EnteredLogin{"ann", std::string(kPassword)});

        const Login login{"ann", std::string(kPassword)};
        EXPECT_EQ(door.list().items().size(), c.lands == Lands::ListItem ? 1u : 0u);
        EXPECT_EQ(door.file_info().file_info_links().size(), c.lands == Lands::FileInfo ? 1u : 0u);
        const std::vector<app::GrabberLink>* grabbed = core.grabber_links();
        EXPECT_EQ(grabbed ? grabbed->size() : 0u, c.lands == Lands::Grabber ? 1u : 0u);
        for (const model::Item& item : door.list().items()) {
            EXPECT_EQ(item.url, c.address);
            EXPECT_EQ(core.login_of(item.id), login) << "the download signs in";
        }
        for (const WaitingLink& window : door.file_info().file_info_links()) {
            EXPECT_EQ(window.url, c.address);
            EXPECT_EQ(window.login, login);
            EXPECT_FALSE(holds_password(window.request.url.value_or("")));
        }
        if (grabbed) {
            for (const app::GrabberLink& link : *grabbed) {
                EXPECT_EQ(link.offer.address, c.address);
                EXPECT_EQ(link.address.serialize(), c.address);
                EXPECT_FALSE(holds_password(link.name));
            }
        }
        for (const std::string& entry : door.settings()->url_history) EXPECT_FALSE(holds_password(entry));

        const std::string written = core.written_at_exit();
        EXPECT_FALSE(written.empty());
        EXPECT_FALSE(holds_password(written)) << written;
        if (c.lands == Lands::FileInfo) {
            EXPECT_NE(written.find(c.address), std::string::npos) << "the waiting link is kept at the exit";
        }
    }
}

TEST(EnteredLogin, AGalleryPageIsOpenedWithoutTheLoginInItsAddress) {
    const std::optional<app::WindowRequest> window =
        app::gallery_window_for("https://ann:" + std::string(kPassword) + "@www.deviantart.com/ann/gallery");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->name, "gallery:https://www.deviantart.com/ann/gallery");
}

}  // namespace
}  // namespace kzo::window
