// The real window program under Xvfb taking drops from an XDND source of ours (which, as real sources do,
// talks to the window's XdndProxy): links holding "%20" keep their escapes (several go to the link
// grabber, one becomes a download whose saved address is as dragged), and a dropped .ef2 list is imported.

#include <thread>

#include "app/ui/main/start/tests/window_program_fixture.hpp"
#include "app/ui/platform/tests/x_client.hpp"
#include "app/ui/platform/x11_drag_out.hpp"

namespace kzo::ui::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

class DropsProgram : public WindowProgram {
  protected:
    // Drops the list in the middle of the main window.
    test_x::DropResult drop(const std::string& uri_list) {
        const std::string id = windows_titled(kTitle, true).front();
        const auto out = display->run("xdotool", {"getwindowgeometry", "--shell", id});
        const auto value = [&](const std::string& key) {
            const auto at = out ? out->find(key + "=") : std::string::npos;
            return at == std::string::npos ? 0 : std::atoi(out->c_str() + at + key.size() + 1);
        };
        return test_x::drop_uri_list(display->name(), std::stoul(id), value("X") + value("WIDTH") / 2,
                                     value("Y") + value("HEIGHT") / 2, uri_list, 10s);
    }
    // The packages waiting for the link grabber, as the test mode writes them.
    std::string grabber() const { return platform::read_file(dump / "grabber.txt").value_or(""); }
    bool wait_for_grabber(const std::string& text) {
        return eventually([&] { return grabber() == text; }, 20s);
    }
};

TEST_F(DropsProgram, DroppedLinksKeepTheirEscapes) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();

    ASSERT_EQ(drop("http://127.0.0.1:9/first%20part.zip\r\nhttp://127.0.0.1:9/second%20part.zip\r\n"),
              test_x::DropResult::Finished);
    EXPECT_TRUE(wait_for_log("drop: 2 links for the link grabber", 20s)) << log_text();
    EXPECT_TRUE(wait_for_grabber(
        "Dropped links\n  http://127.0.0.1:9/first%20part.zip\n  http://127.0.0.1:9/second%20part.zip\n"))
        << grabber();

    ASSERT_EQ(drop("http://127.0.0.1:9/one%20file.zip\r\n"), test_x::DropResult::Finished);
    const auto access = [&] { return platform::read_file(dump / "main.access.txt").value_or(""); };
    EXPECT_TRUE(eventually([&] { return access().find("one file.zip") != std::string::npos; }, 20s))
        << access() << log_text();
    exit_program(*program);
    const std::string saved = platform::read_file(data / "downloads.json").value_or("");
    EXPECT_NE(saved.find("http://127.0.0.1:9/one%20file.zip"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("first%20part"), std::string::npos)
        << "the grabber's links are not added by themselves";
}

TEST_F(DropsProgram, ADroppedListIsImported) {
    const std::filesystem::path list = home.path() / "My List.EF2";
    ASSERT_TRUE(platform::write_text_file(
        list, "<\r\nhttp://127.0.0.1:9/a%20b.zip\r\n>\r\n<\r\nhttp://127.0.0.1:9/c.zip\r\n>\r\n"));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    ASSERT_EQ(drop(x11::file_uri(list) + "\r\n"), test_x::DropResult::Finished);
    EXPECT_TRUE(wait_for_log("import: 2 links for the link grabber", 20s)) << log_text();
    EXPECT_TRUE(wait_for_grabber("My List.EF2\n  http://127.0.0.1:9/a%20b.zip\n  http://127.0.0.1:9/c.zip\n"))
        << grabber();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::ui::start_testing
