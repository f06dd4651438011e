// The properties windows in the real window program under Xvfb, asked for by name over the real IPC: the
// first download's File Properties window with its values, its Connection settings window, and an address
// changed by name kept in the list the program saves at its exit.

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ipc/client.hpp"
#include "model/list_file.hpp"
#include "testing/file_text.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

TEST_F(WindowProgram, ThePropertiesWindowsOpenByNameAndAnAddressChangeIsSaved) {
    model::Item item;
    item.id = 1;
    item.file_name = "a.bin";
    item.url = "http://127.0.0.1:9/a.bin";
    item.dest = downloads / "a.bin";
    item.description = "first notes";
    item.status = model::DownloadStatus::Stopped;
    ASSERT_NO_FATAL_FAILURE(write_list(data, model::default_settings(), {item}));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    send_show(data / "ipc.json", "properties");
    const std::filesystem::path props = dump / "properties-1.access.txt";
    EXPECT_TRUE(eventually(
        [&] {
            return kzo::testing::read_file(props).find("text-input \"Description\" value=\"first notes\"") !=
                   std::string::npos;
        },
        30s, 100ms))
        << kzo::testing::read_file(props) << program->log();
    EXPECT_TRUE(wait_for_window("File Properties", false, 30s)) << program->log();
    send_show(data / "ipc.json", "properties-connection");
    const std::filesystem::path request = dump / "properties-request-1.access.txt";
    EXPECT_TRUE(eventually(
        [&] { return kzo::testing::read_file(request).find("Request headers") != std::string::npos; }, 30s,
        100ms))
        << kzo::testing::read_file(request) << program->log();
    EXPECT_TRUE(wait_for_window("Connection settings", false, 30s)) << program->log();
    send_show(data / "ipc.json", "properties-address:http://127.0.0.1:9/b.bin");
    exit_program(*program);
    const auto bytes = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(bytes);
    const auto file = model::read_list_file(*bytes);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->items.size(), 1u);
    EXPECT_EQ(file->items[0].url, "http://127.0.0.1:9/b.bin");
    EXPECT_EQ(file->items[0].description, "first notes") << "only the address changed";
}

}  // namespace
}  // namespace kzo::window::start_testing
