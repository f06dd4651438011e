// The real window program handing a finished download's file to the desktop: the row chosen with the
// mouse, Enter opens it, and the desktop's opener (a stand-in on the program's PATH) is given the file.

#include <fstream>
#include <thread>

#include "app/model/list_file.hpp"
#include "app/ui/main/start/tests/window_program_fixture.hpp"

namespace kzo::ui::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

// xdotool prints lines such as X=120; the number starts just after the "=" and atoi stops at the
// line's end. The result is none when the command fails, while a missing key gives -1 for that
// coordinate.
std::optional<std::pair<int, int>> window_corner(const kzo::testing::XvfbDisplay& display,
                                                 const std::string& id) {
    const auto out = display.run("xdotool", {"getwindowgeometry", "--shell", id});
    if (!out) return std::nullopt;
    const auto value = [&](const std::string& key) {
        const auto at = out->find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(out->c_str() + at + key.size() + 1);
    };
    return std::make_pair(value("X"), value("Y"));
}

TEST_F(WindowProgram, EnterOnAFinishedDownloadOpensItsFile) {
    const std::filesystem::path file = downloads / "open me.txt";
    ASSERT_TRUE(platform::write_text_file(file, "finished"));
    const std::filesystem::path bin = home.path() / "bin", got = home.path() / "opened.txt";
    std::filesystem::create_directories(bin);
    // Appends its first argument and a newline, so a second opening would leave two lines and no
    // longer equal the one line expected at the end. The temporary stream closes the script at the
    // end of the statement, before it is made executable and run.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << got.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);

    model::Item item;
    item.id = 1;
    item.url = "http://127.0.0.1:9/open%20me.txt";
    item.file_name = "open me.txt";
    item.dest = file;
    // The length of "finished", so the file on disk agrees with the item's size and its downloaded
    // count.
    item.size = 8;
    item.downloaded = 8;
    item.status = model::DownloadStatus::Complete;
    const model::Settings settings = model::default_settings();
    const std::vector<model::Queue> queues;
    model::ListView view;
    view.next_id = 2;
    // The view holds pointers to the settings, the queues and the item, so they have to live until
    // write_list_file has run.
    view.settings = &settings;
    view.queues = &queues;
    view.items.push_back(&item);
    std::filesystem::create_directories(data);
    const auto text = model::write_list_file(view);
    ASSERT_TRUE(text);
    // Written before the program starts, so that the finished download is in the list it loads.
    ASSERT_TRUE(platform::write_text_file(data / "downloads.json", *text));

    auto program = start({}, {"PATH=" + bin.string() + ":/usr/bin:/bin"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    const auto access = [&] { return platform::read_file(dump / "main.access.txt").value_or(""); };
    ASSERT_TRUE(eventually([&] { return access().find("open me.txt") != std::string::npos; }, 30s));
    // The row: clicked down the File Name column until it shows selected.
    const auto corner = window_corner(*display, windows_titled(kTitle).front());
    ASSERT_TRUE(corner);
    bool selected = false;
    // Tries up to 35 heights, from 60 to 196 pixels below the window's corner in steps of 4,
    // waiting up to 400 ms after each click for the dump to show the row selected; the first hit
    // ends the loop.
    for (int dy = 60; dy < 200 && !selected; dy += 4) {
        ASSERT_TRUE(display->run("xdotool", {"mousemove", std::to_string(corner->first + 280),
                                             std::to_string(corner->second + dy), "click", "1"}));
        selected = eventually([&] { return access().find("pos=1/1 selected") != std::string::npos; }, 400ms);
    }
    ASSERT_TRUE(selected) << access();
    std::this_thread::sleep_for(600ms);  // no double click
    ASSERT_TRUE(display->run("xdotool", {"key", "--clearmodifiers", "Return"}));
    EXPECT_TRUE(
        eventually([&] { return platform::read_file(got).value_or("") == file.string() + "\n"; }, 20s))
        << platform::read_file(got).value_or("(nothing opened)") << log_text();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::ui::start_testing
