// Find file in the real window program under Xvfb: Ctrl+F in the main window opens the "Find file" window,
// what the user types there and Enter close it and select the matching download in the list; a download
// the browser asks to see is selected too.

#include <algorithm>
#include <sstream>

#include "app/ui/main/start/tests/window_program_fixture.hpp"
#include "ipc/client.hpp"

namespace kzo::ui::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

std::string dump_of(const std::filesystem::path& file) {
    auto bytes = platform::read_file(file);
    return bytes ? *bytes : std::string();
}

// The line of the dump naming `text`; empty when there is none.
std::string line_with(const std::string& dump, std::string_view text) {
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) return line;
    return {};
}

TEST_F(WindowProgram, FindFileSelectsTheDownloadTypedInItsWindow) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    add_later("http://127.0.0.1:9/alpha.bin");
    add_later("http://127.0.0.1:9/yearly-report.pdf");
    const std::filesystem::path main_dump = dump / "main.access.txt";
    ASSERT_TRUE(
        eventually([&] { return !line_with(dump_of(main_dump), "yearly-report.pdf").empty(); }, 30s, 100ms))
        << dump_of(main_dump);
    EXPECT_EQ(line_with(dump_of(main_dump), "yearly-report.pdf").find(" selected"), std::string::npos);

    const std::string main_id = windows_titled(kTitle).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", main_id}));
    ASSERT_TRUE(display->run("xdotool", {"key", "--clearmodifiers", "ctrl+f"}));
    ASSERT_TRUE(wait_for_window("Find file", true, 30s)) << program->log();
    const std::filesystem::path find_dump = dump / "find.access.txt";
    ASSERT_TRUE(eventually([&] { return dump_of(find_dump).find("Find file") != std::string::npos; }, 30s));
    EXPECT_NE(dump_of(find_dump).find("check-box \"File name or part of the name\" checked"),
              std::string::npos)
        << dump_of(find_dump);

    const std::string find_id = windows_titled("Find file", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", find_id}));
    ASSERT_TRUE(eventually(
        [&] { return dump_of(find_dump).find("text-input \"Find\" focused") != std::string::npos; }, 30s,
        100ms))
        << dump_of(find_dump);
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "40", "report"}));
    ASSERT_TRUE(eventually([&] { return dump_of(find_dump).find("value=\"report\"") != std::string::npos; },
                           30s, 100ms))
        << dump_of(find_dump);
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));

    EXPECT_TRUE(eventually([&] { return windows_titled("Find file", true).empty(); }, 30s, 100ms))
        << "Find closes the window";
    EXPECT_TRUE(eventually(
        [&] {
            return line_with(dump_of(main_dump), "yearly-report.pdf").find(" selected") != std::string::npos;
        },
        30s, 100ms))
        << dump_of(main_dump);
    EXPECT_EQ(line_with(dump_of(main_dump), "alpha.bin").find(" selected"), std::string::npos);
    exit_program(*program);
}

// The browser asks the real window program to show a download it handed over (the request its host sends):
// the main window selects that download's row, and an address no download has changes nothing.
TEST_F(WindowProgram, TheDownloadTheBrowserAsksForIsSelected) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    add_later("http://127.0.0.1:9/alpha.bin");
    add_later("http://127.0.0.1:9/handed-over.zip");
    const std::filesystem::path main_dump = dump / "main.access.txt";
    ASSERT_TRUE(
        eventually([&] { return !line_with(dump_of(main_dump), "handed-over.zip").empty(); }, 30s, 100ms))
        << dump_of(main_dump);
    const auto ask_to_see = [&](std::string address) {
        ipc::IpcRequest request;
        request.show_download = std::move(address);
        ipc::ClientOptions options;
        options.endpoint_file = data / "ipc.json";
        auto answer = ipc::send_ipc_request(request, std::nullopt, options);
        EXPECT_TRUE(answer) << (answer ? "" : answer.error().text);
    };
    ask_to_see("http://127.0.0.1:9/nowhere.bin");
    ask_to_see("http://127.0.0.1:9/handed-over.zip");
    EXPECT_TRUE(eventually(
        [&] {
            return line_with(dump_of(main_dump), "handed-over.zip").find(" selected") != std::string::npos;
        },
        30s, 100ms))
        << dump_of(main_dump);
    EXPECT_EQ(line_with(dump_of(main_dump), "alpha.bin").find(" selected"), std::string::npos);
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::ui::start_testing
